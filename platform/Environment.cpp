/*
 * Reads on/off settings; unset, empty, "true" and "01" all count as off.
 */
#include "platform/Environment.h"

#include <cstdlib>
#include <string_view>

namespace Platform {

bool EnvironmentFlagSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace Platform
