#include "engine/messages/ArmorReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace TarnwickEngine::Decryption {
namespace {

constexpr std::size_t kInputSize = std::size_t{64} << 10;
// Lines are kept up to this length: enough for every marker line and for
// telling a base64 line from a header.
constexpr std::size_t kMaxLine = 4096;
constexpr std::string_view kBeginLine = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kEndLine = "-----END PGP MESSAGE-----";
constexpr std::string_view kAnyBegin = "-----BEGIN PGP ";

constexpr std::array<std::int8_t, 256> MakeSextets() {
  std::array<std::int8_t, 256> table{};
  for (auto& value : table) value = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr std::array<std::int8_t, 256> kSextets = MakeSextets();

int Sextet(char c) { return kSextets[static_cast<unsigned char>(c)]; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

ArmorReader::ArmorReader(ReadFunction read)
    : read_(std::move(read)), crc_(Botan::HashFunction::create_or_throw("CRC24")), input_(kInputSize) {}

ArmorReader::~ArmorReader() = default;

std::size_t ArmorReader::Read(std::uint8_t* out, std::size_t length) {
  std::size_t given = 0;
  while (given < length) {
    if (decodedAt_ < decoded_.size()) {
      const std::size_t part = std::min(length - given, decoded_.size() - decodedAt_);
      std::memcpy(out + given, decoded_.data() + decodedAt_, part);
      decodedAt_ += part;
      given += part;
      continue;
    }
    decoded_.clear();
    decodedAt_ = 0;
    if (state_ == State::Trailer || state_ == State::Failed || !Fill()) break;
  }
  return given;
}

bool ArmorReader::Fill() {
  if (inputEnded_ || state_ == State::Failed) return false;
  const std::size_t had = decoded_.size();
  const std::size_t got = read_(input_.data(), input_.size());
  if (got == 0) {
    inputEnded_ = true;
    Finish();
  }
  decoded_.reserve(had + got / 4 * 3 + 3);
  for (std::size_t i = 0; i < got && state_ != State::Failed;) {
    // Base64 lines take most of the armor: they are decoded here, and only
    // what ends them goes through Step.
    while (state_ == State::Body && i < got) {
      // Whole quanta at once while the line lasts.
      while (count_ == 0 && i + 4 <= got) {
        const int a = kSextets[input_[i]];
        const int b = kSextets[input_[i + 1]];
        const int c = kSextets[input_[i + 2]];
        const int d = kSextets[input_[i + 3]];
        if ((a | b | c | d) < 0) break;
        const std::uint32_t quantum = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                                      (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
        const std::uint8_t octets[3] = {static_cast<std::uint8_t>(quantum >> 16), static_cast<std::uint8_t>(quantum >> 8),
                                        static_cast<std::uint8_t>(quantum)};
        decoded_.insert(decoded_.end(), octets, octets + 3);
        lineStart_ = false;
        i += 4;
      }
      if (i >= got) break;
      const std::uint8_t c = input_[i];
      if (const int value = kSextets[c]; value >= 0) {
        Decode(static_cast<std::uint8_t>(value));
        lineStart_ = false;
      } else if (c == '\n') {
        lineStart_ = true;
      } else if (!IsBlank(static_cast<char>(c))) {
        break;
      }
      ++i;
    }
    if (i < got) Step(static_cast<char>(input_[i++]));
  }
  crc_->update(decoded_.data() + had, decoded_.size() - had);
  if (state_ == State::Trailer && checksum_.size() == 4) {
    // The checksum is compared once, when the end line has been read.
    std::uint32_t stored = 0;
    for (char c : checksum_) stored = (stored << 6) | static_cast<std::uint32_t>(Sextet(c));
    const Botan::secure_vector<std::uint8_t> crc = crc_->final();
    const std::uint32_t computed = (std::uint32_t{crc[0]} << 16) | (std::uint32_t{crc[1]} << 8) | crc[2];
    checksum_.clear();
    if (stored != computed) Fail();
  }
  return state_ != State::Failed;
}

void ArmorReader::Finish() {
  switch (state_) {
    case State::EndLine:
    case State::Trailer:
      EndOfLine();
      break;
    case State::Failed:
      break;
    default:
      Fail();  // no end line
  }
}

void ArmorReader::Step(char c) {
  if (c == '\n') {
    EndOfLine();
    line_.clear();
    lineStart_ = true;
    return;
  }
  switch (state_) {
    case State::Preamble:
    case State::Headers:
    case State::EndLine:
    case State::Trailer:
      if (line_.size() < kMaxLine) line_ += c;
      return;
    case State::Body:
      if (IsBlank(c)) return;
      if (lineStart_ && (c == '-' || c == '=')) {
        state_ = c == '-' ? State::EndLine : State::Checksum;
        if (c == '-') line_ = "-";
      } else if (c == '=') {
        state_ = State::Padding;
        padding_ = 1;
      } else if (const int value = Sextet(c); value >= 0) {
        Decode(static_cast<std::uint8_t>(value));
      } else {
        Fail();
      }
      lineStart_ = false;
      return;
    case State::Padding:
      if (IsBlank(c)) return;
      if (lineStart_ && (c == '-' || c == '=')) {
        state_ = c == '-' ? State::EndLine : State::Checksum;
        if (c == '-') line_ = "-";
      } else if (c == '=' && padding_ < 2) {
        ++padding_;
      } else {
        Fail();
      }
      lineStart_ = false;
      return;
    case State::Checksum:
      if (IsBlank(c)) return;
      if (lineStart_ && c == '-' && checksum_.size() == 4) {
        state_ = State::EndLine;
        line_ = "-";
      } else if (!lineStart_ && checksum_.size() < 4 && Sextet(c) >= 0) {
        checksum_ += c;
      } else {
        Fail();
      }
      lineStart_ = false;
      return;
    case State::Failed:
      return;
  }
}

void ArmorReader::EndOfLine() {
  const std::string_view line = TrimmedRight(line_);
  switch (state_) {
    case State::Preamble:
      if (line == kBeginLine) state_ = State::Headers;
      return;
    case State::Headers: {
      // A blank line ends the headers; so does the first base64 line when
      // the blank line is missing.
      const bool base64 = line_.size() < kMaxLine && std::all_of(line.begin(), line.end(), [](char c) {
                            return Sextet(c) >= 0 || c == '=';
                          });
      if (!line.empty() && !base64) return;
      state_ = State::Body;
      lineStart_ = true;
      const std::string text(line);
      for (char c : text) Step(c);
      return;
    }
    case State::Checksum:
      if (checksum_.size() != 4) Fail();
      return;
    case State::EndLine:
      if (line != kEndLine) {
        Fail();
        return;
      }
      Flush();
      if (state_ != State::Failed) state_ = State::Trailer;
      return;
    case State::Trailer:
      if (line.substr(0, kAnyBegin.size()) == kAnyBegin) Fail();
      return;
    default:
      return;
  }
}

void ArmorReader::Decode(std::uint8_t value) {
  bits_ = (bits_ << 6) | value;
  if (++count_ < 4) return;
  decoded_.push_back(static_cast<std::uint8_t>(bits_ >> 16));
  decoded_.push_back(static_cast<std::uint8_t>(bits_ >> 8));
  decoded_.push_back(static_cast<std::uint8_t>(bits_));
  bits_ = 0;
  count_ = 0;
}

void ArmorReader::Flush() {
  // The last quantum: two sextets give one octet, three give two.
  if (count_ == 1 || (padding_ > 0 && count_ + padding_ != 4)) {
    Fail();
    return;
  }
  if (count_ >= 2) decoded_.push_back(static_cast<std::uint8_t>(bits_ >> (count_ == 2 ? 4 : 10)));
  if (count_ == 3) decoded_.push_back(static_cast<std::uint8_t>(bits_ >> 2));
  bits_ = 0;
  count_ = 0;
}

bool ArmorReader::ReadToEnd() {
  std::array<std::uint8_t, 4096> sink{};
  while (Read(sink.data(), sink.size()) > 0) {
  }
  while (state_ == State::Trailer && Fill()) {
  }
  return state_ == State::Trailer && inputEnded_;
}

}  // namespace TarnwickEngine::Decryption
