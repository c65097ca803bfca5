#include "engine/keys/KeyGeneration.h"

#include <botan/secmem.h>
#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/core/RandomPool.h"
#include "engine/keygen/FastKeys.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeyGenFreshMasters.h"
#include "engine/keys/KeyGenProtection.h"
#include "engine/keys/KeyGenRandom.h"
#include "engine/keys/KeyGenRnp.h"
#include "engine/openpgp/SymmetricAlgorithms.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine {
namespace {

using KeyGenRnp::NewKey;
using Rnp::Key;
using Rnp::Require;

// ---------------------------------------------------------------------------
// What the engine makes.

enum class Role { Primary, SubKey };

struct Algorithm {
  std::int32_t number;     // OpenPGP public-key algorithm number
  const char* rnpName;     // for rnp_op_generate_create
  bool primary;            // may be a primary key (it can certify)
  const char* subKeyUsage; // what a subkey of it is for
  std::int32_t maxBits;    // largest size; 0 for a curve key
  const char* curve;       // RNP's curve name, where the algorithm does not fix it
};

constexpr Algorithm kAlgorithms[] = {
    {1, "RSA", true, "encrypt", 16384, nullptr},
    {16, "ELGAMAL", false, "encrypt", 16384, nullptr},
    {17, "DSA", true, "sign", 3072, nullptr},
    {18, "ECDH", false, "encrypt", 0, "Curve25519"},
    {22, "EDDSA", true, "sign", 0, nullptr},
};

constexpr std::int32_t kSmallestFiniteFieldBits = 1024;
// RNP (through Botan) makes DSA groups only for sizes in these steps.
constexpr std::int32_t kDsaBitsStep = 64;
// Sizes a curve key may be asked for: none given, or its one curve's.
constexpr std::int32_t kCurveBits[] = {0, 255, 256};

const OpenPgp::SymmetricAlgorithm& FindSymmetric(std::int32_t number) {
  const OpenPgp::SymmetricAlgorithm* algorithm = OpenPgp::FindSymmetricAlgorithm(number);
  if (algorithm == nullptr) throw EngineError(kPGPError_UnsupportedAlgorithm);
  return *algorithm;
}

// ---------------------------------------------------------------------------
// Reading the options.

struct KeySpec {
  const Algorithm* algorithm;
  std::int32_t bits;  // as made: a finite-field size raised to 1024; a curve's as asked (0, 255, 256)
};

// The size a finite-field key is made with. Smaller sizes are raised, not
// refused: a 512-bit key can be broken, and a caller asking for one is better
// served by the smallest size that holds. A fast ElGamal key is made in the
// smallest canned group that holds the size asked for: RNP would search for a
// safe prime of the exact size, which takes minutes at 3000 bits and hours
// beyond 8192, so a size larger than every group is refused.
std::int32_t FiniteFieldBits(const Algorithm& algorithm, std::int32_t asked, bool fast) {
  Check(asked >= 0, kPGPError_UnsupportedKeySize);
  std::int32_t bits = std::max(asked, kSmallestFiniteFieldBits);
  if (fast && algorithm.number == FastKeys::kAlgorithmElGamal) {
    const std::uint32_t canned = FastKeys::CannedGroupBitsAtLeast(algorithm.number, static_cast<std::uint32_t>(bits));
    Check(canned != 0, kPGPError_UnsupportedKeySize);
    bits = static_cast<std::int32_t>(canned);
  }
  Check(bits <= algorithm.maxBits, kPGPError_UnsupportedKeySize);
  Check(algorithm.number != FastKeys::kAlgorithmDsa || bits % kDsaBitsStep == 0, kPGPError_UnsupportedKeySize);
  return bits;
}

const Algorithm* FindAlgorithm(std::int32_t number) {
  const auto found = std::find_if(std::begin(kAlgorithms), std::end(kAlgorithms),
                                  [&](const Algorithm& algorithm) { return algorithm.number == number; });
  return found != std::end(kAlgorithms) ? &*found : nullptr;
}

KeySpec ReadKeySpec(const OptionSequence& options, Role role, bool fast) {
  const Option* option = FindLastOption(options, OptionType::KeyGenParams);
  Check(option != nullptr, kPGPError_OptionNotFound);
  const auto& params = *option->As<KeyGenParamsValue>();

  const Algorithm* found = FindAlgorithm(params.algorithm);
  Check(found != nullptr && (role == Role::SubKey || found->primary), kPGPError_UnsupportedAlgorithm);

  if (found->maxBits == 0) {
    Check(std::find(std::begin(kCurveBits), std::end(kCurveBits), params.bits) != std::end(kCurveBits),
          kPGPError_UnsupportedAlgorithm);
    return {found, params.bits};
  }
  return {found, FiniteFieldBits(*found, params.bits, fast)};
}

// A passphrase as RNP takes it: NUL-terminated, in memory that is wiped.
class Passphrase {
 public:
  explicit Passphrase(const SecretBytes& bytes) : text_(bytes.Size() + 1) {
    if (bytes.Size() > 0) std::memcpy(text_.data(), bytes.Data(), bytes.Size());
  }
  const char* CStr() const noexcept { return reinterpret_cast<const char*>(text_.data()); }
  const std::uint8_t* Bytes() const noexcept { return text_.data(); }
  std::size_t Size() const noexcept { return text_.size() - 1; }
  std::span<const std::uint8_t> Span() const noexcept { return {text_.data(), Size()}; }

