// Byte counts as the SDK's calls and the component's own buffer calls take
// them: 32 bits, unsigned or signed. A count that does not fit is refused,
// never cut down, so a long text is never passed on as a short one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace Tarnwick {

// The count n as a To; none when To cannot hold it (negative, or too large).
template <class To, class From>
constexpr std::optional<To> FitCount(From n) noexcept {
  if (!std::in_range<To>(n)) return std::nullopt;
  return static_cast<To>(n);
}

// True when the SDK, which takes the text as a C string, gets all of it: a
// NUL would end it early, and a passphrase cut so would open what its first
// part opens.
constexpr bool PassesAsCString(std::string_view text) noexcept { return text.find('\0') == std::string_view::npos; }

}  // namespace Tarnwick
