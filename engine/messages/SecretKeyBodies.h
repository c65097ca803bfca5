// A key's secret-key packet as the keyring holding it exports it, for the
// engine's own unlocking and reading of secret material.
#pragma once

#include <rnp/rnp.h>

#include <optional>

#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

// The secret-key (or subkey) packet body of the key: the one whose public
// part is the key's public-key packet; none when the keyring has no secret
// packet for it.
std::optional<Rnp::SecureBytes> SecretBodyOf(rnp_key_handle_t key);

}  // namespace TarnwickEngine::Messages
