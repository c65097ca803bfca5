// What a key says about its user IDs in their self-certifications, as RNP has
// checked them: which user IDs are certified, how recently, which one the key
// calls primary; and the primary user ID that follows from it.
#pragma once

#include <rnp/rnp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


namespace TarnwickEngine::SelfSignatures {

struct UserIDState {
  std::size_t index = 0;  // RNP's index of the user ID (user attributes count too)
  std::string text;       // its bytes
  bool flaggedPrimary = false;  // by its newest valid self-certification (the newest such user ID)
  bool revoked = false;
  bool certified = false;       // it has a valid self-certification
  std::uint32_t newest = 0;     // creation time of the newest one
  std::size_t newestSignature = 0;  // its index among the user ID's signatures
};

// The key's user IDs (user attributes left out), in RNP's order.
std::vector<UserIDState> UserIDStates(rnp_key_handle_t primary);

// The user ID GnuPG takes as primary: the one flagged primary by its newest
// valid self-certification; else the one with the newest valid
// self-certification (a tie goes to the longer, then the greater bytes);
// else the first user ID. Revoked user IDs only when no other will do.
// Empty for a key without user IDs.
std::string PrimaryUserID(rnp_key_handle_t primary);

// The state of the user ID PrimaryUserID chooses; null without user IDs.
const UserIDState* PrimaryState(const std::vector<UserIDState>& states);

}  // namespace TarnwickEngine::SelfSignatures
