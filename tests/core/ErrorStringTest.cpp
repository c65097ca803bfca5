// PGPGetErrorString: every code's text, cut to the buffer, never past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/ErrorText.h"
#include "tests/support/engine/EngineTest.h"

namespace {

using SdkAbi::SdkError;
using TarnwickEngine::kPGPError_BadParams;

// Compares the text that PGPGetErrorString writes with the engine's own table, then repeats the
// call with buffers of every relevant size. Each buffer is filled with a known guard byte before
// the call, so a write outside the permitted part, or any write by a refused call, can be seen
// afterwards. FullText supplies the uncut text that the cutting test measures against.
constexpr char kGuard = '\x5A';
constexpr std::size_t kGuardBytes = 16;

// A buffer of `size` bytes for the call, followed by guard bytes it must not touch.
class GuardedBuffer {
 public:
  // The usable part is filled with the guard byte too, which is what Untouched() relies on. A size
  // of 64 gives 80 bytes in all.
  explicit GuardedBuffer(std::uint32_t size) : size_(size), bytes_(size + kGuardBytes, kGuard) {}
  std::uint32_t Size() const { return size_; }
  char* Data() { return bytes_.data(); }
  // The search for the terminator stops at size_, so a text without one comes back size_
  // characters long and does not run on into the guard bytes.
  std::string Text() const { return std::string(bytes_.data(), ::strnlen(bytes_.data(), size_)); }
  bool GuardIntact() const {
    return std::all_of(bytes_.begin() + size_, bytes_.end(), [](char c) { return c == kGuard; });
  }
  bool Untouched() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == kGuard; });
  }

 private:
  std::uint32_t size_;
  std::vector<char> bytes_;
};

// The result is uncut only while the text and its terminator fit in the 1027 bytes offered here.
std::string FullText(const SdkLibrary& sdk, SdkError code) {
  GuardedBuffer buffer(1027);
  EXPECT_EQ(sdk.PGPGetErrorString(code, buffer.Size(), buffer.Data()), 0) << code;
  return buffer.Text();
}

class ErrorStringTest : public EngineTest {};
ENGINE_TEST_ON_BOTH_LIBRARIES(ErrorStringTest);

TEST_P(ErrorStringTest, EveryEngineCodeHasItsText) {
  for (const auto& entry : TarnwickEngine::ErrorTable()) {
    EXPECT_FALSE(std::string(entry.text).empty()) << entry.code;
    EXPECT_EQ(FullText(sdk(), entry.code), entry.text) << entry.code;
  }
}

// -11000 and both ends of the range that have no text of their own still get one.
TEST_P(ErrorStringTest, CodesOfTheRangeWithoutTextNameTheirNumber) {
  for (SdkError code : {-11000, -10500, -10501}) {
    ASSERT_EQ(TarnwickEngine::ErrorText(code), nullptr) << code;
    const std::string text = FullText(sdk(), code);
    EXPECT_NE(text.find(std::to_string(code)), std::string::npos) << text;
  }
}

// Every size from 1 up to past the text: the text's start, NUL-terminated,
// and nothing written beyond the size given.
TEST_P(ErrorStringTest, TextIsCutToTheBufferAndNeverWrittenPastIt) {
  for (SdkError code : {kPGPError_BadParams, TarnwickEngine::kPGPError_BufferTooSmall, -11000}) {
    const std::string full = FullText(sdk(), code);
    // For a text of 10 characters this tries sizes 1 to 12: size 1 has room for the terminator
    // alone, 11 is the first that holds everything, and 12 leaves a byte over.
    for (std::uint32_t size = 1; size <= full.size() + 2; ++size) {
      GuardedBuffer buffer(size);
      ASSERT_EQ(sdk().PGPGetErrorString(code, size, buffer.Data()), 0) << code << " size " << size;
      // One byte is reserved for the terminator: with 10 characters and size 4, kept is 3 and the
      // NUL belongs at index 3.
      const std::size_t kept = std::min<std::size_t>(full.size(), size - 1);
      EXPECT_EQ(buffer.Data()[kept], '\0') << code << " size " << size;
      EXPECT_EQ(buffer.Text(), full.substr(0, kept)) << code << " size " << size;
      EXPECT_TRUE(buffer.GuardIntact()) << code << " size " << size;
    }
  }
}

TEST_P(ErrorStringTest, RefusedCallsLeaveTheBufferAlone) {
  const struct {
    SdkError code;
    std::uint32_t size;
    bool nullBuffer;
  } kCases[] = {
      {-11501, 64, false}, {-10499, 64, false}, {0, 64, false}, {5, 64, false}, {-20000, 64, false},
      {kPGPError_BadParams, 0, false}, {kPGPError_BadParams, 64, true},
  };
  for (const auto& c : kCases) {
    // The real buffer has 64 bytes even when the call is told 0, so a write made in spite of that
    // size lands in owned memory and is noticed.
    GuardedBuffer buffer(64);
    EXPECT_EQ(sdk().PGPGetErrorString(c.code, c.size, c.nullBuffer ? nullptr : buffer.Data()), kPGPError_BadParams)
        << c.code << " size " << c.size;
    EXPECT_TRUE(buffer.Untouched()) << c.code;
  }
}

}  // namespace
