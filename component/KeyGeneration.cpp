/*
 * Makes a DSA master key and an ElGamal subkey in a fresh key container and exports the two
 * together. GenerateKeyPair refuses an empty user ID or passphrase and lets GenerateKeyPairBuffer
 * do the work with armor on. The worker opens the container, clamps the sizes, makes sure of
 * enough entropy, and only then generates the master key, the subkey that hangs on it, and the
 * export. Refused input and a failed dialog return false, whereas a failing generation or export
 * throws.
 */
#include "component/KeyGeneration.h"

#include <algorithm>
#include <limits>

#include "component/CallScope.h"
#include "component/Counts.h"
#include "component/KeyExport.h"
#include "component/SdkHandles.h"
#include "engine/abi/KeyProperties.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

constexpr std::uint32_t kSmallestKey = 512;
constexpr std::uint32_t kLargestMasterKey = 1024;

// A size as the SDK's options take it (signed): larger ones stay too large.
std::int32_t SdkBits(std::uint32_t bits) {
  // A size of 4294967295 becomes 2147483647; a plain cast would turn it into -1.
  return static_cast<std::int32_t>(std::min<std::uint32_t>(bits, std::numeric_limits<std::int32_t>::max()));
}

// Bits of entropy the SDK wants for one key of this algorithm and size, made
// fast as the pair is: fast keys take their groups ready-made and need less.
std::uint32_t EntropyNeeded(ContextRef context, std::int32_t algorithm, std::uint32_t bits) {
  // This list serves only the question. Its algorithm, size and fast setting must match those used
  // for the real key, or the answer would be for another key.
  OptionListHandle options;
  RaiseSdkError(PGPBuildOptionList(
      context, options.Out(), {PGPOKeyGenParams(context, algorithm, SdkBits(bits)), PGPOKeyGenFast(context, true)}));
  return PGPGetKeyEntropyNeeded(context, {options.Get()});
}

std::uint32_t EntropyNeededForPair(ContextRef context, std::uint32_t keySize, std::uint32_t subKeySize) {
  const std::uint32_t master = EntropyNeeded(context, SdkAbi::kAlgorithmDSA, keySize);
  // A negative count is an SDK error code.
  if (static_cast<std::int32_t>(master) < 0) RaiseRange("the SDK cannot say how much entropy the key needs");
  const std::uint32_t sub = EntropyNeeded(context, SdkAbi::kAlgorithmElGamal, subKeySize);
  // Subtracting keeps the test itself from wrapping. With master at 1000, a sub of 4294966295
  // still fits and 4294966296 throws.
  if (sub > std::numeric_limits<std::uint32_t>::max() - master) {
    NoteFailure(Codes::kPGPError_BadParams, "the entropy the key pair needs overflows its count");
    throw EIntOverflow();
  }
  return master + sub;
}

}  // namespace

bool GenerateKeyPair(WindowHandle ParentWindow, const std::string& UserID, const std::string& Passphrase,
                     std::string& KeyPairText, std::uint32_t KeySize, std::uint32_t SubKeySize) {
  return Call([&] {
    // Cleared before the checks, so a refused call leaves no earlier key text behind.
    KeyPairText.clear();
    if (UserID.empty()) return Fail(Codes::kPGPError_BadParams, "the user ID is empty");
    if (Passphrase.empty()) return Fail(Codes::kPGPError_BadParams, "the passphrase is empty");
    std::string buffer;
    std::int32_t length = 0;
    const bool generated =
        GenerateKeyPairBuffer(ParentWindow, UserID, Passphrase, buffer, length, KeySize, SubKeySize, true);
    if (generated) KeyPairText.assign(buffer, 0, static_cast<std::size_t>(length));
    return generated;
  });
}

