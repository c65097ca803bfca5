// The fixed discrete-logarithm groups keys are made in: one DSA group and the
// IETF MODP groups for ElGamal. Using a known group skips prime generation,
// which is what makes a key take milliseconds instead of seconds.
#pragma once

#include <botan/dl_group.h>

#include <cstdint>

namespace TarnwickEngine::FastKeys::detail {

// The group for an OpenPGP public-key algorithm (16 ElGamal, 17 DSA) and a
// size of p in bits, or nullptr when there is none. Each group is loaded once,
// on first use, and shared by every thread afterwards.
const Botan::DL_Group* CannedGroup(int algorithm, std::uint32_t bits);

}  // namespace TarnwickEngine::FastKeys::detail
