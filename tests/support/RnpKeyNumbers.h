// Reading a key's facts straight from RNP in tests, independently of the
// engine's own property code.
#pragma once

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <string>

namespace TestRnp {

// The text RNP handed out, or "" when the call failed; the buffer is freed.
inline std::string TakeString(rnp_result_t result, char* text) {
  std::string value = result == RNP_SUCCESS && text != nullptr ? text : "";
  rnp_buffer_destroy(text);
  return value;
}

// The size of one of the key's public numbers ("p", "n"), read from RNP's
// JSON description; 0 when it is not there.
inline std::uint32_t PublicNumberBits(rnp_key_handle_t key, const std::string& name) {
  char* text = nullptr;
  const rnp_result_t result = rnp_key_to_json(key, RNP_JSON_PUBLIC_MPIS, &text);
  const std::string json = TakeString(result, text);
  const std::string marker = "\"" + name + "\":\"";
  const std::size_t at = json.find(marker);
  if (at == std::string::npos) return 0;
  const std::size_t begin = json.find_first_not_of('0', at + marker.size());
  const std::size_t end = json.find('"', at + marker.size());
  if (begin == std::string::npos || end == std::string::npos || begin >= end) return 0;
  const int top = std::stoi(json.substr(begin, 1), nullptr, 16);
  return static_cast<std::uint32_t>(4 * (end - begin - 1) + (top >= 8 ? 4 : top >= 4 ? 3 : top >= 2 ? 2 : 1));
}

}  // namespace TestRnp
