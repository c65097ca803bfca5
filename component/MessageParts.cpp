/*
 * Turns texts, file names and output blocks into the buffers, file objects and options that an SDK
 * call takes. Names go through FullPath and are checked on disk before a file object is made, so a
 * missing file or folder gets a reason that names it. The handles and the MadeOutputFile belong to
 * the caller.
 */
#include "component/MessageParts.h"

#include <filesystem>
#include <system_error>

#include "component/CallScope.h"
#include "component/Counts.h"
#include "platform/TempFiles.h"

namespace Tarnwick::MessageParts {

using namespace PGP_SDK;

bool AddRequired(const std::vector<std::string>& texts, const char* what, std::vector<const std::uint8_t*>& buffers,
                 std::vector<std::uint32_t>& lengths) {
  // A text that is too long does not end the loop: it gets length 0, both lists stay equally long,
  // and a later empty text still raises. The pointers refer into texts, which must outlive them.
  bool fits = true;
  for (const std::string& text : texts) {
    if (text.empty()) RaiseRange(std::string(what) + " is empty");
    const std::optional<std::uint32_t> length = FitCount<std::uint32_t>(text.size());
    fits = fits && length.has_value();
    buffers.push_back(BytesOf(text));
    lengths.push_back(length.value_or(0));
  }
  return fits;
}

std::string FullPath(const std::string& name) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(name, error);
  // If no full path can be formed, the name goes on as given.
  return error ? name : full.string();
}

bool InputFileSpec(ContextRef context, const std::string& name, FileSpecHandle& spec) {
  const std::string path = FullPath(name);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    return Fail(Codes::kPGPError_FileOpenFailed, "there is no file " + path);
  }
  if (std::filesystem::is_directory(status)) {
    return Fail(Codes::kPGPError_FileOpenFailed, path + " is a folder, not a file");
  }
  return !Failed(PGPNewFileSpecFromFullPath(context, path.c_str(), spec.Out()));
}

bool InputOption(ContextRef context, const std::uint8_t* source, std::int32_t length, bool isFile,
                 FileSpecHandle& spec, OptionListRef& option) {
  const std::optional<std::uint32_t> count = FitCount<std::uint32_t>(length);
  if (!count) return Fail(Codes::kPGPError_BadParams, "the input's length is negative");
  if (!isFile) {
    option = PGPOInputBuffer(context, source, *count);
    return true;
  }
  // For a file, source holds the path's bytes, not the content.
  if (!InputFileSpec(context, BufferToString(source, length), spec)) return false;
  option = PGPOInputFile(context, spec.Get());
  return true;
}

std::optional<std::uint32_t> BlockLength(const TBlock& block, std::int32_t length) {
  const std::optional<std::uint32_t> count = FitCount<std::uint32_t>(length);
  // With a block of 10 bytes, lengths 0 to 10 pass, while 11 and -1 give none.
  if (!block || !count || *count > block->size()) return std::nullopt;
  return count;
}

MadeOutputFile::~MadeOutputFile() {
  // An empty path means that nothing was adopted or that Keep was called.
  if (!path_.empty()) Platform::RemoveFile(path_);
}

bool OutputFileSpec(ContextRef context, TBlock& outBuffer, std::int32_t& outLength, FileSpecHandle& spec,
                    MadeOutputFile& made) {
  if (!outBuffer) {
    std::string path = GetTempFile(kTempFilePrefix);
    if (path.empty()) {
      return Fail(Codes::kPGPError_FileWriteFailed, "no temporary file could be made in " + GetTempDir());
    }
    const std::optional<std::int32_t> length = FitCount<std::int32_t>(path.size());
    if (!length) return Fail(Codes::kPGPError_BadParams, kTooLong);
    // Adopted before the remaining checks, so a failure in them removes the file; copied, because
    // path is moved from next.
    made.Adopt(path);
    outBuffer = std::move(path);
    outLength = *length;
  }
  const std::optional<std::uint32_t> length = BlockLength(outBuffer, outLength);
  if (!length) return Fail(Codes::kPGPError_BadParams, "the output name's length does not fit its buffer");
  // The block may be longer than the name; only its first outLength bytes count.
  const std::string given = outBuffer->substr(0, *length);
  const std::string path = FullPath(given);
  if (path != given) {
    const std::optional<std::int32_t> fullLength = FitCount<std::int32_t>(path.size());
    if (!fullLength) return Fail(Codes::kPGPError_BadParams, kTooLong);
    outBuffer = path;
    outLength = *fullLength;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  // A path without a folder part skips this test.
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    return Fail(Codes::kPGPError_FileWriteFailed, "there is no folder " + folder.string());
  }
  return !Failed(PGPNewFileSpecFromFullPath(context, path.c_str(), spec.Out()));
}

}  // namespace Tarnwick::MessageParts
