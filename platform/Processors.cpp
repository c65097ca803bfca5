/*
 * Reads and sets the calling thread's affinity mask through CPU sets sized at run time. Both
 * queries fetch a fresh mask through CurrentMask, then count or list its bits, so a change of
 * affinity shows at the next call. The setter builds its own set, just large enough for the
 * highest number asked for.
 */
#include "platform/Processors.h"

#include <sched.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace Platform {
namespace {

// A dynamically sized CPU set, grown until the kernel's mask fits in it.
class CpuSet {
 public:
  explicit CpuSet(std::size_t processors)
      : processors_(processors), set_(CPU_ALLOC(processors)), bytes_(CPU_ALLOC_SIZE(processors)) {
    if (set_ != nullptr) CPU_ZERO_S(bytes_, set_.get());
  }
  bool Valid() const noexcept { return set_ != nullptr; }
  cpu_set_t* Get() const noexcept { return set_.get(); }
  std::size_t Bytes() const noexcept { return bytes_; }
  std::size_t Processors() const noexcept { return processors_; }

 private:
  struct Free {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
  };
  std::size_t processors_;
  // Owning through unique_ptr makes the set movable, which lets CurrentMask return it inside an
  // optional.
  std::unique_ptr<cpu_set_t, Free> set_;
  std::size_t bytes_;
};

// The calling thread's mask; none when the system does not say.
std::optional<CpuSet> CurrentMask() {
  // Doubles while the kernel finds the set too small: a mask of 4096 bits fits on the third pass,
  // after 1024 and 2048.
  for (std::size_t processors = 1024; processors <= (std::size_t{1} << 20); processors *= 2) {
    CpuSet set(processors);
    if (!set.Valid()) break;
    if (sched_getaffinity(0, set.Bytes(), set.Get()) == 0) return set;
    if (errno != EINVAL) break;  // EINVAL: the kernel's mask is larger than this set
  }
  return std::nullopt;
}

}  // namespace

std::size_t AllowedProcessorCount() {
  const std::optional<CpuSet> set = CurrentMask();
  if (!set) return 1;
  const int count = CPU_COUNT_S(set->Bytes(), set->Get());
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

std::vector<std::size_t> AllowedProcessors() {
  std::vector<std::size_t> processors;
  const std::optional<CpuSet> set = CurrentMask();
  if (!set) return processors;
  for (std::size_t cpu = 0; cpu < set->Processors(); ++cpu) {
    if (CPU_ISSET_S(cpu, set->Bytes(), set->Get())) processors.push_back(cpu);
  }
  return processors;
}

bool AllowOnlyProcessors(const std::vector<std::size_t>& processors) {
  std::size_t highest = 0;
  for (std::size_t cpu : processors) highest = cpu > highest ? cpu : highest;
  // Numbers start at 0, so a highest of 5 needs room for 6. An empty list is refused below, before
  // the system call.
  const CpuSet set(highest + 1);
  if (processors.empty() || !set.Valid()) return false;
  for (std::size_t cpu : processors) CPU_SET_S(cpu, set.Bytes(), set.Get());
  return sched_setaffinity(0, set.Bytes(), set.Get()) == 0;
}

}  // namespace Platform
