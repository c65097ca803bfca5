// A file that appears under its name whole, or not at all.
#pragma once

#include <cstddef>
#include <string>

namespace Platform {

// The bytes written go to a file with no name (O_TMPFILE) in the target's
// folder where its file system allows one, otherwise to a hidden file with a
// random name beside the target (".name.XXXXXX"); either has mode 0600. Only
// Commit puts the file at the target, in one step, so an existing target is
// untouched until then. Dropped without Commit, the file goes; a process
// killed meanwhile leaves nothing behind, except the hidden file where the
// file system has no unnamed ones.
class PendingFile {
 public:
  // For target, a full path that names no folder; IsOpen() says whether the
  // file could be made. allowUnnamed false takes the hidden file always.
  explicit PendingFile(std::string target, bool allowUnnamed = true);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  // True while no name in the file system leads to the file.
  bool Unnamed() const noexcept { return IsOpen() && hidden_.empty(); }

  // Writes all length bytes; false when they could not be written.
  bool Write(const void* data, std::size_t length);
  // Closes the file and puts it at the target, replacing a file there; false
  // when that failed, the target then being as it was.
  bool Commit();

 private:
  bool OpenUnnamed(bool& refused);
  bool OpenHidden();
  bool LinkHidden(const std::string& from);

  std::string target_;
  std::string folder_;  // ends with "/"
  std::string name_;    // the target's name, cut to a length a hidden name can carry
  std::string hidden_;  // the hidden file's path, while there is one
  int fd_ = -1;
};

}  // namespace Platform
