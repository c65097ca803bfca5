// PGPEncode (see Messages.h).
#include <rnp/rnp_err.h>

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/OptionLists.h"
#include "engine/io/OutputSinks.h"
#include "engine/messages/AlgorithmChoice.h"
#include "engine/messages/BulkEncryption.h"
#include "engine/messages/EngineSignatures.h"
#include "engine/messages/MessageOptions.h"
#include "engine/messages/Messages.h"
#include "engine/messages/MessageStreams.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/Progress.h"
#include "engine/openpgp/SymmetricAlgorithms.h"
#include "engine/rnp/RnpOperations.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {
namespace Messages {
namespace {

// Given to RNP for the signatures it makes, detached or inside a message.
constexpr const char* kHash = "SHA256";
// Level 1 keeps most of what deflate can save on text at a fraction of the
// time of the higher levels; the cipher then has less to do as well.
constexpr int kCompressionLevel = 1;

// The two vectors run in parallel: entry i of each belongs to the same recipient. The preferences
// are read from the primary key, even where the key encrypted to is a subkey.
struct Recipients {
  std::vector<Rnp::Key> keys;  // the encryption (sub)keys
  std::vector<std::vector<int>> preferences;
};

// The (sub)key RNP picks for the use ("encrypt", "sign") unless it has
// expired by Rnp::Expired; then another valid subkey for that use that has
// not; else null.
Rnp::Key KeyForUse(rnp_key_handle_t primary, const char* usage) {
  rnp_key_handle_t raw = nullptr;
  if (rnp_key_get_default_key(primary, usage, 0, &raw) != RNP_SUCCESS) raw = nullptr;
  Rnp::Key chosen(raw);
  // Subkeys are searched only when RNP's choice has expired. If RNP finds no key at all, null is
  // returned at once and UnusableKey can tell why.
  if (chosen == nullptr || !Rnp::Expired(chosen.get())) return chosen;
  std::size_t count = 0;
  if (rnp_key_get_subkey_count(primary, &count) != RNP_SUCCESS) return nullptr;
  // The test compares before it decrements, so a count of 3 visits 2, 1, 0 and a count of 0 visits
  // nothing, without the unsigned index wrapping inside the loop.
  for (std::size_t index = count; index-- > 0;) {  // the newest first, as RNP picks
    rnp_key_handle_t rawSubKey = nullptr;
    if (rnp_key_get_subkey_at(primary, index, &rawSubKey) != RNP_SUCCESS) continue;
    Rnp::Key subKey(rawSubKey);
    bool allowed = false;
    if (subKey == nullptr || rnp_key_allows_usage(subKey.get(), usage, &allowed) != RNP_SUCCESS || !allowed) continue;
    if (Rnp::Flag(subKey.get(), rnp_key_is_valid) && !Rnp::Expired(subKey.get())) return subKey;
  }
  return nullptr;
}

// Why a key has no (sub)key for a use: revoked or expired as a whole, or
// every (sub)key made for that use is; else none was made for it.
SdkAbi::SdkError UnusableKey(rnp_key_handle_t primary, const char* usage, SdkAbi::SdkError notForThatUse) {
  // The state of the whole key goes before that of its subkeys, and revocation before expiry.
  if (Rnp::Flag(primary, rnp_key_is_revoked)) return kPGPError_KeyRevoked;
  if (Rnp::Expired(primary)) return kPGPError_KeyExpired;
  SdkAbi::SdkError reason = notForThatUse;
  std::size_t count = 0;
  if (rnp_key_get_subkey_count(primary, &count) != RNP_SUCCESS) count = 0;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_key_handle_t rawSubKey = nullptr;
    if (rnp_key_get_subkey_at(primary, index, &rawSubKey) != RNP_SUCCESS) continue;
    const Rnp::Key subKey(rawSubKey);
    bool allowed = false;
    if (subKey == nullptr || rnp_key_allows_usage(subKey.get(), usage, &allowed) != RNP_SUCCESS || !allowed) continue;
    // An expired subkey settles the answer, while a revoked one is only remembered. With subkey 0
    // revoked and subkey 1 expired the result is therefore kPGPError_KeyExpired, in either order.
    if (Rnp::Expired(subKey.get())) return kPGPError_KeyExpired;
    if (Rnp::Flag(subKey.get(), rnp_key_is_revoked)) reason = kPGPError_KeyRevoked;
  }
  return reason;
}

// Resolves every member of the sets to its encryption key. One member that cannot be encrypted to
// fails the whole call, so no message is written that a requested recipient could not open.
Recipients GatherRecipients(OperationKeyring& ring, const std::vector<std::shared_ptr<KeySet>>& sets) {
  Recipients recipients;
  std::set<std::string> seen;
  for (const std::shared_ptr<KeySet>& set : sets) {
    const std::shared_ptr<KeyDB> db = set->Database();
    for (const std::string& fingerprint : set->Members()) {
      // A key that is in several sets is taken once, from the first set that has it; otherwise it
      // would be added as a recipient twice.
      if (!seen.insert(fingerprint).second) continue;
      const Rnp::Key primary = ring.Add(db, fingerprint, false);
      Rnp::Key encryption = KeyForUse(primary.get(), "encrypt");
      if (encryption == nullptr) throw EngineError(UnusableKey(primary.get(), "encrypt", kPGPError_KeyCannotEncrypt));
      recipients.keys.push_back(std::move(encryption));
      recipients.preferences.push_back(PreferredSymmetricAlgorithms(primary.get()));
    }
  }
  // Reached with sets that have no members. A request without any sets does not come here, as
  // EncodeMessage then leaves the recipients empty.
  Check(!recipients.keys.empty(), kPGPError_PublicKeyNotFound);
  return recipients;
}

// A signer's signing (sub)key, unlocked for as long as this lives.
struct SigningKey {
  // Must stay declared ahead of unlocked: members are destroyed in reverse order, and the
  // unlocking works on this key's handle.
  Rnp::Key key;
  std::unique_ptr<Rnp::UnlockedKey> unlocked;  // dropped first: locks the key again
};

// Picks the key the database would sign with for the primary key: the copy's
// choice is the same, and only that secret is opened for the operation.
OpenPgp::KeySelector SigningKeyOf(const KeyDB& db, const std::string& primaryFingerprint) {
  const Rnp::Key primary = Rnp::Locate(db.Ffi(), primaryFingerprint);
  if (primary == nullptr) return {};
  const Rnp::Key key = KeyForUse(primary.get(), "sign");
  if (key == nullptr) return {};
  const std::string signing = Rnp::Fingerprint(key.get());
  // The fingerprint is captured by value because the selector outlives this function, while both
  // key handles are released when it returns.
  return [signing](const OpenPgp::Fingerprint& fingerprint) { return Rnp::HexText(fingerprint) == signing; };
}

// Brings each signer's key into the operation's keyring and unlocks its signing key. The results
// must be kept until RNP has executed the operation, since dropping one locks its key again.
std::vector<SigningKey> PrepareSigners(OperationKeyring& ring, const std::vector<Signer>& signers) {
  std::vector<SigningKey> keys;
  for (const Signer& signer : signers) {
    const SecretBytes* passphrase = signer.passphrase ? &*signer.passphrase : nullptr;
    const Rnp::Key primary =
        ring.Add(signer.key.db, signer.key.fingerprint, true, passphrase, SigningKeyOf(*signer.key.db, signer.key.fingerprint));
    // Chosen anew from the keyring's copy: the handle SigningKeyOf looked at belongs to the
    // database's own FFI, not to the one that signs.
    SigningKey signing{KeyForUse(primary.get(), "sign"), nullptr};
    if (signing.key == nullptr) {
      // Without the primary's secret the answer is that the secret key is missing, whatever state
      // its subkeys are in.
      throw EngineError(Rnp::Flag(primary.get(), rnp_key_have_secret)
                            ? UnusableKey(primary.get(), "sign", kPGPError_KeyCannotSign)
                            : kPGPError_SecretKeyNotFound);
    }
    // The primary may have its secret while the chosen signing subkey does not.
    Check(Rnp::Flag(signing.key.get(), rnp_key_have_secret), kPGPError_SecretKeyNotFound);
    // The last argument tells a missing passphrase from one that was given but is empty.
    signing.unlocked = std::make_unique<Rnp::UnlockedKey>(
        signing.key.get(), passphrase ? passphrase->Data() : nullptr, passphrase ? passphrase->Size() : 0,
        passphrase != nullptr);
    keys.push_back(std::move(signing));
  }
  return keys;
}

// Translates what RNP's run returned. EncodeMessage asks the streams for their own failures first,
// so the read and write codes here serve only where neither stream recorded one.
SdkAbi::SdkError EncodeFailure(rnp_result_t result) {
  switch (result) {
    case RNP_ERROR_BAD_PASSWORD:
      return kPGPError_BadPassphrase;
    case RNP_ERROR_NO_SUITABLE_KEY:
    case RNP_ERROR_KEY_NOT_FOUND:
      return kPGPError_KeyUnusable;
    case RNP_ERROR_READ:
      return kPGPError_FileOpenFailed;
    case RNP_ERROR_WRITE:
      return kPGPError_FileWriteFailed;
    case RNP_ERROR_OUT_OF_MEMORY:
      return kPGPError_OutOfMemory;
    default:
      return kPGPError_InternalError;
  }
}

// Failures while setting up throw through Rnp::Require; only the result of the run is returned, so
// that the caller can weigh it against the streams' failures. SignMessage and EncryptMessage do
// the same.
rnp_result_t SignDetached(rnp_ffi_t ffi, MessageInput& input, MessageOutput& output,
                          const std::vector<SigningKey>& signers) {
  rnp_op_sign_t raw = nullptr;
  Rnp::Require(rnp_op_sign_detached_create(&raw, ffi, input.Handle(), output.Handle()));
  const SignOp op(raw);
  for (const SigningKey& signer : signers) {
    Rnp::Require(rnp_op_sign_add_signature(op.get(), signer.key.get(), nullptr), kPGPError_KeyUnusable);
  }
  Rnp::Require(rnp_op_sign_set_hash(op.get(), kHash));
  // RNP writes binary in all three operations, because OutputChain adds the armor; armoring here
  // too would armor the output twice.
  Rnp::Require(rnp_op_sign_set_armor(op.get(), false));
  return rnp_op_sign_execute(op.get());
}

rnp_result_t SignMessage(rnp_ffi_t ffi, MessageInput& input, MessageOutput& output,
                         const std::vector<SigningKey>& signers, bool compress) {
  rnp_op_sign_t raw = nullptr;
  Rnp::Require(rnp_op_sign_create(&raw, ffi, input.Handle(), output.Handle()));
  const SignOp op(raw);
  for (const SigningKey& signer : signers) {
    Rnp::Require(rnp_op_sign_add_signature(op.get(), signer.key.get(), nullptr), kPGPError_KeyUnusable);
  }
  Rnp::Require(rnp_op_sign_set_hash(op.get(), kHash));
  Rnp::Require(rnp_op_sign_set_armor(op.get(), false));
  Rnp::Require(compress ? rnp_op_sign_set_compression(op.get(), "ZIP", kCompressionLevel)
                        : rnp_op_sign_set_compression(op.get(), "Uncompressed", 0));
  return rnp_op_sign_execute(op.get());
}

rnp_result_t EncryptMessage(rnp_ffi_t ffi, MessageInput& input, MessageOutput& output, const Recipients& recipients,
                            const std::vector<SigningKey>& signers, bool compress) {
  rnp_op_encrypt_t raw = nullptr;
  Rnp::Require(rnp_op_encrypt_create(&raw, ffi, input.Handle(), output.Handle()));
  const EncryptOp op(raw);
  for (const Rnp::Key& key : recipients.keys) {
    Rnp::Require(rnp_op_encrypt_add_recipient(op.get(), key.get()), kPGPError_KeyUnusable);
  }
  for (const SigningKey& signer : signers) {
    Rnp::Require(rnp_op_encrypt_add_signature(op.get(), signer.key.get(), nullptr), kPGPError_KeyUnusable);
  }
  // The hash concerns signatures only, so it is left unset when nobody signs.
  if (!signers.empty()) Rnp::Require(rnp_op_encrypt_set_hash(op.get(), kHash));
  // Chosen from the preferences of all recipients together, since one cipher encrypts the data for
  // all of them. The bulk path makes the same call and so arrives at the same cipher.
  Rnp::Require(rnp_op_encrypt_set_cipher(op.get(), ChooseSymmetricAlgorithm(recipients.preferences)));
  // No AEAD: a symmetrically encrypted, integrity protected packet (CFB and
  // a modification detection code), which every OpenPGP program reads.
  Rnp::Require(rnp_op_encrypt_set_aead(op.get(), "None"));
  Rnp::Require(compress ? rnp_op_encrypt_set_compression(op.get(), "ZIP", kCompressionLevel)
                        : rnp_op_encrypt_set_compression(op.get(), "Uncompressed", 0));
  Rnp::Require(rnp_op_encrypt_set_armor(op.get(), false));
  return rnp_op_encrypt_execute(op.get());
}

// The RFC 4880 number of the cipher RNP calls name.
std::uint8_t CipherNumber(const char* name) {
  // Compares the text, not the pointers. A name missing from the table throws rather than yielding
  // a number that would mislabel the data.
  for (const OpenPgp::SymmetricAlgorithm& algorithm : OpenPgp::kSymmetricAlgorithms) {
    if (std::strcmp(algorithm.rnpName, name) == 0) return static_cast<std::uint8_t>(algorithm.number);
  }
  throw EngineError(kPGPError_UnsupportedAlgorithm);
}

// Encryption only, stored, to keys the engine encrypts to itself: the data
// is encrypted here (BulkEncryption.h) rather than by RNP.
std::optional<std::vector<RecipientKey>> BulkRoad(const EncodeRequest& request, const Recipients& recipients,
                                                  bool compress) {
  // Without a value the caller goes on to RNP's operations, which handle signing and compression.
  if (request.detached || !request.signers.empty() || recipients.keys.empty() || compress) return std::nullopt;
  return BulkRecipients(recipients.keys);
}

// Keys are found and unlocked before the input and output are set up, so an unusable key or a
// wrong passphrase ends the call early. There are three ways to write: the engine's detached
// signature, bulk encryption, or RNP. Each reaches chain.Commit() only after its writing succeeded
// and progress.Finish() reported no cancel; every failure returns before it.
SdkAbi::SdkError EncodeMessage(SdkAbi::ContextRef context, const EncodeRequest& request) {
  OperationKeyring ring;
  const Recipients recipients = request.recipients.empty() ? Recipients{} : GatherRecipients(ring, request.recipients);
  // A detached signature the engine makes itself needs no copy of the key for RNP.
  const auto signingKeyOf = [](rnp_key_handle_t primary) { return KeyForUse(primary, "sign"); };
  const std::unique_ptr<DetachedSigner> own =
      request.detached ? DetachedSigner::Prepare(request.signers, signingKeyOf) : nullptr;
  // When own is null, either because the signature is not detached or because Prepare declined,
  // RNP signs and needs the keys in the ring.
  const std::vector<SigningKey> signers = own ? std::vector<SigningKey>{} : PrepareSigners(ring, request.signers);

  MessageInput input(request.input);
  Progress progress(context, request.handler);
  progress.Watch(input);
  if (const SdkAbi::SdkError cancelled = progress.Start()) return cancelled;
  const bool compress =
      request.compress && !request.detached && WorthCompressing(input.Peek(kCompressionSampleSize));
  std::optional<ArmorKind> armor;
  // A message that is signed but not encrypted also gets the Message kind; only a detached
  // signature differs.
  if (request.armor) armor = request.detached ? ArmorKind::Signature : ArmorKind::Message;
  OutputChain chain(request.output, armor, request.version);
  if (own) {
    if (const SdkAbi::SdkError failure = own->Write(input, chain.Entry())) return failure;
    if (const SdkAbi::SdkError cancelled = progress.Finish()) return cancelled;
    chain.Commit();
    return kPGPError_NoError;
  }
  if (const auto bulk = BulkRoad(request, recipients, compress)) {
    const SdkAbi::SdkError failure =
        EncryptInBulk(*bulk, CipherNumber(ChooseSymmetricAlgorithm(recipients.preferences)), input, chain.Entry());
    if (failure != 0) return failure;
    if (const SdkAbi::SdkError cancelled = progress.Finish()) return cancelled;
    chain.Commit();
    return kPGPError_NoError;
  }
  MessageOutput output(chain.Entry());

  rnp_result_t result = RNP_SUCCESS;
  if (request.detached) {
    result = SignDetached(ring.Ffi(), input, output, signers);
  } else if (!recipients.keys.empty()) {
    // Recipients decide the operation: with them any signers sign inside the encryption, without
    // them the message is only signed.
    result = EncryptMessage(ring.Ffi(), input, output, recipients, signers, compress);
  } else {
    result = SignMessage(ring.Ffi(), input, output, signers, compress);
  }
  // Finished before its failure is asked for, so that a failure in finishing is seen too.
  output.Finish();
  // The streams' own failures go first because they name the cause, where RNP's result may only
  // say that a read or write failed.
  if (output.Failure() != 0) return output.Failure();
  if (input.Failure() != 0) return input.Failure();
  if (result != RNP_SUCCESS) return EncodeFailure(result);
  // The last point at which a cancel can still stop the output from being committed.
  if (const SdkAbi::SdkError cancelled = progress.Finish()) return cancelled;
  chain.Commit();
  return kPGPError_NoError;
}

}  // namespace
}  // namespace Messages

// The context is checked before ReadEncodeOptions interprets the options, so a bad context is
// reported ahead of a bad encode option. An EngineError thrown on the way is not caught here but
// passes to the caller.
SdkAbi::SdkError Encode(SdkAbi::ContextRef context, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  RequireContext(context);
  return Messages::EncodeMessage(context, Messages::ReadEncodeOptions(options));
}

}  // namespace TarnwickEngine
