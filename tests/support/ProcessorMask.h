// The calling thread's processors as a test found them, put back when the
// test is through (tests narrow them as taskset would).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Processors.h"

namespace TestSupport {

class ProcessorMaskRestored {
 public:
  ProcessorMaskRestored() : saved_(Platform::AllowedProcessors()) {}
  ~ProcessorMaskRestored() { Platform::AllowOnlyProcessors(saved_); }
  ProcessorMaskRestored(const ProcessorMaskRestored&) = delete;
  ProcessorMaskRestored& operator=(const ProcessorMaskRestored&) = delete;

  // The processors as they were, ascending.
  const std::vector<std::size_t>& Saved() const { return saved_; }

 private:
  std::vector<std::size_t> saved_;
};

}  // namespace TestSupport
