// A file opened for reading, read front to back, closed when it goes.
#pragma once

#include <cstddef>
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

 private:
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace Platform
