#include "engine/keys/UserIDCertification.h"

#include <botan/secmem.h>
#include <rnp/rnp_err.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/keys/SecretKeySigner.h"
#include "engine/keys/SelfSignatures.h"
#include "engine/keys/SignaturePackets.h"
#include "engine/openpgp/PacketEncoding.h"
#include "engine/openpgp/SignatureWriter.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::UserIDCertification {
namespace {

namespace SP = SignaturePackets;
using SelfSignatures::UserIDState;

// The key flags RNP's certification had: certify and sign.
constexpr std::uint8_t kCertifyAndSign = 0x03;
constexpr const char* kRnpCertificationHash = "SHA256";

// What a certification of the engine carries over, in the order written.
constexpr std::uint8_t kCarried[] = {
    SP::kSubKeyFlags,        SP::kSubKeyExpiration,        SP::kSubPreferredSymmetric, SP::kSubPreferredHash,
    SP::kSubPreferredCompression, SP::kSubKeyServerPreferences, SP::kSubPreferredKeyServer, SP::kSubFeatures,
};

struct Property {
  std::uint8_t type;
  SP::Bytes data;
};
using Properties = std::vector<Property>;

struct FfiDeleter {
  void operator()(rnp_ffi_t ffi) const noexcept { rnp_ffi_destroy(ffi); }
};
using Ffi = std::unique_ptr<rnp_ffi_st, FfiDeleter>;

// A public export of the key, split: the key packet, and per user ID (in
// RNP's order, user attributes too) its packet and signatures.
struct KeyPackets {
  Rnp::SecureBytes data;
  std::vector<SP::Packet> packets;
  SP::Packet key;
  struct UserID {
    SP::Packet packet;
    std::vector<SP::Packet> signatures;
  };
  std::vector<UserID> userIDs;
};

std::unique_ptr<KeyPackets> ReadKeyPackets(rnp_key_handle_t primary) {
  auto key = std::make_unique<KeyPackets>();
  key->data = Rnp::Export(primary, RNP_KEY_EXPORT_PUBLIC);
  Check(SP::SplitPackets(key->data, key->packets) && !key->packets.empty() &&
            key->packets.front().tag == SP::kTagPublicKey,
        kPGPError_InternalError);
  key->key = key->packets.front();
  for (const SP::Packet& packet : std::span(key->packets).subspan(1)) {
    if (packet.tag == SP::kTagPublicSubkey) break;
    if (packet.tag == SP::kTagUserId || packet.tag == SP::kTagUserAttribute) {
      key->userIDs.push_back({packet, {}});
    } else if (packet.tag == SP::kTagSignature && !key->userIDs.empty()) {
      key->userIDs.back().signatures.push_back(packet);
    }
  }
  return key;
}

// The fields of the user ID's newest valid self-certification, as RNP found it.
SP::SignatureFields NewestCertification(const KeyPackets& key, const UserIDState& state) {
  Check(state.certified && state.index < key.userIDs.size(), kPGPError_InternalError);
  const auto& signatures = key.userIDs[state.index].signatures;
  Check(state.newestSignature < signatures.size(), kPGPError_InternalError);
  SP::SignatureFields fields;
  // The export and RNP's list must agree on which signature it is.
  Check(SP::ReadSignature(signatures[state.newestSignature].body, fields) && fields.creationTime == state.newest,
        kPGPError_InternalError);
  return fields;
}

// The key's properties: from its primary user ID's newest valid
// self-certification, else the newest of any user ID; none without one.
Properties KeyProperties(const KeyPackets& key, const std::vector<UserIDState>& states) {
  const UserIDState* source = SelfSignatures::PrimaryState(states);
  if (source == nullptr || !source->certified) {
    source = nullptr;
    for (const UserIDState& state : states) {
      if (state.certified && (source == nullptr || state.newest > source->newest)) source = &state;
    }
  }
  Properties properties;
  if (source == nullptr) return properties;
  const SP::SignatureFields fields = NewestCertification(key, *source);
  for (const std::uint8_t type : kCarried) {
    if (const SP::Subpacket* found = SP::FindHashed(fields, type)) {
      properties.push_back({type, SP::Bytes(found->data.begin(), found->data.end())});
    }
  }
  return properties;
}

const Property* Find(const Properties& properties, std::uint8_t type) {
  const auto found = std::find_if(properties.begin(), properties.end(),
                                  [&](const Property& property) { return property.type == type; });
  return found != properties.end() ? &*found : nullptr;
}

bool FlaggedPrimary(const SP::SignatureFields& fields) {
  const SP::Subpacket* flag = SP::FindHashed(fields, SP::kSubPrimaryUserID);
  return flag != nullptr && !flag->data.empty() && flag->data[0] != 0;
}

// RNP's clock: time(), which may run a few milliseconds behind the system
// clock's precise reading; a certification dated by the latter can be "in
// the future" to RNP for those milliseconds, and so not count.
std::uint32_t Now() { return static_cast<std::uint32_t>(std::time(nullptr)); }

// A creation time after `after`. Valid certifications are never in the
// future (RNP does not count those), so this waits a second at most.
std::uint32_t CreationTimeAfter(std::uint32_t after) {
  std::uint32_t now = Now();
  while (now <= after && after - now < 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = Now();
  }
  return std::max(now, after + 1);
}

// The key's secret, opened from a copy in a store of its own.
struct OpenedSecret {
  Ffi scratch;
  Rnp::SecureBytes storedSecretPacket;  // the key packet as the database keeps it
  std::unique_ptr<SecretKeySigner> signer;  // null: an algorithm the engine cannot sign with
};

OpenedSecret OpenSecret(rnp_key_handle_t primary, const std::string& fingerprint, const SecretBytes& passphrase,
                        bool havePassphrase) {
  OpenedSecret opened;
  opened.scratch.reset(Rnp::NewFfi());
  const Rnp::SecureBytes stored = Rnp::Export(primary, RNP_KEY_EXPORT_SECRET);
  std::vector<SP::Packet> packets;
  Check(SP::SplitPackets(stored, packets) && !packets.empty() && packets.front().tag == SP::kTagSecretKey,
        kPGPError_InternalError);
  opened.storedSecretPacket.assign(packets.front().whole.begin(), packets.front().whole.end());
  {
    rnp_input_t raw = nullptr;
    Rnp::Require(rnp_input_from_memory(&raw, stored.data(), stored.size(), false), kPGPError_OutOfMemory);
    const Rnp::Input input(raw);
    Rnp::Require(rnp_import_keys(opened.scratch.get(), input.get(),
                                 RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS, nullptr));
  }
  const Rnp::Key copy = Rnp::RequireKey(opened.scratch.get(), fingerprint);
  if (Rnp::Flag(copy.get(), rnp_key_is_protected)) {
    Check(havePassphrase, kPGPError_BadPassphrase);
    // RNP takes the passphrase as a C string: a copy with its NUL, in secure memory.
    Botan::secure_vector<char> text(passphrase.Data(), passphrase.Data() + passphrase.Size());
    Check(std::find(text.begin(), text.end(), '\0') == text.end(), kPGPError_BadPassphrase);
    text.push_back('\0');
    const rnp_result_t result = rnp_key_unprotect(copy.get(), text.data());
    Check(result != RNP_ERROR_BAD_PASSWORD, kPGPError_BadPassphrase);
    Rnp::Require(result, kPGPError_BadPassphrase);
  }
  const Rnp::SecureBytes clear = Rnp::Export(copy.get(), RNP_KEY_EXPORT_SECRET);
  packets.clear();
  if (SP::SplitPackets(clear, packets) && !packets.empty() && packets.front().tag == SP::kTagSecretKey) {
    opened.signer = SecretKeySigner::FromSecretKeyPacket(packets.front().body);
  }
  return opened;
}

// One certification to write: the user ID's bytes and the primary flag.
struct Request {
  std::string userID;
  bool primaryFlag = false;
};

SP::Bytes CertificationPacket(const SecretKeySigner& signer, const std::vector<std::uint8_t>& fingerprint,
                              const std::vector<std::uint8_t>& keyID, const Properties& properties,
                              const Request& request, std::uint32_t created) {
  SP::Bytes hashed;
  OpenPgp::PutU32Subpacket(hashed, SP::kSubCreationTime, created);
  if (Find(properties, SP::kSubKeyFlags) == nullptr) {
    const std::uint8_t flags[] = {kCertifyAndSign};
    OpenPgp::PutSubpacket(hashed, SP::kSubKeyFlags, flags);
  }
  for (const Property& property : properties) OpenPgp::PutSubpacket(hashed, property.type, property.data);
  if (request.primaryFlag) {
    const std::uint8_t flag[] = {1};
    OpenPgp::PutSubpacket(hashed, SP::kSubPrimaryUserID, flag);
  }
  OpenPgp::PutIssuerFingerprint(hashed, fingerprint);

  const SP::Bytes head = OpenPgp::SignatureHead(SP::kSigPositiveCertification, signer.PublicKeyAlgorithm(),
                                                signer.HashAlgorithm(), hashed);
  const auto* userID = reinterpret_cast<const std::uint8_t*>(request.userID.data());
  const SP::Bytes input =
      SP::CertificationHashInput(signer.PublicBody(), std::span(userID, request.userID.size()), head);
  return SignaturePacketOf(head, keyID, signer.Sign(input));
}

void Import(rnp_ffi_t ffi, std::span<const std::uint8_t> data, std::uint32_t flags) {
  rnp_input_t raw = nullptr;
  Rnp::Require(rnp_input_from_memory(&raw, data.data(), data.size(), false), kPGPError_OutOfMemory);
  const Rnp::Input input(raw);
  Rnp::Require(rnp_import_keys(ffi, input.get(), flags, nullptr));
}

// True when every request is certified by the key at `created` (and is or is
// not the flagged primary user ID as asked).
bool Holds(rnp_key_handle_t key, const std::vector<Request>& requests, std::uint32_t created) {
  const std::vector<UserIDState> states = SelfSignatures::UserIDStates(key);
  for (const Request& request : requests) {
    const auto found = std::find_if(states.begin(), states.end(),
                                    [&](const UserIDState& state) { return state.text == request.userID; });
    if (found == states.end() || !found->certified || found->newest != created) return false;
    if (request.primaryFlag && !found->flaggedPrimary) return false;
  }
  return true;
}

// Makes the certifications, checks them on the copy in the scratch store,
// then imports them with the key's stored secret packet into its database,
// so that both its public and its secret part hold them.
void Write(rnp_ffi_t ffi, rnp_key_handle_t primary, const std::string& fingerprint, const KeyPackets& key,
           const OpenedSecret& opened, const Properties& properties, const std::vector<Request>& requests,
           std::uint32_t created) {
  const SecretKeySigner& signer = *opened.signer;
  Check(std::equal(signer.PublicBody().begin(), signer.PublicBody().end(), key.key.body.begin(), key.key.body.end()),
        kPGPError_InternalError);
  const std::vector<std::uint8_t> fingerprintBytes = Rnp::HexBytes(fingerprint);
  const std::vector<std::uint8_t> keyID = Rnp::HexBytes(Rnp::KeyIDText(primary));

  SP::Bytes added;  // user-ID packets and certifications, after a key packet
  for (const Request& request : requests) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(request.userID.data());
    OpenPgp::PutPacket(added, SP::kTagUserId, std::span(bytes, request.userID.size()));
    OpenPgp::PutBytes(added, CertificationPacket(signer, fingerprintBytes, keyID, properties, request, created));
  }

