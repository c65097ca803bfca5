/*
 * Reads a descriptor in order until the end or the first error, after which no more is read.
 */
#include "platform/ReadableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

ReadableFile::ReadableFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd_);
    // Back to -1, so that IsOpen() says no and the destructor does not close the descriptor again.
    fd_ = -1;
    return;
  }
  if (S_ISREG(status.st_mode)) size_ = static_cast<std::uint64_t>(status.st_size);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t ReadableFile::Read(void* buffer, std::size_t length) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (fd_ >= 0 && !failed_ && total < length) {
    // A read may give less than asked: 60 of 100 bytes leaves 40 to fetch at out + 60.
    const ssize_t got = ::read(fd_, out + total, length - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

}  // namespace Platform
