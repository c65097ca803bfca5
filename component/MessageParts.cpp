#include "component/MessageParts.h"

#include "component/Counts.h"
#include "platform/TempFiles.h"

namespace Tarnwick::MessageParts {

using namespace PGP_SDK;

bool AddRequired(const std::vector<std::string>& texts, std::vector<const std::uint8_t*>& buffers,
                 std::vector<std::uint32_t>& lengths) {
  bool fits = true;
  for (const std::string& text : texts) {
    if (text.empty()) throw ERangeError();
    const std::optional<std::uint32_t> length = FitCount<std::uint32_t>(text.size());
    fits = fits && length.has_value();
    buffers.push_back(BytesOf(text));
    lengths.push_back(length.value_or(0));
  }
  return fits;
}

bool InputOption(ContextRef context, const std::uint8_t* source, std::int32_t length, bool isFile,
                 FileSpecHandle& spec, OptionListRef& option) {
  const std::optional<std::uint32_t> count = FitCount<std::uint32_t>(length);
  if (!count) return false;
  if (!isFile) {
    option = PGPOInputBuffer(context, source, *count);
    return true;
  }
  if (PGPNewFileSpecFromFullPath(context, BufferToString(source, length).c_str(), spec.Out()) != 0) return false;
  option = PGPOInputFile(context, spec.Get());
  return true;
}

std::optional<std::uint32_t> BlockLength(const TBlock& block, std::int32_t length) {
  const std::optional<std::uint32_t> count = FitCount<std::uint32_t>(length);
  if (!block || !count || *count > block->size()) return std::nullopt;
  return count;
}

MadeOutputFile::~MadeOutputFile() {
  if (!path_.empty()) Platform::RemoveFile(path_);
}

bool OutputFileSpec(ContextRef context, TBlock& outBuffer, std::int32_t& outLength, FileSpecHandle& spec,
                    MadeOutputFile& made) {
  if (!outBuffer) {
    std::string path = GetTempFile(kTempFilePrefix);
    const std::optional<std::int32_t> length = FitCount<std::int32_t>(path.size());
    if (path.empty() || !length) return false;
    made.Adopt(path);
    outBuffer = std::move(path);
    outLength = *length;
  }
  const std::optional<std::uint32_t> length = BlockLength(outBuffer, outLength);
  if (!length) return false;
  return PGPNewFileSpecFromFullPath(context, outBuffer->substr(0, *length).c_str(), spec.Out()) == 0;
}

}  // namespace Tarnwick::MessageParts
