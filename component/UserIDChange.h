// Giving a key pair a new user ID.
#pragma once

#include <string>

#include "component/TarnwickCore.h"

namespace Tarnwick {

// Makes NewUserID the only user ID of the first key of KeyPair (keeping it when
// the key has it already, adding it otherwise) and replaces KeyPair by the
// re-exported text. False, with KeyPair unchanged, when there is no SDK or the
// text is too long for the SDK's counts or cannot be imported; throws Exception with the SDK's text, KeyPair
// unchanged, when a change (for instance with a wrong passphrase) or the
// export fails.
TARNWICK_API bool ChangeUserID(std::string& KeyPair, const std::string& Passphrase, const std::string& NewUserID);

}  // namespace Tarnwick
