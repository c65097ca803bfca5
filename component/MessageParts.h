// The pieces encoding and decoding build their option lists from alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/Encoding.h"
#include "component/SdkHandles.h"

namespace Tarnwick::MessageParts {

inline constexpr std::uint32_t kMaxOutputSize = 0x7FFFFFFF;
inline constexpr const char* kTempFilePrefix = "pgp";

inline const std::uint8_t* BytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Pointers and lengths of texts that must not be empty; ERangeError for an
// empty one (what names it in the reason), false for one too long for the
// SDK's 32-bit lengths.
bool AddRequired(const std::vector<std::string>& texts, const char* what, std::vector<const std::uint8_t*>& buffers,
                 std::vector<std::uint32_t>& lengths);

// The input option for data in memory, or for the file whose path the bytes
// hold (its file object made into spec). False, with the reason noted, when
// the file is missing or a folder, cannot be named, or the length is negative.
bool InputOption(ContextRef context, const std::uint8_t* source, std::int32_t length, bool isFile,
                 FileSpecHandle& spec, OptionListRef& option);

// The full path of a file name: a relative one is taken from the current
// working folder, as a user typing it means it.
std::string FullPath(const std::string& name);

// The file object of an existing input file, its name made a full path;
// false, with the reason noted, when there is no such file or it is a folder.
bool InputFileSpec(ContextRef context, const std::string& name, FileSpecHandle& spec);

// The first length bytes of block as an SDK length; none when length is
// negative or more than the block holds.
std::optional<std::uint32_t> BlockLength(const TBlock& block, std::int32_t length);

// A temporary output file this call made: removed again unless the call
// succeeded (Keep), so a failure leaves nothing the caller never learns of.
class MadeOutputFile {
 public:
  MadeOutputFile() = default;
  ~MadeOutputFile();
  MadeOutputFile(const MadeOutputFile&) = delete;
  MadeOutputFile& operator=(const MadeOutputFile&) = delete;

  void Adopt(std::string path) { path_ = std::move(path); }
  void Keep() noexcept { path_.clear(); }

 private:
  std::string path_;
};

// The file object of an output file: the path in outBuffer (a relative one
// replaced there by its full path), or a new temporary file (handed to made)
// whose path then goes into outBuffer. False,
// with the reason noted, when it cannot be made, its folder is missing, or
// outLength does not fit outBuffer.
bool OutputFileSpec(ContextRef context, TBlock& outBuffer, std::int32_t& outLength, FileSpecHandle& spec,
                    MadeOutputFile& made);

}  // namespace Tarnwick::MessageParts
