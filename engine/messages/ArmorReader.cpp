/*
 * Decodes armor as a state machine driven by the caller's reads. Read hands out decoded bytes and
 * calls Fill when none are left; Fill takes a block of input, decodes runs of base64 directly and
 * passes other characters to Step, which calls EndOfLine at each newline. Those two move the state
 * forward, and any breach of the format ends in Failed. Bytes can be handed out before the
 * checksum and the end line have been seen, so the verdict on the whole comes from ReadToEnd,
 * called last.
 */
#include "engine/messages/ArmorReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/openpgp/Crc24.h"

namespace TarnwickEngine::Decryption {
namespace {

constexpr std::size_t kInputSize = std::size_t{64} << 10;
// Lines are kept up to this length: enough for every marker line and for
// telling a base64 line from a header.
constexpr std::size_t kMaxLine = 4096;
constexpr std::string_view kBeginLine = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kEndLine = "-----END PGP MESSAGE-----";
constexpr std::string_view kAnyBegin = "-----BEGIN PGP ";

int Sextet(char c) { return OpenPgp::Radix64Value(static_cast<std::uint8_t>(c)); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Dropping '\r' here lets marker lines with CRLF endings match.
std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

ArmorReader::ArmorReader(ReadFunction read)
    : read_(std::move(read)), crc_(OpenPgp::kCrc24Init), input_(kInputSize) {}

ArmorReader::~ArmorReader() = default;

std::size_t ArmorReader::Read(std::uint8_t* out, std::size_t length) {
  std::size_t given = 0;
  while (given < length) {
    if (decodedAt_ < decodedEnd_) {
      const std::size_t part = std::min(length - given, decodedEnd_ - decodedAt_);
      std::memcpy(out + given, decoded_.data() + decodedAt_, part);
      decodedAt_ += part;
      given += part;
      continue;
    }
    decodedEnd_ = 0;
    decodedAt_ = 0;
    // Once the end line is read, the rest of the input is left for ReadToEnd. A Fill at the end of
    // the input can still return true, because Finish may have decoded the last bytes.
    if (state_ == State::Trailer || state_ == State::Failed || !Fill()) break;
  }
  return given;
}

bool ArmorReader::Fill() {
  if (inputEnded_ || state_ == State::Failed) return false;
  const std::size_t had = decodedEnd_;
  const std::size_t got = read_(input_.data(), input_.size());
  if (got == 0) {
    inputEnded_ = true;
    Finish();
  }
  for (std::size_t i = 0; i < got && state_ != State::Failed;) {
    // Base64 lines take most of the armor: they are decoded here, and only
    // what ends them goes through Step.
    while (state_ == State::Body && i < got) {
      const std::size_t run = Decode(input_.data() + i, got - i);
      // With base64 already on the line, a following '=' is padding and not the start of a
      // checksum line.
      if (run > 0) lineStart_ = false;
      i += run;
      if (i >= got) break;
      const std::uint8_t c = input_[i];
      if (c == '\n') {
        lineStart_ = true;
      } else if (!IsBlank(static_cast<char>(c))) {
        break;
      }
      ++i;
    }
    if (i < got) Step(static_cast<char>(input_[i++]));
  }
  // This has to follow the loop and Finish, since Flush may add the last bytes there, and has to
  // precede the comparison below.
  crc_ = OpenPgp::UpdateCrc24(crc_, decoded_.data() + had, decodedEnd_ - had);
  if (state_ == State::Trailer && checksum_.size() == 4) {
    // The checksum is compared once, when the end line has been read.
    std::uint32_t stored = 0;
    // Each character adds six bits, the first one highest: "AABB" has the values 0, 0, 1, 1 and
    // gives 65. Armor without a checksum line leaves checksum_ empty and skips the comparison.
    for (char c : checksum_) stored = (stored << 6) | static_cast<std::uint32_t>(Sextet(c));
    checksum_.clear();
    if (stored != crc_) Fail();
  }
  return state_ != State::Failed;
}

void ArmorReader::Finish() {
  switch (state_) {
    case State::EndLine:
    case State::Trailer:
      // The last line may lack its newline, so it is judged here as if one had come.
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
      // Characters beyond kMaxLine are dropped, which bounds the memory a long line takes.
      if (line_.size() < kMaxLine) line_ += c;
      return;
    case State::Body:
      if (IsBlank(c)) return;
      // Position decides the meaning of '=': in "QQ==" it pads, in "=AABB" on a new line it starts
      // the checksum. The '-' is stored because Body collects no text and EndOfLine compares the
      // entire line.
      if (lineStart_ && (c == '-' || c == '=')) {
        state_ = c == '-' ? State::EndLine : State::Checksum;
        if (c == '-') line_ = "-";
      } else if (c == '=') {
        state_ = State::Padding;
        decoder_.Pad();
      } else if (Sextet(c) >= 0) {
        Decode(reinterpret_cast<const std::uint8_t*>(&c), 1);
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
      } else if (c == '=' && decoder_.Pad()) {
      } else {
        Fail();
      }
      lineStart_ = false;
      return;
    case State::Checksum:
      if (IsBlank(c)) return;
      // The end line may begin only after exactly four checksum characters, and those must share
      // the line of their '='.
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
      // A copy, because `line` is a view of line_, which Step can change.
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
      // Flush comes before Trailer so that the final bytes are in decoded_ when Fill updates the
      // CRC; if it fails, Failed must stay.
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

std::size_t ArmorReader::Decode(const std::uint8_t* text, std::size_t length) {
  const std::size_t room = OpenPgp::Radix64Decoder::MaxDecoded(length);
  // The decoder writes straight into decoded_, so room for the longest possible result is made
  // first. The vector is not shrunk, and later fills reuse it.
  if (decoded_.size() - decodedEnd_ < room) decoded_.resize(decodedEnd_ + room);
  std::size_t written = 0;
  const std::size_t used = decoder_.Decode(text, length, decoded_.data() + decodedEnd_, &written);
  decodedEnd_ += written;
  return used;
}

void ArmorReader::Flush() {
  // The last quantum: two sextets give one octet, three give two.
  std::uint8_t last[2] = {};
  std::size_t written = 0;
  if (!decoder_.Finish(last, &written)) {
    Fail();
    return;
  }
  if (written == 0) return;
  if (decoded_.size() - decodedEnd_ < written) decoded_.resize(decodedEnd_ + written);
  std::memcpy(decoded_.data() + decodedEnd_, last, written);
  decodedEnd_ += written;
}

bool ArmorReader::ReadToEnd() {
  std::array<std::uint8_t, 4096> sink{};
  while (Read(sink.data(), sink.size()) > 0) {
  }
  // Read stops at the end line, so these fills run the remaining text through EndOfLine, which
  // looks for another block. Without them inputEnded_ could still be false for whole armor.
  while (state_ == State::Trailer && Fill()) {
  }
  return state_ == State::Trailer && inputEnded_;
}

}  // namespace TarnwickEngine::Decryption