 private:
  Botan::secure_vector<std::uint8_t> text_;
};

// The last passphrase option of either kind. It must not be empty (a key
// protected with nothing is not protected), and it must open the key again:
// RNP takes it back as a C string of at most kMaxPassphraseBytes, so a longer
// one, or one holding a NUL, would protect a key that nothing opens.
Passphrase ReadPassphrase(const OptionSequence& options) {
  const auto found = std::find_if(options.rbegin(), options.rend(), [](const Option& option) {
    return option.type == OptionType::Passphrase || option.type == OptionType::PassphraseBuffer;
  });
  Check(found != options.rend(), kPGPError_OptionNotFound);
  const SecretBytes& bytes = *found->As<SecretBytes>();
  Check(bytes.Size() > 0);
  Check(bytes.Size() <= kMaxPassphraseBytes, kPGPError_PassphraseTooLong);
  Check(std::memchr(bytes.Data(), '\0', bytes.Size()) == nullptr, kPGPError_PassphraseHasNul);
  return Passphrase(bytes);
}

std::string ReadName(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::KeyGenName);
  Check(option != nullptr, kPGPError_OptionNotFound);
  const std::string& name = *option->As<std::string>();
  Check(!name.empty() && name.size() <= kMaxUserIDBytes);
  Check(name.find('\0') == std::string::npos);
  return name;
}

bool ReadFast(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::KeyGenFast);
  return option != nullptr && *option->As<bool>();
}

std::uint32_t ReadExpiration(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::Expiration);
  return option != nullptr ? *option->As<std::uint32_t>() : 0;
}

std::vector<std::int32_t> ReadPreferredSymmetric(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::PreferredAlgorithms);
  if (option == nullptr) return {};
  const auto& algorithms = *option->As<std::vector<std::int32_t>>();
  for (const std::int32_t number : algorithms) FindSymmetric(number);
  return algorithms;
}

// The database a primary key goes into: that of the key set or the key
// database named, and exactly one of them must be named.
std::shared_ptr<KeyDB> ReadTarget(const OptionSequence& options) {
  const Option* set = FindLastOption(options, OptionType::KeySetRef);
  const Option* db = FindLastOption(options, OptionType::KeyDBRef);
  Check(set != nullptr || db != nullptr, kPGPError_OptionNotFound);
  Check(set == nullptr || db == nullptr);
  return KeyDBOfObject(*(set != nullptr ? set : db)->As<ObjectRef>());
}

