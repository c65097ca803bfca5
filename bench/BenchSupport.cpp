/*
 * Times work on the steady clock, takes medians, runs shell commands and ties a temporary GnuPG
 * home to an object's lifetime.
 */
#include "bench/BenchSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace Bench {

std::vector<double> TimeRuns(int runs, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return seconds;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // An even count averages the middle two: 1, 2, 4, 9 give (2 + 4) / 2 = 3.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

ScratchGnupgHome::ScratchGnupgHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern, so path_ can be set only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a GnuPG home");
  path_ = pattern;
}

ScratchGnupgHome::~ScratchGnupgHome() {
  // The daemons work inside this directory, so they are stopped before it goes.
  Run("gpgconf --homedir '" + path_ + "' --kill all >/dev/null 2>&1");
  std::error_code ignored;
  // The error_code overload reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace Bench
