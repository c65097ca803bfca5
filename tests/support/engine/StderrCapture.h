// What this process writes to its standard error (file descriptor 2) while
// an object of this lives: fd 2 points into an unnamed temporary file and
// is put back by Text() or the destructor. Tests run one case per process,
// so nothing else writes there meanwhile.
#pragma once

#include <string>

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture (once) and gives what was written.
  std::string Text();

 private:
  void Restore();

  int saved_ = -1;    // the original fd 2
  int captured_ = -1; // the temporary file
  std::string text_;
};