KeyInDB ReadMasterKey(const OptionSequence& options) {
  const Option* option = FindLastOption(options, OptionType::KeyGenMasterKey);
  Check(option != nullptr, kPGPError_OptionNotFound);
  return PrimaryKeyOfObject(*option->As<ObjectRef>());
}

struct PrimaryRequest {
  std::shared_ptr<KeyDB> db;
  std::string name;
  KeySpec spec;
  bool fast;
  std::vector<std::int32_t> preferredSymmetric;
  std::uint32_t expiration;
  Passphrase passphrase;
};

PrimaryRequest ReadPrimaryRequest(const OptionSequence& options) {
  // Everything is checked before anything is made.
  const bool fast = ReadFast(options);
  return PrimaryRequest{ReadTarget(options),      ReadName(options),
                        ReadKeySpec(options, Role::Primary, fast),
                        fast,                     ReadPreferredSymmetric(options),
                        ReadExpiration(options),  ReadPassphrase(options)};
}

struct SubKeyRequest {
  KeyInDB master;
  KeySpec spec;
  bool fast;
  std::uint32_t expiration;
  Passphrase passphrase;
};

SubKeyRequest ReadSubKeyRequest(const OptionSequence& options) {
  const bool fast = ReadFast(options);
  return SubKeyRequest{ReadMasterKey(options), ReadKeySpec(options, Role::SubKey, fast), fast,
                       ReadExpiration(options), ReadPassphrase(options)};
}

// ---------------------------------------------------------------------------
// Making keys.

// The creation time of a key made now. It comes from the clock RNP checks
// signatures against (time()): a finer clock can be into the next second while
// time() is not yet, and RNP would take the new key's self-signature for one
// made in the future and the key for invalid.
std::uint32_t Now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

void CheckBuilt(FastKeys::Status status) {
  switch (status) {
    case FastKeys::Status::Ok:
      return;
    case FastKeys::Status::BadArgument:
      throw EngineError(kPGPError_BadParams);
    case FastKeys::Status::NoCannedGroup:
      throw EngineError(kPGPError_InternalError);
    default:
      throw EngineError(kPGPError_KeyGenFailed);
  }
}

Key LocateOrFail(rnp_ffi_t ffi, const std::string& fingerprint) {
  Key key = Rnp::Locate(ffi, fingerprint);
  Check(key != nullptr, kPGPError_InternalError);
  return key;
}

// A key as it must leave a generation call: valid, stored protected and
// locked, expiring exactly when asked (RNP would otherwise give its own keys
// two years).
void CheckNewKey(rnp_key_handle_t key, std::uint32_t expiration) {
  Require(rnp_key_lock(key), kPGPError_KeyGenFailed);
  Check(Rnp::Flag(key, rnp_key_is_valid), kPGPError_KeyGenFailed);
  Check(Rnp::Flag(key, rnp_key_is_protected), kPGPError_KeyGenFailed);
  std::uint32_t stored = 0;
  Require(rnp_key_get_expiration(key, &stored), kPGPError_KeyGenFailed);
  Check(stored == expiration, kPGPError_KeyGenFailed);
}

// Protects the secret the packets hold and imports them; RNP checks them as
// it takes them in.
NewKey ProtectAndImport(rnp_ffi_t ffi, std::span<const std::uint8_t> packets, const std::string& fingerprint,
                        const OpenPgp::ProtectionKey& protection) {
  Require(KeyGenRnp::Import(ffi, KeyGenProtection::Protect(packets, protection)), kPGPError_KeyGenFailed);
  return NewKey(LocateOrFail(ffi, fingerprint));
}

void SetSize(rnp_op_generate_t op, const KeySpec& spec) {
  if (spec.algorithm->maxBits != 0) {
    Require(rnp_op_generate_set_bits(op, static_cast<std::uint32_t>(spec.bits)), kPGPError_KeyGenFailed);
  } else if (spec.algorithm->curve != nullptr) {
    Require(rnp_op_generate_set_curve(op, spec.algorithm->curve), kPGPError_KeyGenFailed);
  }
}

