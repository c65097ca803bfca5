// A file opened for reading, read front to back, closed when it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class ReadableFile {
 public:
  // IsOpen() is false when path cannot be opened for reading or is a folder.
  explicit ReadableFile(const std::string& path);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  // Up to length bytes, fewer only at the end of the file or after a read
  // error, which Failed() then reports.
  std::size_t Read(void* buffer, std::size_t length);
  bool Failed() const noexcept { return failed_; }

  // The size of a regular file as it was opened; none for a pipe, a FIFO, a device.
  std::optional<std::uint64_t> RegularSize() const noexcept { return size_; }

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::optional<std::uint64_t> size_;
};

}  // namespace Platform
