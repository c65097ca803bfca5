// Texts longer than the SDK's counts take, and counts that do not fit the
// buffers they describe: refused before the SDK sees a length, never cut down.
// This program is built as C++23 for std::string::resize_and_overwrite: it
// gives a text of 4 GiB whose bytes were never written, so it costs address
// space only, as long as the call under test refuses it before reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "component/Counts.h"
#include "component/Tarnwick.h"
#include "platform/DynamicLibrary.h"
#include "tests/fakes/FakeSdkAccess.h"

namespace {

using FakeSdk::CallsNamed;

// The first size whose low 32 bits are all zero: cut to 32 bits, k4GiB becomes 0 and k4GiB + 10
// becomes 10, a small count that looks ordinary. That is why the long texts below are 10 bytes
// over 4 GiB.
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
// Held in 64 bits, so the cases can go one past it, to 2147483648, without overflowing.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

TEST(FitCount, TakesOnlyCountsTheTargetHolds) {
  struct Case {
    const char* name;
    std::uint64_t size;
    bool fitsSigned;
    bool fitsUnsigned;
  };
  const Case cases[] = {
      {"empty", 0, true, true},
      {"largest signed 32-bit", static_cast<std::uint64_t>(kInt32Max), true, true},
      {"one past it", static_cast<std::uint64_t>(kInt32Max) + 1, false, true},
      {"largest unsigned 32-bit", k4GiB - 1, false, true},
      {"4 GiB", k4GiB, false, false},
      {"4 GiB and 10 bytes", k4GiB + 10, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Needs a 64-bit size_t: in a 32-bit one the 4 GiB case would turn into 0, which fits, and the
    // checks below would fail.
    const auto size = static_cast<std::size_t>(test.size);
    const std::optional<std::int32_t> asSigned = Tarnwick::FitCount<std::int32_t>(size);
    const std::optional<std::uint32_t> asUnsigned = Tarnwick::FitCount<std::uint32_t>(size);
    ASSERT_EQ(asSigned.has_value(), test.fitsSigned);
    ASSERT_EQ(asUnsigned.has_value(), test.fitsUnsigned);
    // value_or(0) lets one line check both outcomes. For 2147483648 the signed count is refused
    // and reads as 0, while the unsigned one must come back as 2147483648.
    EXPECT_EQ(asSigned.value_or(0), test.fitsSigned ? static_cast<std::int64_t>(test.size) : 0);
    EXPECT_EQ(asUnsigned.value_or(0), test.fitsUnsigned ? test.size : 0);
  }
  // A signed count handed in as the SDK's unsigned one.
  EXPECT_EQ(Tarnwick::FitCount<std::uint32_t>(std::int32_t{-1}), std::nullopt);
  // A plain cast would make 4294967295 of the -1 above and 2147483648 of this minimum, both of
  // which an unsigned count holds. The refusal therefore has to look at the sign of the source
  // value.
  EXPECT_EQ(Tarnwick::FitCount<std::uint32_t>(std::numeric_limits<std::int32_t>::min()), std::nullopt);
  EXPECT_EQ(Tarnwick::FitCount<std::uint32_t>(std::int32_t{7}), 7u);
  // The same width is not enough either: 0x80000000 is 2147483648, one more than the signed type
  // holds.
  EXPECT_EQ(Tarnwick::FitCount<std::int32_t>(std::uint32_t{0x80000000}), std::nullopt);
}

// Runs the component against the recording double. The fixture takes its own handle to the library
// in the scenario folder, and sdk_ is the view through which the tests read and clear the calls
// the component made.
class LongTexts : public testing::Test {
 protected:
  void SetUp() override {
    Tarnwick::ComponentStartup();
    library_ = Platform::LoadLibrary(TARNWICK_SCENARIO_DIR "PGP_SDK.DLL");
    sdk_ = FakeSdk::ControlOf(library_);
    // A fatal failure in SetUp keeps the test body from running, so the tests use sdk_ without
    // checking it again.
    ASSERT_NE(sdk_, nullptr);
  }
  void TearDown() override {
    // The component shuts down while this handle still holds the library, and sdk_ must not be
    // used once the handle is given back.
    Tarnwick::ComponentShutdown();
    Platform::UnloadLibrary(library_);
  }

  // A text of size bytes whose contents were never written.
  static std::string Unwritten(std::uint64_t size) {
    std::string text;
    // A plain resize would write a zero to each byte and so really use the memory. The callback
    // only returns the length to keep and leaves the buffer alone.
    text.resize_and_overwrite(static_cast<std::size_t>(size), [](char*, std::size_t n) { return n; });
    return text;
  }

  Platform::LibraryHandle library_ = nullptr;
  const FakeSdk::Control* sdk_ = nullptr;
};

// Calls call with a list of before and then huge, moved there and back
// (a list made from braces would copy it).
bool WithList(std::string& huge, std::vector<std::string> before,
              const std::function<bool(const std::vector<std::string>&)>& call) {
  // While call runs, the text is in the list and huge no longer holds it, so call must read the
  // list and not huge.
  before.push_back(std::move(huge));
  const bool result = call(before);
  // The long text was pushed last and call sees the list as const, so back() is still that text.
  // The move back is reached only when call returns normally.
  huge = std::move(before.back());
  return result;
}

// Every text a call hands on, one at a time too long: the call is false and
// the SDK is not called at all, so nothing is encoded from a cut-down text.
TEST_F(LongTexts, AreRefusedBeforeTheSdkSeesThem) {
  // Declared outside the try block because the cases below keep references to both texts.
  std::string over4GiB;
  std::string over2GiB;
  try {
    over4GiB = Unwritten(k4GiB + 10);
    // Between 2 and 4 GiB the unsigned SDK count would hold a text; the
    // buffer calls' signed one does not.
    over2GiB = Unwritten(static_cast<std::uint64_t>(kInt32Max) + 1);
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no 6 GiB of address space to be had";
  }
  Tarnwick::TSigners signers(1);
  using Call = std::function<bool(std::string & huge, std::string & output)>;
  // huge is a reference to one of the two shared texts, so a call that changed its text would
  // spoil the cases after it.
  struct Case {
    const char* name;
    std::string& huge;
    Call call;
  };
  // Each case makes one argument too long and keeps the others short, so a refusal can only come
  // from the long one. Cases that need a list go through WithList.
  const Case cases[] = {
      {"encoded text", over4GiB,
       [&](std::string& huge, std::string& out) {
         return Tarnwick::EncodeData({"key"}, huge, false, out, false, {}, {}, true, false);
       }},
      {"encoded text over 2 GiB to a file", over2GiB,
       [&](std::string& huge, std::string& out) {
         // Sending the output to a file does not lift the limit on the input: 2147483648 bytes are
         // still one more than the signed count holds.
         return Tarnwick::EncodeData({"key"}, huge, false, out, true, {}, {}, true, false);
       }},
      {"encoded file's name", over4GiB,
       [&](std::string& huge, std::string& out) {
         // The true after the text says that it names a file, so here the name is too long and not
         // the data.
         return Tarnwick::EncodeData({"key"}, huge, true, out, false, {}, {}, true, false);
       }},
      {"encryption key", over4GiB,
       [&](std::string& huge, std::string& out) {
         // The keys become "key" followed by the long one, so checking the first key alone would
         // not refuse this call.
         return WithList(huge, {"key"}, [&](const std::vector<std::string>& keys) {
           return Tarnwick::EncodeData(keys, "data", false, out, false, {}, {}, true, false);
         });
       }},
      {"output file's name", over4GiB,
       [&](std::string& huge, std::string&) {
         // With file output the output argument carries a name into the call, so it has to be
         // checked like any input.
         return Tarnwick::EncodeData({"key"}, "data", false, huge, true, {}, {}, true, false);
       }},
      {"signer", over4GiB,
       [&](std::string& huge, std::string& out) {
         return WithList(huge, {}, [&](const std::vector<std::string>& signer) {
           return Tarnwick::EncodeData({}, "data", false, out, false, signer, {"479"}, true, true);
         });
       }},
      {"signer's passphrase", over4GiB,
       [&](std::string& huge, std::string& out) {
         return WithList(huge, {}, [&](const std::vector<std::string>& passphrase) {
           return Tarnwick::EncodeData({}, "data", false, out, false, {"pair"}, passphrase, true, true);
         });
       }},
      {"decoded message", over4GiB,
       [&](std::string& huge, std::string& out) {
         return Tarnwick::DecodeData({"key"}, "479", huge, false, out, false, signers, false);
       }},
      {"decoding key", over4GiB,
       [&](std::string& huge, std::string& out) {
         return WithList(huge, {}, [&](const std::vector<std::string>& keys) {
           return Tarnwick::DecodeData(keys, "479", "message", false, out, false, signers, false);
         });
       }},
      {"detached signature", over4GiB,
       [&](std::string& huge, std::string&) {
         // In a detached check the output argument brings the signature in, which is why the long
         // text stands in its place.
         return Tarnwick::DecodeData({"key"}, "", "data", false, huge, false, signers, true);
       }},
      {"signed data", over2GiB,
       [&](std::string& huge, std::string&) {
         return Tarnwick::VerifyDetached({"key"}, huge, false, "signature", false, signers);
       }},
      {"key text for its information", over4GiB,
       [&](std::string& huge, std::string&) {
         Tarnwick::TPGPKeyInfoRec info;
         return Tarnwick::GetKeyInfo(huge, info);
       }},
      {"key pair given a new user ID", over4GiB,
       [&](std::string& huge, std::string&) { return Tarnwick::ChangeUserID(huge, "479", "new"); }},
      {"user ID of a new key pair", over4GiB,
       [&](std::string& huge, std::string& out) { return Tarnwick::GenerateKeyPair(0, huge, "479", out, 1024, 1024); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::size_t size = test.huge.size();
    // Drops what startup and the case before recorded, so the check for no calls speaks of this
    // case alone.
    sdk_->ClearCalls();
    std::string output;
    EXPECT_FALSE(test.call(test.huge, output));
    // The message is built only when the check fails, so front() is never asked of an empty list.
    EXPECT_TRUE(sdk_->Calls().empty()) << sdk_->Calls().front().name;
    // Only the size is compared, since reading the contents would touch memory that was never
    // written. The check is fatal because later cases use the same text.
    ASSERT_EQ(test.huge.size(), size) << "the long text was changed";
  }
}

// Counts handed to the buffer workers that do not describe their buffers.
TEST_F(LongTexts, CountsThatDoNotFitTheirBuffersAreRefused) {
  const std::string data = "data";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::string keyText = "key";
  const std::vector<const std::uint8_t*> keys{reinterpret_cast<const std::uint8_t*>(keyText.data())};
  // The true length of "key". With the 4 bytes of "data" it gives the largest honest length in
  // this test, which the last check relies on.
  const std::vector<std::uint32_t> keyLengths{3};
  Tarnwick::TSigners signers;

  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  // Each case gives one wrong count, negative or larger than its block, beside pointers and
  // lengths that are right.
  const Case cases[] = {
      {"negative length to encode",
       [&] {
         Tarnwick::TBlock out;
         std::int32_t outLength = 0;
         return Tarnwick::EncodeBuffers(keys, keyLengths, bytes, -1, false, out, outLength, false, {}, {}, {}, {}, true,
                                        false);
       }},
      {"negative length to decode",
       [&] {
         Tarnwick::TBlock out;
         std::int32_t outLength = 0;
         return Tarnwick::DecodeBuffers(keys, keyLengths, "479", bytes, -5, false, out, outLength, false, signers,
                                        false);
       }},
      {"output name longer than its block",
       [&] {
         Tarnwick::TBlock out = std::string("/tmp/x");
         // The length goes in as the size of the name in the block: "/tmp/x" has 6 bytes, so 1000
         // would read 994 bytes past them.
         std::int32_t outLength = 1000;
         return Tarnwick::EncodeBuffers(keys, keyLengths, bytes, 4, false, out, outLength, true, {}, {}, {}, {}, true,
                                        false);
       }},
      {"signature longer than its block",
       [&] {
         Tarnwick::TBlock signature = std::string("sig");
         // 1073741824 fits a signed 32-bit count, so a range check alone lets it through. Only a
         // comparison with the 3 bytes in the block refuses it.
         std::int32_t signatureLength = 1 << 30;
         return Tarnwick::DecodeBuffers(keys, keyLengths, "", bytes, 4, false, signature, signatureLength, false,
                                        signers, true);
       }},
      {"negative signature length",
       [&] {
         Tarnwick::TBlock signature = std::string("sig");
         // The opposite trap: -1 is not larger than 3, so a signed comparison with the block's
         // size would accept it.
         std::int32_t signatureLength = -1;
         return Tarnwick::DecodeBuffers(keys, keyLengths, "", bytes, 4, false, signature, signatureLength, false,
                                        signers, true);
       }},
      {"negative key length",
       [&] {
         Tarnwick::TPGPKeyInfoRec info;
         return Tarnwick::GetKeyInfoFromBuffer(bytes, -1, info);
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    sdk_->ClearCalls();
    EXPECT_FALSE(test.call());
    // Unlike the test above, this one does not demand that no SDK call is made. It rules out
    // encoding, decoding and naming a file, and then limits the lengths of the buffers that were
    // passed.
    EXPECT_TRUE(CallsNamed(*sdk_, "PGPEncode").empty());
    EXPECT_TRUE(CallsNamed(*sdk_, "PGPDecode").empty());
    EXPECT_TRUE(CallsNamed(*sdk_, "PGPNewFileSpecFromFullPath").empty());
    for (const FakeSdk::Call& call : CallsNamed(*sdk_, "PGPOInputBuffer")) {
      EXPECT_LE(call.args.at(2), 4u) << "a length beyond the test's buffers reached the SDK";
    }
  }
}

}  // namespace