// Runs a prepared RNP generation and takes its key. RNP draws from its own
// generator (seeded by the operating system), not from the pool.
NewKey RunGeneration(rnp_op_generate_t op, std::uint32_t expiration, const Passphrase& passphrase) {
  Require(rnp_op_generate_set_expiration(op, expiration), kPGPError_KeyGenFailed);
  Require(rnp_op_generate_set_protection_password(op, passphrase.CStr()), kPGPError_KeyGenFailed);
  Require(rnp_op_generate_execute(op), kPGPError_KeyGenFailed);
  rnp_key_handle_t key = nullptr;
  Require(rnp_op_generate_get_key(op, &key), kPGPError_InternalError);
  return NewKey(Key(key));
}

NewKey MakeFastDsaPrimary(rnp_ffi_t ffi, const PrimaryRequest& request) {
  FastKeys::PrimaryKeyRequest build;
  build.userId = std::span(reinterpret_cast<const std::uint8_t*>(request.name.data()), request.name.size());
  build.creationTime = Now();
  build.preferredSymmetric.assign(request.preferredSymmetric.begin(), request.preferredSymmetric.end());
  build.expirationSeconds = request.expiration;

  KeyGenRandom random(RandomPool::Global());
  FastKeys::BuiltKey built;
  CheckBuilt(FastKeys::BuildPrimaryDsaKey(build, random, built));
  const std::string fingerprint = Rnp::HexText(built.fingerprint);
  // The subkey that usually follows is protected with a key derived now,
  // beside this one's.
  auto [protection, subkeyProtection] = KeyGenProtection::DeriveTwo(request.passphrase.Span());
  NewKey key = ProtectAndImport(ffi, built.packets, fingerprint, protection);
  FastKeys::DsaSecretKey secret;
  if (FastKeys::ParseDsaSecretKeyPacket(built.packets, secret) == FastKeys::Status::Ok) {
    FreshMasters::Keep(fingerprint, secret, request.passphrase.Bytes(), request.passphrase.Size(),
                       std::move(subkeyProtection));
  }
  return key;
}

NewKey MakeRnpPrimary(rnp_ffi_t ffi, const PrimaryRequest& request) {
  rnp_op_generate_t raw = nullptr;
  Require(rnp_op_generate_create(&raw, ffi, request.spec.algorithm->rnpName), kPGPError_KeyGenFailed);
  const KeyGenRnp::Generate op(raw);
  SetSize(op.get(), request.spec);
  Require(rnp_op_generate_set_userid(op.get(), request.name.c_str()), kPGPError_BadParams);
  Require(rnp_op_generate_clear_usage(op.get()), kPGPError_KeyGenFailed);
  Require(rnp_op_generate_add_usage(op.get(), "sign"), kPGPError_KeyGenFailed);
  Require(rnp_op_generate_add_usage(op.get(), "certify"), kPGPError_KeyGenFailed);
  for (const std::int32_t number : request.preferredSymmetric) {
    Require(rnp_op_generate_add_pref_cipher(op.get(), FindSymmetric(number).rnpName), kPGPError_UnsupportedAlgorithm);
  }
  return RunGeneration(op.get(), request.expiration, request.passphrase);
}

