// Making new key pairs.
#pragma once

#include <cstdint>
#include <string>

#include "component/TarnwickCore.h"

namespace Tarnwick {

// Makes a DSA master key with one ElGamal subkey, both protected by the
// passphrase, and returns the pair as armored text. Sizes are clamped: the
// master key to 512..1024 bits, the subkey to at least 512. Shows the SDK's
// random-data dialog over ParentWindow when the pool holds too little entropy.
// False for an empty user ID or passphrase, one too long for the SDK's counts,
// a passphrase holding a NUL, no SDK, or a cancelled dialog; throws Exception
// with the SDK's text when generation or export fails (a size or passphrase
// the SDK cannot make a key with among them).
TARNWICK_API bool GenerateKeyPair(WindowHandle ParentWindow, const std::string& UserID, const std::string& Passphrase,
                                  std::string& KeyPairText, std::uint32_t KeySize, std::uint32_t SubKeySize);

// The worker behind GenerateKeyPair: Buffer receives the exported bytes.
TARNWICK_API bool GenerateKeyPairBuffer(WindowHandle ParentWindow, const std::string& UserID,
                                        const std::string& Passphrase, std::string& Buffer, std::int32_t& Length,
                                        std::uint32_t KeySize, std::uint32_t SubKeySize, bool Armor);

// Shows the SDK's random-data dialog until NeededBits more bits were gathered;
// 0 when it succeeded, SdkEntryMissing when its libraries or entries are missing.
TARNWICK_API SdkError CollectEntropy(WindowHandle ParentWindow, ContextRef Context, std::uint32_t NeededBits);

}  // namespace Tarnwick
