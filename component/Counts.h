// Byte counts as the SDK's calls and the component's own buffer calls take
// them: 32 bits, unsigned or signed. A count that does not fit is refused,
// never cut down, so a long text is never passed on as a short one.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace Tarnwick {

// The count n as a To; none when To cannot hold it (negative, or too large).
template <class To, class From>
constexpr std::optional<To> FitCount(From n) noexcept {
  if (!std::in_range<To>(n)) return std::nullopt;
  return static_cast<To>(n);
}

}  // namespace Tarnwick