// The master key's secret in the clear, for the fast builder to sign the
// subkey binding with. The database is not touched: its copy is opened in a
// store of its own that is dropped right after.
FastKeys::DsaSecretKey ReadMasterSecret(rnp_key_handle_t master, const std::string& fingerprint,
                                        const Passphrase& passphrase) {
  // Opened here when its protection is one read here; otherwise by RNP.
  {
    const Botan::secure_vector<std::uint8_t> stored = Rnp::Export(master, RNP_KEY_EXPORT_SECRET);
    const std::optional<OpenPgp::UnlockedPackets> opened =
        OpenPgp::UnlockSecretKeyPackets(stored, passphrase.Span());
    if (opened && opened->wrong > 0) throw EngineError(kPGPError_BadPassphrase);
    if (opened && opened->unlocked > 0) {
      FastKeys::DsaSecretKey secret;
      CheckBuilt(FastKeys::ParseDsaSecretKeyPacket(opened->packets, secret));
      return secret;
    }
  }
  const KeyGenRnp::Ffi scratch = KeyGenRnp::NewFfi();
  {
    const Botan::secure_vector<std::uint8_t> stored = Rnp::Export(master, RNP_KEY_EXPORT_SECRET);
    Require(KeyGenRnp::Import(scratch.get(), stored), kPGPError_InternalError);
  }
  const Key copy = LocateOrFail(scratch.get(), fingerprint);
  if (Rnp::Flag(copy.get(), rnp_key_is_protected)) {
    const rnp_result_t unprotected = rnp_key_unprotect(copy.get(), passphrase.CStr());
    Check(unprotected != RNP_ERROR_BAD_PASSWORD, kPGPError_BadPassphrase);
    Require(unprotected, kPGPError_KeyGenFailed);
  }
  const Botan::secure_vector<std::uint8_t> clear = Rnp::Export(copy.get(), RNP_KEY_EXPORT_SECRET);
  FastKeys::DsaSecretKey secret;
  CheckBuilt(FastKeys::ParseDsaSecretKeyPacket(clear, secret));
  return secret;
}

NewKey MakeFastElGamalSubKey(rnp_ffi_t ffi, rnp_key_handle_t master, const SubKeyRequest& request) {
  std::optional<OpenPgp::ProtectionKey> protection;
  std::optional<FastKeys::DsaSecretKey> fresh = FreshMasters::Take(
      request.master.fingerprint, request.passphrase.Bytes(), request.passphrase.Size(), &protection);
  const FastKeys::DsaSecretKey secret =
      fresh ? std::move(*fresh) : ReadMasterSecret(master, request.master.fingerprint, request.passphrase);
  FastKeys::SubkeyRequest build;
  build.bits = static_cast<std::uint32_t>(request.spec.bits);
  build.creationTime = std::max(Now(), secret.creationTime);
  build.expirationSeconds = request.expiration;

  KeyGenRandom random(RandomPool::Global());
  FastKeys::BuiltKey built;
  CheckBuilt(FastKeys::BuildElGamalSubkey(secret, build, random, built));

  // A subkey is imported after its primary: the master's public key leads,
  // and RNP merges it into the key that is there.
  Botan::secure_vector<std::uint8_t> packets = Rnp::Export(master, RNP_KEY_EXPORT_PUBLIC);
  packets.insert(packets.end(), built.packets.begin(), built.packets.end());
  if (!protection) protection = KeyGenProtection::Derive(request.passphrase.Span());
  return ProtectAndImport(ffi, packets, Rnp::HexText(built.fingerprint), *protection);
}

NewKey MakeRnpSubKey(rnp_ffi_t ffi, rnp_key_handle_t master, const SubKeyRequest& request) {
  // Locked again when done, also on failure.
  const Rnp::UnlockedKey unlocked(master, request.passphrase.Bytes(), request.passphrase.Size(), true);
  rnp_op_generate_t raw = nullptr;
  Require(rnp_op_generate_subkey_create(&raw, ffi, master, request.spec.algorithm->rnpName), kPGPError_KeyGenFailed);
  const KeyGenRnp::Generate op(raw);
  SetSize(op.get(), request.spec);
  Require(rnp_op_generate_clear_usage(op.get()), kPGPError_KeyGenFailed);
  Require(rnp_op_generate_add_usage(op.get(), request.spec.algorithm->subKeyUsage), kPGPError_KeyGenFailed);
  return RunGeneration(op.get(), request.expiration, request.passphrase);
}

// RNP's name of the key's algorithm: "DSA", "RSA", ...
std::string AlgorithmOf(rnp_key_handle_t key) {
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_alg(key, &text);
  return Rnp::TakeString(result, text);
}

bool UsesCannedGroup(const KeySpec& spec, bool fast) {
  return fast && FastKeys::HasCannedGroup(spec.algorithm->number, static_cast<std::uint32_t>(spec.bits));
}

