// What key generation needs from RNP beyond RnpSupport.h: a store of its own
// for scratch work, owning generation operations, imports read in place (the
// packets may hold a secret in the clear, which must not be copied about), and
// a guard that takes a key out of its store again unless the call succeeds.
#pragma once

#include <rnp/rnp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::KeyGenRnp {

struct FfiDeleter {
  void operator()(rnp_ffi_t ffi) const noexcept { rnp_ffi_destroy(ffi); }
};
struct GenerateDeleter {
  void operator()(rnp_op_generate_t op) const noexcept { rnp_op_generate_destroy(op); }
};
using Ffi = std::unique_ptr<rnp_ffi_st, FfiDeleter>;
using Generate = std::unique_ptr<rnp_op_generate_st, GenerateDeleter>;

// A new empty key store, for work that must not touch a database.
Ffi NewFfi();

// Imports public and secret keys from data, which is read in place.
rnp_result_t Import(rnp_ffi_t ffi, std::span<const std::uint8_t> data);

// Takes a key out of its store with its secret (and a primary's subkeys).
void Remove(rnp_key_handle_t key) noexcept;

// A key just put into a store, taken out again unless Keep() is called: for
// the steps between import (or generation) and a key known to be good.
class NewKey {
 public:
  explicit NewKey(Rnp::Key key) noexcept : key_(std::move(key)) {}
  ~NewKey() {
    if (key_ != nullptr) Remove(key_.get());
  }
  NewKey(NewKey&&) noexcept = default;
  NewKey(const NewKey&) = delete;
  NewKey& operator=(const NewKey&) = delete;
  NewKey& operator=(NewKey&&) = delete;

  rnp_key_handle_t Get() const noexcept { return key_.get(); }
  void Keep() noexcept { key_.reset(); }

 private:
  Rnp::Key key_;
};

}  // namespace TarnwickEngine::KeyGenRnp
