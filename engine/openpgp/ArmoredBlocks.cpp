#include "engine/openpgp/ArmoredBlocks.h"

#include <botan/base64.h>

#include <string_view>

#include "engine/openpgp/Crc24.h"
#include "engine/openpgp/Radix64.h"

namespace TarnwickEngine::OpenPgp {
namespace {

using Buffer = Botan::secure_vector<std::uint8_t>;

constexpr std::string_view kBegin = "-----BEGIN PGP ";
constexpr std::string_view kEnd = "-----END PGP ";
constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBlanks = " \t\r";
constexpr std::size_t kCrcLineLength = 5;  // '=' and four characters
constexpr std::size_t kMostPadding = 2;

// The lines of the text, blanks (and a CR) at either end taken off.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', at_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(at_, stop - at_);
    at_ = stop + 1;
    const std::size_t first = line.find_first_not_of(kBlanks);
    line = first == std::string_view::npos ? std::string_view() : line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The title between the start and the closing dashes ("PUBLIC KEY BLOCK"),
// empty when the line is not such a line.
std::string_view Title(std::string_view line, std::string_view start) {
  if (line.size() <= start.size() + kDashes.size() || !line.starts_with(start) || !line.ends_with(kDashes)) return {};
  return line.substr(start.size(), line.size() - start.size() - kDashes.size());
}

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Characters of the alphabet, padding and blanks only.
bool IsBase64Line(std::string_view line) {
  for (const char c : line) {
    if (!InAlphabet(c) && c != '=' && c != ' ' && c != '\t') return false;
  }
  return true;
}

// The checksum line: '=' and the CRC's four characters.
std::optional<std::uint32_t> CrcOf(std::string_view line) {
  if (line.size() != kCrcLineLength || line[0] != '=') return std::nullopt;
  const auto octets = Radix64Decode(line.substr(1));
  if (!octets || octets->size() != 3) return std::nullopt;
  return (std::uint32_t{(*octets)[0]} << 16) | (std::uint32_t{(*octets)[1]} << 8) | (*octets)[2];
}

// Whole quanta, '=' only as the last one or two characters.
bool WellPadded(const Botan::secure_vector<char>& encoded) {
  std::size_t padding = 0;
  while (padding < encoded.size() && encoded[encoded.size() - 1 - padding] == '=') ++padding;
  if (padding > kMostPadding || encoded.size() % 4 != 0) return false;
  for (std::size_t i = 0; i + padding < encoded.size(); ++i) {
    if (encoded[i] == '=') return false;
  }
  return true;
}

bool Finish(const Botan::secure_vector<char>& encoded, const std::optional<std::uint32_t>& crc, Buffer& out) {
  if (!WellPadded(encoded)) return false;
  const Buffer decoded = Botan::base64_decode(encoded.data(), encoded.size(), false);
  if (crc && (UpdateCrc24(kCrc24Init, decoded.data(), decoded.size()) & 0xFFFFFF) != *crc) return false;
  out.insert(out.end(), decoded.begin(), decoded.end());
  return true;
}

// The rest of a block after its BEGIN line, up to and including its END line.
bool DecodeBlock(Lines& lines, std::string_view title, Buffer& out) {
  Botan::secure_vector<char> encoded;
  std::optional<std::uint32_t> crc;
  bool inBody = false;
  std::string_view line;
  while (lines.Next(line)) {
    if (line.starts_with(kDashes)) return Title(line, kEnd) == title && Finish(encoded, crc, out);
    if (line.empty()) {
      inBody = true;  // the end of the headers; blank lines in the base64 are passed over
      continue;
    }
    if (!inBody && !IsBase64Line(line)) continue;  // a header line
    inBody = true;
    if (crc) return false;  // only the END line after the checksum
    if (line[0] == '=' && line.size() == kCrcLineLength) {
      crc = CrcOf(line);
      if (!crc) return false;
      continue;
    }
    if (!IsBase64Line(line)) return false;
    for (const char c : line) {
      if (c != ' ' && c != '\t') encoded.push_back(c);
    }
  }
  return false;
}

}  // namespace

std::optional<Buffer> DecodeArmoredBlocks(std::string_view text) {
  Buffer out;
  bool found = false;
  Lines lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const std::string_view title = Title(line, kBegin);
    if (title.empty()) continue;
    if (!DecodeBlock(lines, title, out)) return std::nullopt;
    found = true;
  }
  if (!found) return std::nullopt;
  return out;
}

}  // namespace TarnwickEngine::OpenPgp
