// Guards that release an SDK object on every way out of a scope. One alias per
// handle kind names the release operation; a call declares its guards in the
// reverse of the order in which they must be released.
#pragma once

#include "component/TarnwickCore.h"

namespace Tarnwick {

template <typename Handle, const auto& Release>
class SdkHandle {
 public:
  SdkHandle() = default;
  explicit SdkHandle(Handle handle) : handle_(handle) {}
  ~SdkHandle() { Reset(); }
  SdkHandle(const SdkHandle&) = delete;
  SdkHandle& operator=(const SdkHandle&) = delete;

  Handle Get() const { return handle_; }
  // The address an SDK call writes a new handle to.
  Handle* Out() { return &handle_; }
  // Hands the object to the caller; the guard no longer releases it.
  Handle Detach() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset(Handle handle = nullptr) {
    if (handle_ != nullptr) Release(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

using OptionListHandle = SdkHandle<OptionListRef, PGP_SDK::PGPFreeOptionList>;
using KeyListHandle = SdkHandle<KeyListRef, PGP_SDK::PGPFreeKeyList>;
using KeyIterHandle = SdkHandle<KeyIterRef, PGP_SDK::PGPFreeKeyIter>;
using KeyDBHandle = SdkHandle<KeyDBRef, PGP_SDK::PGPFreeKeyDB>;
using FileSpecHandle = SdkHandle<FileSpecRef, PGP_SDK::PGPFreeFileSpec>;
using SdkDataHandle = SdkHandle<void*, PGP_SDK::PGPFreeData>;
using KeySetHandle = SdkHandle<KeySetRef, PGP_SDK::PGPFreeKeySet>;

// A key taken from a key set is handed to the key-set release too, before its
// set; the SDK accepts it there and leaves the key alone.
struct ReleaseKeyHandle {
  SdkError operator()(KeyObjRef key) const { return PGP_SDK::PGPFreeKeySet(reinterpret_cast<KeySetRef>(key)); }
};
inline constexpr ReleaseKeyHandle kReleaseKeyHandle{};
using KeyHandle = SdkHandle<KeyObjRef, kReleaseKeyHandle>;

}  // namespace Tarnwick