  SP::Bytes asPublic(key.key.whole.begin(), key.key.whole.end());
  asPublic.insert(asPublic.end(), added.begin(), added.end());
  Import(opened.scratch.get(), asPublic, RNP_LOAD_SAVE_PUBLIC_KEYS);
  const Rnp::Key copy = Rnp::RequireKey(opened.scratch.get(), fingerprint);
  Check(Holds(copy.get(), requests, created), kPGPError_InternalError);

  Rnp::SecureBytes asSecret = opened.storedSecretPacket;
  asSecret.insert(asSecret.end(), added.begin(), added.end());
  Import(ffi, asSecret, RNP_LOAD_SAVE_PUBLIC_KEYS | RNP_LOAD_SAVE_SECRET_KEYS);
  Check(Holds(primary, requests, created), kPGPError_InternalError);
}

const SecretBytes kNoPassphrase;


}  // namespace

bool HasUsableSecret(rnp_key_handle_t primary) {
  if (!Rnp::Flag(primary, rnp_key_have_secret)) return false;
  char* text = nullptr;
  const rnp_result_t result = rnp_key_get_protection_type(primary, &text);
  const std::string type = Rnp::TakeString(result, text);
  return type == "None" || type == "Encrypted" || type == "Encrypted-Hashed";
}

