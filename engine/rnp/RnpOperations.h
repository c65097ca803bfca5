// Owning handles for the RNP objects a message operation makes (the key and
// stream handles are in keys/RnpSupport.h). Each is released on every path.
#pragma once

#include <rnp/rnp.h>

#include <memory>

namespace TarnwickEngine::Messages {

struct FfiDeleter {
  void operator()(rnp_ffi_t ffi) const noexcept { rnp_ffi_destroy(ffi); }
};
struct EncryptDeleter {
  void operator()(rnp_op_encrypt_t op) const noexcept { rnp_op_encrypt_destroy(op); }
};
struct SignDeleter {
  void operator()(rnp_op_sign_t op) const noexcept { rnp_op_sign_destroy(op); }
};
struct VerifyDeleter {
  void operator()(rnp_op_verify_t op) const noexcept { rnp_op_verify_destroy(op); }
};
struct SignatureDeleter {
  void operator()(rnp_signature_handle_t signature) const noexcept { rnp_signature_handle_destroy(signature); }
};

using OwnedFfi = std::unique_ptr<rnp_ffi_st, FfiDeleter>;
using EncryptOp = std::unique_ptr<rnp_op_encrypt_st, EncryptDeleter>;
using SignOp = std::unique_ptr<rnp_op_sign_st, SignDeleter>;
using VerifyOp = std::unique_ptr<rnp_op_verify_st, VerifyDeleter>;
using Signature = std::unique_ptr<rnp_signature_handle_st, SignatureDeleter>;

}  // namespace TarnwickEngine::Messages
