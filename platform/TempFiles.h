// The temporary directory and uniquely named temporary files in it.
#pragma once

#include <string>

namespace Platform {

// $TMPDIR when set and not empty, otherwise "/tmp"; always ends with "/".
std::string TempDirectory();

// Creates a new empty file with mode 0600 whose name starts with prefix, in
// directory (which must end with "/"), and returns its full name; empty on
// failure. The file is left in place.
std::string CreateTempFile(const std::string& directory, const std::string& prefix);

// Removes the file (not a directory) at path; false when it could not.
bool RemoveFile(const std::string& path);

}  // namespace Platform
