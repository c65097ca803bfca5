/*
 * Redirects the descriptor itself, not the stdio stream, so direct writes to it are caught too;
 * both ways of ending a capture go through Restore.
 */
#include "tests/support/engine/StderrCapture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  const std::string folder = std::filesystem::temp_directory_path().string();
  captured_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Not every file system supports O_TMPFILE; the fallback file loses its name at once.
  if (captured_ < 0) {
    std::string pattern = folder + "/tarnwick-stderr-XXXXXX";
    captured_ = ::mkstemp(pattern.data());
    if (captured_ >= 0) ::unlink(pattern.c_str());
  }
  saved_ = ::dup(2);
  if (captured_ < 0 || saved_ < 0 || ::dup2(captured_, 2) < 0) {
    ADD_FAILURE() << "cannot capture the standard error";
    Restore();
  }
}

StderrCapture::~StderrCapture() { Restore(); }

void StderrCapture::Restore() {
  std::fflush(stderr);
  // The -1 marks make a second Restore skip both blocks.
  if (saved_ >= 0) {
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  // Descriptor 2 shared this file's offset, so it must be rewound before reading.
  if (captured_ >= 0) {
    char buffer[4096];
    ::lseek(captured_, 0, SEEK_SET);
    for (ssize_t got = 0; (got = ::read(captured_, buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<std::size_t>(got));
    ::close(captured_);
    captured_ = -1;
  }
}

std::string StderrCapture::Text() {
  Restore();
  return text_;
}
