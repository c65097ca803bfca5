#include "platform/PendingFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/SystemRandom.h"

namespace Platform {
namespace {

// A hidden name keeps at most this much of the target's name, so that it
// stays within the file system's limit on name lengths.
constexpr std::size_t kMaxNameKept = 200;
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;
// Random names tried before giving up on finding a free one.
constexpr int kNameAttempts = 100;

// The name through which a file without one can be linked into a folder.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (!SystemRandomBytes(bytes, sizeof(bytes))) return {};
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kLetters[byte % (sizeof(kLetters) - 1)];
  return suffix;
}

}  // namespace

PendingFile::PendingFile(std::string target, bool allowUnnamed) : target_(std::move(target)) {
  const std::size_t slash = target_.rfind('/');
  if (slash == std::string::npos || slash + 1 == target_.size()) return;
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return;
  folder_ = target_.substr(0, slash + 1);
  name_ = target_.substr(slash + 1, kMaxNameKept);

  bool refused = true;
  if (allowUnnamed && OpenUnnamed(refused)) return;
  if (refused) OpenHidden();
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!hidden_.empty()) ::unlink(hidden_.c_str());
}

// refused: the file system does not make unnamed files here (or they could
// not be linked later), as against a folder that cannot be written at all.
bool PendingFile::OpenUnnamed(bool& refused) {
  const int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivateMode);
  if (fd < 0) {
    refused = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    return false;
  }
  // Commit links the file through /proc; without it, take a hidden file.
  struct stat opened {};
  struct stat linkable {};
  if (::fstat(fd, &opened) != 0 || ::stat(ProcPath(fd).c_str(), &linkable) != 0 || !SameFile(opened, linkable) ||
      ::fchmod(fd, kPrivateMode) != 0) {
    ::close(fd);
    refused = true;
    return false;
  }
  fd_ = fd;
  return true;
}

bool PendingFile::OpenHidden() {
  const std::string pattern = folder_ + "." + name_ + ".XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return false;
  hidden_ = path.data();
  // mkostemp's mode is narrowed by the umask; the file is the owner's alone either way.
  if (::fchmod(fd, kPrivateMode) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool PendingFile::Write(const void* data, std::size_t length) {
  if (fd_ < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    const ssize_t written = ::write(fd_, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Links the open unnamed file (reached by from) to a new hidden name.
bool PendingFile::LinkHidden(const std::string& from) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string suffix = RandomSuffix();
    if (suffix.empty()) return false;
    const std::string path = folder_ + "." + name_ + "." + suffix;
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      hidden_ = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool PendingFile::Commit() {
  if (fd_ < 0) return false;
  const int fd = std::exchange(fd_, -1);
  bool placed = false;  // at the target already
  bool closed = false;
  if (hidden_.empty()) {
    // A new target gets its name at once; an existing one is replaced by a
    // rename from a hidden name, so that it is never missing meanwhile.
    const std::string from = ProcPath(fd);
    placed = ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const bool linked = placed || (errno == EEXIST && LinkHidden(from));
    closed = ::close(fd) == 0;
    if (!linked) return false;
    if (placed && !closed) ::unlink(target_.c_str());
    if (placed) return closed;
  } else {
    closed = ::close(fd) == 0;
  }
  if (!closed || ::rename(hidden_.c_str(), target_.c_str()) != 0) {
    ::unlink(hidden_.c_str());
    hidden_.clear();
    return false;
  }
  hidden_.clear();
  return true;
}

}  // namespace Platform