bool GenerateKeyPairBuffer(WindowHandle ParentWindow, const std::string& UserID, const std::string& Passphrase,
                           std::string& Buffer, std::int32_t& Length, std::uint32_t KeySize,
                           std::uint32_t SubKeySize, bool Armor) {
  return Call([&] {
    Buffer.clear();
    Length = 0;
    const std::optional<std::uint32_t> userIDLength = FitCount<std::uint32_t>(UserID.size());
    if (!userIDLength) return Fail(Codes::kPGPError_BadParams, kTooLong);
    // The passphrase reaches the SDK as a C string, which ends at the first NUL. A passphrase of
    // ab, NUL, cd would protect the key with ab alone.
    if (!PassesAsCString(Passphrase)) return Fail(Codes::kPGPError_PassphraseHasNul);
    const ContextRef context = GetContext();
    if (context == nullptr) return FailWithoutContext();

    // Released in reverse: option list, subkey, master key, key set, key database.
    KeyDBHandle keyDB;
    KeySetHandle keySet;
    KeyHandle masterKey;
    KeyHandle subKey;
    OptionListHandle options;
    // One SDK generation creates a key set directly; the other creates a key database and works on
    // its root set. Both branches leave keySet filled for the export.
    if (KeySetApi()) {
      if (Failed(PGPNewKeySet(context, keySet.Out()))) return false;
    } else {
      if (Failed(PGPNewKeyDB(context, keyDB.Out()))) return false;
      keySet.Reset(PGPPeekKeyDBRootKeySet(keyDB.Get()));
      if (keySet.Get() == nullptr) return Fail(Codes::kPGPError_InternalError, "the new key database has no key set");
    }

    // Clamped before the entropy is counted, so that the count fits the keys really made. A
    // KeySize of 2048 becomes 1024 and 256 becomes 512; a SubKeySize of 4096 stays, as it has only
    // a lower bound.
    if (KeySize < kSmallestKey) KeySize = kSmallestKey;
    if (KeySize > kLargestMasterKey) KeySize = kLargestMasterKey;
    if (SubKeySize < kSmallestKey) SubKeySize = kSmallestKey;

    const std::uint32_t needed = EntropyNeededForPair(context, KeySize, SubKeySize);
    // The pool must hold more than is needed: at exactly the needed count the dialog still
    // appears. The pool is asked only in the key-set generation; in the other one the dialog runs
    // each time.
    const bool poolSuffices = KeySetApi() && PGPGlobalRandomPoolGetEntropy() > needed;
    if (!poolSuffices && Failed(CollectEntropy(ParentWindow, context, needed))) return false;

    const std::int32_t preferred[] = {SdkAbi::kCipherCAST5};
    RaiseSdkError(PGPBuildOptionList(
        context, options.Out(),
        {PGPOKeyGenName(context, UserID.data(), *userIDLength),
         PGPOKeyGenParams(context, SdkAbi::kAlgorithmDSA, SdkBits(KeySize)), PGPOKeyGenFast(context, true),
         PGPOPreferredAlgorithms(context, preferred, 1), PGPOExpiration(context, NoExpiration),
         PGPOPassphrase(context, Passphrase.c_str())}));
    const OptionListRef container =
        KeySetApi() ? PGPOKeySetRef(context, keySet.Get()) : PGPOKeyDBRef(context, keyDB.Get());
    // Tells the SDK where the new key goes, which differs by generation: the key set itself or the
    // database behind it.
    PGPAppendOptionList(context, options.Get(), {container});
    RaiseSdkError(PGPGenerateKey(context, masterKey.Out(), options.Get()));
    // Emptied so that the same handle can take the subkey's list.
    options.Reset();

    RaiseSdkError(PGPBuildOptionList(
        context, options.Out(),
        {PGPOKeyGenMasterKey(context, masterKey.Get()),
         PGPOKeyGenParams(context, SdkAbi::kAlgorithmElGamal, SdkBits(SubKeySize)),
         PGPOExpiration(context, NoExpiration), PGPOKeyGenFast(context, true),
         PGPOPassphrase(context, Passphrase.c_str())}));
    RaiseSdkError(PGPGenerateSubKey(context, subKey.Out(), options.Get()));
    options.Reset();

    // The set now holds the master key with its subkey, so one export covers both, including their
    // private parts.
    Buffer = ExportKeySet(context, keySet.Get(),
                          {.privateKeys = true, .giveArmorOption = true, .armor = Armor, .banner = true,
                           .checkBuild = true});
    const std::optional<std::int32_t> length = FitCount<std::int32_t>(Buffer.size());
    if (!length) RaiseRange(kTooLong);
    Length = *length;
    return true;
  });
}

}  // namespace Tarnwick
