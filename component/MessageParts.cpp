#include "component/MessageParts.h"

namespace Tarnwick::MessageParts {

using namespace PGP_SDK;

void AddRequired(const std::vector<std::string>& texts, std::vector<const std::uint8_t*>& buffers,
                 std::vector<std::uint32_t>& lengths) {
  for (const std::string& text : texts) {
    if (text.empty()) throw ERangeError();
    buffers.push_back(BytesOf(text));
    lengths.push_back(static_cast<std::uint32_t>(text.size()));
  }
}

bool InputOption(ContextRef context, const std::uint8_t* source, std::int32_t length, bool isFile,
                 FileSpecHandle& spec, OptionListRef& option) {
  if (!isFile) {
    option = PGPOInputBuffer(context, source, static_cast<std::uint32_t>(length));
    return true;
  }
  if (PGPNewFileSpecFromFullPath(context, BufferToString(source, length).c_str(), spec.Out()) != 0) return false;
  option = PGPOInputFile(context, spec.Get());
  return true;
}

bool OutputFileSpec(ContextRef context, TBlock& outBuffer, std::int32_t& outLength, FileSpecHandle& spec) {
  if (!outBuffer) {
    outBuffer = GetTempFile(kTempFilePrefix);
    outLength = static_cast<std::int32_t>(outBuffer->size());
  }
  return PGPNewFileSpecFromFullPath(context, BufferToString(outBuffer->data(), outLength).c_str(), spec.Out()) == 0;
}

}  // namespace Tarnwick::MessageParts
