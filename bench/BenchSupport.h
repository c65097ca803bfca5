// Small helpers the hand-run benchmarks share: timing, medians, a scratch
// GnuPG home, running a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Bench {

// Seconds one call of work takes, for each of runs calls.
std::vector<double> TimeRuns(int runs, const std::function<void()>& work);
double Median(std::vector<double> values);

// A fresh GnuPG home in the temporary directory, removed (agent stopped) at the end.
class ScratchGnupgHome {
 public:
  ScratchGnupgHome();
  ~ScratchGnupgHome();
  ScratchGnupgHome(const ScratchGnupgHome&) = delete;
  ScratchGnupgHome& operator=(const ScratchGnupgHome&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs a shell command line built from fixed text and paths of our own; true on exit 0.
bool Run(const std::string& command);

}  // namespace Bench
