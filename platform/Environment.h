// Settings a user gives the process through its environment.
#pragma once

namespace Platform {

// True when the environment variable name is set to exactly "1".
bool EnvironmentFlagSet(const char* name);

}  // namespace Platform
