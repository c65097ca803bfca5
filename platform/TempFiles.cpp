#include "platform/TempFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Platform {

std::string TempDirectory() {
  const char* fromEnvironment = getenv("TMPDIR");
  std::string directory = (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment : "/tmp";
  if (directory.back() != '/') directory += '/';
  return directory;
}

std::string CreateTempFile(const std::string& directory, const std::string& prefix) {
  if (prefix.find('/') != std::string::npos) return {};
  std::string pattern = directory + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp makes the file with mode 0600 itself; the process-wide umask is
  // left alone, since other threads may be creating files meanwhile.
  const int fd = mkstemp(name.data());
  if (fd < 0) return {};
  fchmod(fd, S_IRUSR | S_IWUSR);
  close(fd);
  return name.data();
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace Platform