void AddUserID(rnp_ffi_t ffi, rnp_key_handle_t primary, const std::string& userID, const SecretBytes* passphrase) {
  Check(HasUsableSecret(primary), kPGPError_SecretKeyNotFound);
  const std::string fingerprint = Rnp::Fingerprint(primary);
  const std::unique_ptr<KeyPackets> key = ReadKeyPackets(primary);
  const Properties properties = KeyProperties(*key, SelfSignatures::UserIDStates(primary));
  const OpenedSecret opened =
      OpenSecret(primary, fingerprint, passphrase != nullptr ? *passphrase : kNoPassphrase, passphrase != nullptr);
  if (opened.signer == nullptr) {
    // RNP's certification: the key's flags and expiration, no preferences.
    std::uint32_t expiration = 0;
    if (const Property* found = Find(properties, SP::kSubKeyExpiration); found != nullptr && found->data.size() == 4) {
      for (const std::uint8_t octet : found->data) expiration = (expiration << 8) | octet;
    }
    const Property* flags = Find(properties, SP::kSubKeyFlags);
    const std::uint8_t keyFlags = flags != nullptr && !flags->data.empty() ? flags->data[0] : kCertifyAndSign;
    const Rnp::UnlockedKey unlocked(primary, passphrase != nullptr ? passphrase->Data() : nullptr,
                                    passphrase != nullptr ? passphrase->Size() : 0, passphrase != nullptr);
    Rnp::Require(rnp_key_add_uid(primary, userID.c_str(), kRnpCertificationHash, expiration, keyFlags, false),
                 kPGPError_BadParams);
    return;
  }
  Write(ffi, primary, fingerprint, *key, opened, properties, {Request{userID, false}}, Now());
}