// The options of a single-list call. The list is taken first, so that a
// temporary one is consumed however the call ends; then the other arguments
// are checked: a live context, its closing list, somewhere to put the result.
OptionSequence OptionsOfCall(SdkAbi::ContextRef context, SdkAbi::KeyObjRef* out, SdkAbi::OptionListRef options,
                             SdkAbi::OptionListRef closing) {
  if (out != nullptr) *out = nullptr;
  OptionSequence collected = CollectSingleList(options);
  Check(out != nullptr);
  RequireContext(context);
  Check(IsClosingListOf(context, closing));
  return collected;
}

}  // namespace

std::int32_t KeyBitsAsMade(std::int32_t algorithm, std::int32_t bits, bool fast) noexcept {
  const Algorithm* found = FindAlgorithm(algorithm);
  if (found == nullptr || found->maxBits == 0) return bits;
  try {
    return FiniteFieldBits(*found, bits, fast);
  } catch (const EngineError&) {
    return bits;
  }
}

SdkAbi::KeyObjRef MakePrimaryKey(const OptionSequence& options) {
  const PrimaryRequest request = ReadPrimaryRequest(options);
  const rnp_ffi_t ffi = request.db->Ffi();
  const bool fast = UsesCannedGroup(request.spec, request.fast);
  NewKey key = fast ? MakeFastDsaPrimary(ffi, request) : MakeRnpPrimary(ffi, request);
  CheckNewKey(key.Get(), request.expiration);
  const std::string fingerprint = Rnp::Fingerprint(key.Get());
  Check(!fingerprint.empty(), kPGPError_InternalError);

  request.db->AddPrimaryKey(fingerprint);
  key.Keep();
  DebitKeyEntropy(RandomPool::Global(), request.spec.algorithm->number, request.spec.bits, fast);
  return request.db->KeyHandle(fingerprint);
}

SdkAbi::KeyObjRef MakeSubKey(const OptionSequence& options) {
  const SubKeyRequest request = ReadSubKeyRequest(options);
  const std::shared_ptr<KeyDB>& db = request.master.db;
  const rnp_ffi_t ffi = db->Ffi();
  const Key master = Rnp::Locate(ffi, request.master.fingerprint);
  Check(master != nullptr);
  Check(Rnp::Flag(master.get(), rnp_key_have_secret), kPGPError_SecretKeyNotFound);

  // The fast builder signs bindings with DSA keys only.
  const bool fast = UsesCannedGroup(request.spec, request.fast) && AlgorithmOf(master.get()) == "DSA";
  NewKey subKey = fast ? MakeFastElGamalSubKey(ffi, master.get(), request) : MakeRnpSubKey(ffi, master.get(), request);
  CheckNewKey(subKey.Get(), request.expiration);
  const std::string fingerprint = Rnp::Fingerprint(subKey.Get());
  Check(!fingerprint.empty(), kPGPError_InternalError);

  const SdkAbi::KeyObjRef handle = db->SubKeyHandle(request.master.fingerprint, fingerprint);
  subKey.Keep();
  DebitKeyEntropy(RandomPool::Global(), request.spec.algorithm->number, request.spec.bits, fast);
  return handle;
}

SdkAbi::SdkError GenerateKey(SdkAbi::ContextRef context, SdkAbi::KeyObjRef* outKey, SdkAbi::OptionListRef options,
                             SdkAbi::OptionListRef closing) {
  const OptionSequence collected = OptionsOfCall(context, outKey, options, closing);
  *outKey = MakePrimaryKey(collected);
  return kPGPError_NoError;
}

SdkAbi::SdkError GenerateSubKey(SdkAbi::ContextRef context, SdkAbi::KeyObjRef* outSubKey,
                                SdkAbi::OptionListRef options, SdkAbi::OptionListRef closing) {
  const OptionSequence collected = OptionsOfCall(context, outSubKey, options, closing);
  *outSubKey = MakeSubKey(collected);
  return kPGPError_NoError;
}

}  // namespace TarnwickEngine
