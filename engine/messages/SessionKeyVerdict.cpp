#include "engine/messages/SessionKeyVerdict.h"

#include <rnp/rnp_err.h>

#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "engine/messages/SecretKeyBodies.h"
#include "engine/messages/SessionKeys.h"
#include "engine/openpgp/SecretKeyProtection.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {
namespace {

enum class KeyUse { Missing, Locked, Usable };

// RNP's passphrase buffer; a longer passphrase is not given to it.
constexpr std::size_t kRnpPassphraseRoom = 256;

// Whether RNP, asking for the key by its key ID, would find its secret and
// open it with the passphrase it gets. Usable stands for "maybe" too.
KeyUse UseOf(const KeyId& keyId, OperationKeyring& ring) {
  const std::string text = Rnp::HexText(keyId);
  ring.LendSecret("keyid", text);
  rnp_key_handle_t raw = nullptr;
  if (rnp_locate_key(ring.Ffi(), "keyid", text.c_str(), &raw) != RNP_SUCCESS || raw == nullptr) {
    return KeyUse::Missing;
  }
  const Rnp::Key key(raw);
  if (!Rnp::Flag(key.get(), rnp_key_have_secret)) return KeyUse::Missing;
  if (!Rnp::Flag(key.get(), rnp_key_is_protected)) return KeyUse::Usable;
  const SecretBytes* passphrase = ring.Passphrase();
  // RNP gets no passphrase, or one holding a NUL (a C string cannot carry it): nothing opens.
  if (passphrase == nullptr) return KeyUse::Locked;
  if (passphrase->Size() > 0 && std::memchr(passphrase->Data(), '\0', passphrase->Size()) != nullptr) {
    return KeyUse::Locked;
  }
  if (passphrase->Size() >= kRnpPassphraseRoom) return KeyUse::Usable;
  const std::optional<Rnp::SecureBytes> body = SecretBodyOf(key.get());
  if (!body) return KeyUse::Usable;
  const OpenPgp::Unlocked unlocked =
      OpenPgp::UnlockSecretKeyBody(*body, std::span(passphrase->Data(), passphrase->Size()));
  return unlocked.status == OpenPgp::UnlockStatus::WrongPassphrase ? KeyUse::Locked : KeyUse::Usable;
}

}  // namespace

SessionKeyVerdict JudgeSessionKeys(const Decryption::OuterPackets::SessionKeyPackets& packets, OperationKeyring& ring) {
  if (!packets.complete || packets.others != 0) return SessionKeyVerdict::Unsure;
  bool anyKey = false;
  try {
    for (const Decryption::OuterPackets::SessionKeyPackets::PublicKey& packet : packets.publicKey) {
      // A packet RNP might read otherwise than this is its to judge.
      if (!ParseEncryptedSessionKey(packet.body)) return SessionKeyVerdict::Unsure;
      for (const KeyId& keyId : packet.passedAs) {
        switch (UseOf(keyId, ring)) {
          case KeyUse::Missing:
            break;
          case KeyUse::Locked:
            anyKey = true;
            break;
          case KeyUse::Usable:
            return SessionKeyVerdict::Unsure;
        }
      }
    }
  } catch (const std::exception&) {
    return SessionKeyVerdict::Unsure;
  }
  return anyKey ? SessionKeyVerdict::PassphraseFails : SessionKeyVerdict::NoSecretKey;
}

}  // namespace TarnwickEngine::Messages