bool WritePrimaryUserID(rnp_ffi_t ffi, rnp_key_handle_t primary, const std::string& userID,
                        const SecretBytes* passphrase) {
  if (!HasUsableSecret(primary)) return false;
  if (passphrase == nullptr && Rnp::Flag(primary, rnp_key_is_protected)) return false;
  const std::vector<UserIDState> states = SelfSignatures::UserIDStates(primary);
  const auto chosen =
      std::find_if(states.begin(), states.end(), [&](const UserIDState& state) { return state.text == userID; });
  Check(chosen != states.end());
  if (chosen->flaggedPrimary) return true;  // the key says so already

  const std::string fingerprint = Rnp::Fingerprint(primary);
  const std::unique_ptr<KeyPackets> key = ReadKeyPackets(primary);
  const Properties properties = KeyProperties(*key, states);
  const OpenedSecret opened =
      OpenSecret(primary, fingerprint, passphrase != nullptr ? *passphrase : kNoPassphrase, passphrase != nullptr);
  if (opened.signer == nullptr) return false;

  // Every other user ID flagged now loses its flag; the chosen one is newest.
  std::vector<Request> requests;
  std::uint32_t newest = chosen->newest;
  for (const UserIDState& state : states) {
    if (&state == &*chosen || !state.certified || !FlaggedPrimary(NewestCertification(*key, state))) continue;
    requests.push_back(Request{state.text, false});
    newest = std::max(newest, state.newest);
  }
  requests.push_back(Request{userID, true});
  Write(ffi, primary, fingerprint, *key, opened, properties, requests, CreationTimeAfter(newest));
  return true;
}

}  // namespace TarnwickEngine::UserIDCertification
