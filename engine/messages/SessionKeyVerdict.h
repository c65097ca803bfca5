// What a message's session-key packets leave to hope for, told before RNP
// is handed the message: RNP prints its own diagnostics when no key opens
// it, so the two failures the keyring and passphrase settle beforehand are
// told here. Whenever there is any doubt (a passphrase packet, a packet of
// another kind, a key unlocked in a way not read here) the answer is
// Unsure and RNP decides as it always did.
#pragma once

#include "engine/core/SecretBytes.h"
#include "engine/messages/OperationKeyring.h"
#include "engine/messages/OuterPackets.h"

namespace TarnwickEngine::Messages {

enum class SessionKeyVerdict {
  Unsure,
  NoSecretKey,     // no packet names a key whose secret the keyring's sources have
  PassphraseFails  // every such key is protected, and the passphrase (if any) opens none
};

// Looks the keys up as RNP would (the key IDs the packets as passed on
// name), lending them into the keyring as RNP's requests would.
SessionKeyVerdict JudgeSessionKeys(const Decryption::OuterPackets::SessionKeyPackets& packets, OperationKeyring& ring);

}  // namespace TarnwickEngine::Messages
