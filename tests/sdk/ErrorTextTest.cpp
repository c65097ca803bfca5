// GetSdkErrorText with an SDK that can describe codes: every row of its
// outcomes, and texts that fill the whole buffer.
#include <climits>
#include <optional>

#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {
namespace {

struct ErrorTextCase : NamedCase {
  SdkError code;
  std::optional<std::int64_t> sdkResult;  // what PGPGetErrorString returns; none: 0
  std::optional<std::string> sdkText;     // what it writes; none: the fake's default
  bool asksSdk;
  bool throws;
  std::string expected;  // the text returned, or the exception's message
};

// Codes from -11500 to -10500, both included, are put to the SDK; one step outside, at -11501 or
// -10499, the fixed text comes back without a call. A returned text ends at its first NUL or after
// 1027 bytes, so 5000 bytes of y come back as 1027. The explicit length 12 (5 + 1 + 6) keeps the
// part behind the NUL, which a plain literal would lose.
const ErrorTextCase kErrorTextCases[] = {
    {{"BelowRange"}, -11501, {}, {}, false, false, "Undescribed PGP Error -11501"},
    {{"AboveRange"}, -10499, {}, {}, false, false, "Undescribed PGP Error -10499"},
    {{"Success"}, 0, {}, {}, false, false, "Undescribed PGP Error 0"},
    {{"Positive"}, 5, {}, {}, false, false, "Undescribed PGP Error 5"},
    {{"Lowest"}, INT_MIN, {}, {}, false, false, "Undescribed PGP Error -2147483648"},
    {{"Highest"}, INT_MAX, {}, {}, false, false, "Undescribed PGP Error 2147483647"},
    {{"FirstInRange"}, -11500, {}, {}, true, false, "fake text for -11500"},
    {{"LastInRange"}, -10500, {}, {}, true, false, "fake text for -10500"},
    {{"InsideRange"}, -11000, {}, {}, true, false, "fake text for -11000"},
    {{"TextEndsAtFirstNul"}, -11000, {}, std::string("first\0second", 12), true, false, "first"},
    {{"EmptyText"}, -11000, {}, std::string(1, '\0'), true, false, ""},
    {{"TextFillsAllGivenBytes"}, -11000, {}, std::string(1027, 'x'), true, false, std::string(1027, 'x')},
    {{"TextLongerThanGiven"}, -11000, {}, std::string(5000, 'y'), true, false, std::string(1027, 'y')},
    {{"SdkFails"}, -11000, -11460, {}, true, true, "Error -11460 getting PGP error message -11000"},
    {{"SdkFailsWithPositiveCode"}, -10500, 3, {}, true, true, "Error 3 getting PGP error message -10500"},
};

class ErrorText : public WithFake, public ::testing::WithParamInterface<ErrorTextCase> {};

TEST_P(ErrorText, DescribesTheCode) {
  const ErrorTextCase& c = GetParam();
  // Any nonzero result must throw, whatever its sign: the rows use -11460 and 3. Both settings
  // have to be in place before the call below.
  if (c.sdkResult) Fake().SetResult("PGPGetErrorString", *c.sdkResult);
  if (c.sdkText) Fake().SetErrorText(*c.sdkText);

  // Holds the returned text or the exception's message, so one comparison serves both; threw tells
  // them apart.
  std::string outcome;
  bool threw = false;
  try {
    outcome = PGP_SDK::GetSdkErrorText(c.code);
  } catch (const PGP_SDK::Exception& error) {
    threw = true;
    outcome = error.what();
  }

  EXPECT_EQ(threw, c.throws);
  EXPECT_EQ(outcome, c.expected);
  const std::vector<Call> calls = Calls();
  // An ASSERT, so that calls[0] is not read from an empty list.
  ASSERT_EQ(calls.size(), c.asksSdk ? 1u : 0u);
  if (c.asksSdk) {
    EXPECT_EQ(calls[0].name, "PGPGetErrorString");
    ASSERT_EQ(calls[0].args.size(), 3u);
    // The code is negative, so the recorded word is read back as a signed number.
    EXPECT_EQ(calls[0].Signed(0), c.code);
    EXPECT_EQ(calls[0].args[1], 1027u);
    // The buffer belongs to GetSdkErrorText and its address is not known here, so only null is
    // ruled out.
    EXPECT_NE(calls[0].args[2], 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Each, ErrorText, ::testing::ValuesIn(kErrorTextCases), CaseName{});

}  // namespace
}  // namespace SdkTest
