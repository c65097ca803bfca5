/*
 * Small RNP helpers for key generation: a separate key store, an import and a removal. NewFfi
 * reports failure by throwing, Import by its result code, and Remove not at all.
 */
#include "engine/keys/KeyGenRnp.h"

#include <rnp/rnp_err.h>

#include "engine/abi/ErrorCodes.h"

namespace TarnwickEngine::KeyGenRnp {

Ffi NewFfi() {
  rnp_ffi_t ffi = nullptr;
  Rnp::Require(rnp_ffi_create(&ffi, "GPG", "GPG"), kPGPError_OutOfMemory);
  Rnp::QuietLog(ffi);
  return Ffi(ffi);
}

rnp_result_t Import(rnp_ffi_t ffi, std::span<const std::uint8_t> data) {
  rnp_input_t raw = nullptr;
  // The false tells RNP not to copy, so data must stay valid until input is destroyed on return.
  const rnp_result_t opened = rnp_input_from_memory(&raw, data.data(), data.size(), false);
  if (opened != RNP_SUCCESS) return opened;
  const Rnp::Input input(raw);
  return rnp_import_keys(ffi, input.get(), RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS, nullptr);
}

void Remove(rnp_key_handle_t key) noexcept {
  // RNP accepts the subkeys flag only for a primary key.
  const std::uint32_t subKeys = Rnp::Flag(key, rnp_key_is_primary) ? RNP_KEY_REMOVE_SUBKEYS : 0;
  rnp_key_remove(key, RNP_KEY_REMOVE_PUBLIC | RNP_KEY_REMOVE_SECRET | subKeys);
}

}  // namespace TarnwickEngine::KeyGenRnp
