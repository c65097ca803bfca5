/*
 * Exports a key set into a block the SDK allocates and returns a copy of its bytes, choosing the
 * export call by the SDK generation in use.
 */
#include "component/KeyExport.h"

#include <vector>

#include "component/SdkHandles.h"
#include "component/VersionBanner.h"

namespace Tarnwick {

using namespace PGP_SDK;

namespace {
// This is 2^31 - 1, the largest signed 32-bit length, such as the one GenerateKeyPairBuffer
// returns.
constexpr std::uint32_t kMaxOutputSize = 0x7FFFFFFF;
}  // namespace

std::string ExportKeySet(ContextRef context, KeySetRef keySet, const ExportRequest& request) {
  SdkDataHandle block;
  std::uint32_t length = 0;
  std::string exported;
  {
    OptionListHandle options;  // released before the block is read
    std::vector<OptionListRef> parts{PGPOAllocatedOutputBuffer(context, block.Out(), kMaxOutputSize, &length)};
    if (request.privateKeys) parts.push_back(PGPOExportPrivateKeys(context, true));
    // Passing armor as false is not the same as passing no armor option, which leaves the choice
    // to the SDK.
    if (request.giveArmorOption) parts.push_back(PGPOArmorOutput(context, request.armor));
    if (request.banner) parts.push_back(PGPOVersionString(context, kVersionBanner));
    const SdkError built = PGPBuildOptionList(context, options.Out(), parts);
    if (request.checkBuild) RaiseSdkError(built);
    if (KeySetApi()) {
      RaiseSdkError(PGPExportKeySet(keySet, {options.Get()}));
    } else {
      PGPAppendOptionList(context, options.Get(), {PGPOExportKeySet(context, keySet)});
      RaiseSdkError(PGPExport(context, options.Get()));
    }
  }
  // Without a block the result is an empty string.
  if (block.Get() != nullptr) exported.assign(static_cast<const char*>(block.Get()), length);
  return exported;
}

}  // namespace Tarnwick
