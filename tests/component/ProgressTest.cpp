// The thread's progress handler through the component's message calls on the
// real engine: what it is told of a finished call, and a cancel at the start,
// in the middle and at the end of each kind of call, which leaves the
// cancelled reason and no output file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "component/Tarnwick.h"
#include "engine/abi/ErrorCodes.h"
#include "tests/component/KeyPairSuite.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace Codes = TarnwickEngine;
using TestSupport::ScratchFolder;

constexpr const char* kPassphrase = ComponentTesting::kKeyPairPassphrase;
// Large enough for progress events between the first and the last.
constexpr std::size_t kDataSize = std::size_t{3} << 20;

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// the function returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Told {
  std::uint64_t done;
  std::uint64_t total;
};

// Records every call; answers false at the call stopAt picks (never without one).
class Recorder {
 public:
  using StopAt = std::function<bool(const Told&)>;
  explicit Recorder(StopAt stopAt = {}) : stopAt_(std::move(stopAt)) {
    // The handler holds this and is set for the current thread only, so a Recorder has to be
    // destroyed on the thread that made it.
    Tarnwick::SetProgressHandler([this](std::uint64_t done, std::uint64_t total) {
      told_.push_back({done, total});
      // The call is recorded before stopAt is asked, so a cancelling call is the last entry.
      // Without a stopAt the answer is true, which means go on.
      return !(stopAt_ && stopAt_(told_.back()));
    });
  }
  // Removes whatever handler the thread has at that moment, so two recorders should not overlap on
  // one thread.
  ~Recorder() { Tarnwick::SetProgressHandler({}); }
  // A copy would not be the object the handler writes to, and destroying it would remove the
  // original's handler.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::vector<Told>& Calls() const { return told_; }

 private:
  StopAt stopAt_;
  std::vector<Told> told_;
};

// A key pair, a few MiB of data, a message of them and a detached signature.
class Progress : public ComponentTesting::KeyPairSuite {
 protected:
  void SetUp() override {
    KeyPairSuite::SetUp();
    // The fixed seed gives the same bytes on each run. Random bytes do not compress, so the
    // message stays about as large as the data and leaves room for progress in the middle.
    std::mt19937 generator(5);
    std::string data(kDataSize, '\0');
    for (char& byte : data) byte = static_cast<char>(generator());
    WriteFile(Data(), data);
    // The output name is passed by reference and may be changed by the call, so it needs a
    // variable of its own.
    std::string message = Message();
    ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, Data(), true, message, true, {}, {}, false, false));
    std::string signature = Signature();
    ASSERT_TRUE(Tarnwick::SignDetached(KeyPair(), kPassphrase, Data(), true, signature, true, true));
  }

  std::string Data() const { return folder_ / "data"; }
  std::string Message() const { return folder_ / "data.pgp"; }
  std::string Signature() const { return folder_ / "data.asc"; }

  // The four calls, each reading one of the files above and writing output
  // (empty: a temporary file of its own).
  struct Operation {
    const char* name;
    std::function<bool(const Progress&, std::string& output)> run;
    // The total that progress should end at, which is the size of what the call reads and not of
    // what it writes.
    std::uint64_t (*inputSize)(const Progress&);
  };
  static std::uint64_t SizeOf(const std::string& path) { return std::filesystem::file_size(path); }
  static const std::vector<Operation>& Operations() {
    // The table is built once and shared by the tests, while each test has its own fixture. The
    // functions therefore capture nothing and take the fixture as an argument.
    static const std::vector<Operation> operations = {
        {"encode",
         [](const Progress& test, std::string& output) {
           return Tarnwick::EncodeData({KeyPair()}, test.Data(), true, output, true, {}, {}, true, false);
         },
         [](const Progress& test) { return SizeOf(test.Data()); }},
        {"decode",
         [](const Progress& test, std::string& output) {
           Tarnwick::TSigners signers;
           return Tarnwick::DecodeData({KeyPair()}, kPassphrase, test.Message(), true, output, true, signers, false);
         },
         [](const Progress& test) { return SizeOf(test.Message()); }},
        {"sign",
         [](const Progress& test, std::string& output) {
           return Tarnwick::SignDetached(KeyPair(), kPassphrase, test.Data(), true, output, true, true);
         },
         [](const Progress& test) { return SizeOf(test.Data()); }},
        {"verify",
         [](const Progress& test, std::string& output) {
           Tarnwick::TSigners signers;
           output.clear();
           // This call reads two files, so its expected total is the size of the data plus that of
           // the signature.
           return Tarnwick::VerifyDetached({KeyPair()}, test.Data(), true, test.Signature(), true, signers);
         },
         [](const Progress& test) { return SizeOf(test.Data()) + SizeOf(test.Signature()); }},
    };
    return operations;
  }

  ScratchFolder folder_{"tarnwick-progress"};
};

}  // namespace

TEST_F(Progress, AFinishedCallIsToldFromZeroToItsTotalWithoutGoingBack) {
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    std::string output = folder_ / (std::string(operation.name) + ".out");
    Recorder recorder;
    ASSERT_TRUE(operation.run(*this, output)) << Tarnwick::LastErrorText();
    const std::vector<Told>& calls = recorder.Calls();
    // Fatal because front() and back() below need entries.
    ASSERT_GE(calls.size(), 3u) << "a first, a middle and a last call for a few MiB";
    EXPECT_EQ(calls.front().done, 0u);
    // Equal neighbours are allowed: progress may stand still but not go back.
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].done, calls[i].done) << "call " << i;
    EXPECT_EQ(calls.back().done, calls.back().total);
    EXPECT_EQ(calls.back().total, operation.inputSize(*this));
  }
}

// Text work is told too: the text's size is the total.
TEST_F(Progress, TextsAreToldTheirSize) {
  const std::string text(100000, 'x');
  std::string message;
  {
    // The block ends this recorder before the second one is made. Otherwise its destructor could
    // take away the other's handler.
    Recorder recorder;
    ASSERT_TRUE(Tarnwick::EncodeData({KeyPair()}, text, false, message, false, {}, {}, true, false));
    ASSERT_FALSE(recorder.Calls().empty());
    EXPECT_EQ(recorder.Calls().front().done, 0u);
    EXPECT_EQ(recorder.Calls().back().done, text.size());
    EXPECT_EQ(recorder.Calls().back().total, text.size());
  }
  Recorder recorder;
  std::string decoded;
  Tarnwick::TSigners signers;
  ASSERT_TRUE(Tarnwick::DecodeData({KeyPair()}, kPassphrase, message, false, decoded, false, signers, false));
  EXPECT_EQ(decoded, text);
  ASSERT_FALSE(recorder.Calls().empty());
  // Decoding counts the encoded message it reads, not the 100000 bytes of text it yields.
  EXPECT_EQ(recorder.Calls().back().done, message.size());
}

TEST_F(Progress, CancelStopsEachCallWithTheCancelledReasonAndNoOutput) {
  struct Point {
    const char* name;
    Recorder::StopAt stopAt;
  };
  // The end asks for a total above zero, because a call told 0 of 0 would otherwise count as
  // finished at its very start.
  const Point points[] = {
      {"start", [](const Told& told) { return told.done == 0; }},
      {"middle", [](const Told& told) { return told.done > 0 && told.done < told.total; }},
      {"end", [](const Told& told) { return told.total > 0 && told.done == told.total; }},
  };
  const std::string cancelled = PGP_SDK::GetSdkErrorText(Codes::kPGPError_UserAbort);
  for (const Operation& operation : Operations()) {
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(operation.name) + " cancelled at the " + point.name);
      const std::string named = folder_ / "cancelled.out";
      std::string output = named;
      // Comparing the number of files also finds a partial output left under some other name.
      const std::size_t filesBefore = folder_.Count();
      bool stopped = false;
      // stopped stays true once the point is met, so each later call would be answered false as
      // well.
      Recorder recorder([&](const Told& told) { return stopped = stopped || point.stopAt(told); });
      EXPECT_FALSE(operation.run(*this, output));
      EXPECT_TRUE(stopped) << "the handler never met its point";
      EXPECT_EQ(Tarnwick::LastErrorCode(), Codes::kPGPError_UserAbort);
      EXPECT_EQ(Tarnwick::LastErrorText(), cancelled);
      EXPECT_FALSE(std::filesystem::exists(named));
      EXPECT_EQ(folder_.Count(), filesBefore);
      const std::vector<Told>& calls = recorder.Calls();
      ASSERT_FALSE(calls.empty());
      // If the operation had gone on after the cancel, the last recorded call would lie past the
      // point. For the start, a later call with done above 0 would fail here.
      EXPECT_TRUE(point.stopAt(calls.back())) << "told again after it cancelled";
    }
  }
}

// Without a name the call makes a temporary file: a cancel removes it again.
TEST_F(Progress, ACancelledCallRemovesTheTemporaryFileItMade) {
  // A folder apart from folder_, which already holds the data, the message and the signature, so
  // here the count must be exactly zero.
  const ScratchFolder tmpdir{"tarnwick-progress"};
  const char* saved = getenv("TMPDIR");
  // Copied before setenv, which may make the pointer invalid. Afterwards saved only tells whether
  // the variable was set.
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("TMPDIR", (tmpdir / "").c_str(), 1);
  for (const Operation& operation : Operations()) {
    if (std::string(operation.name) == "verify") continue;  // writes no file
    SCOPED_TRACE(operation.name);
    std::string output;
    // Lets the call at 0 pass and cancels at the first real progress, when work has begun.
    Recorder recorder([](const Told& told) { return told.done > 0; });
    EXPECT_FALSE(operation.run(*this, output));
    EXPECT_EQ(Tarnwick::LastErrorCode(), Codes::kPGPError_UserAbort);
    EXPECT_EQ(tmpdir.Count(), 0u);
  }
  if (saved != nullptr) {
    setenv("TMPDIR", savedValue.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// What the handler throws is thrown on from the call, after the SDK returned
// (never through it); the call counts as cancelled and leaves no file.
TEST_F(Progress, AnExceptionFromTheHandlerCancelsAndIsThrownOnFromTheCall) {
  // A type of this test's own, so no other runtime_error can satisfy the check for it.
  struct Stop : std::runtime_error {
    Stop() : std::runtime_error("stop") {}
  };
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    const std::string named = folder_ / "thrown.out";
    std::string output = named;
    int calls = 0;
    Tarnwick::SetProgressHandler([&](std::uint64_t done, std::uint64_t) -> bool {
      ++calls;
      // The first call, at 0, returns true and the next one throws, which makes the expected count
      // 2.
      if (done > 0) throw Stop();
      return true;
    });
    EXPECT_THROW(operation.run(*this, output), Stop);
    // The handler refers to calls, which ends with this round of the loop, so it has to be removed
    // first.
    Tarnwick::SetProgressHandler({});
    EXPECT_EQ(calls, 2) << "not told again once it threw";
    EXPECT_EQ(Tarnwick::LastErrorCode(), Codes::kPGPError_UserAbort);
    // The code is the same as for a plain cancel, and only the text tells that an exception was
    // the cause.
    EXPECT_NE(Tarnwick::LastErrorText().find("exception"), std::string::npos) << Tarnwick::LastErrorText();
    EXPECT_FALSE(std::filesystem::exists(named));
  }
}

// A removed handler, and another thread's, are never called.
TEST_F(Progress, OnlyTheCallingThreadsHandlerIsCalled) {
  int calls = 0;
  Tarnwick::SetProgressHandler([&](std::uint64_t, std::uint64_t) {
    ++calls;
    // Answering false makes a wrong call visible twice: the operation would be cancelled and the
    // count would rise.
    return false;
  });
  bool otherSucceeded = false;
  // The join comes before otherSucceeded is read and before the captured variables end, so both
  // threads can share them by reference.
  std::thread([&] {
    std::string output = folder_ / "other.out";
    otherSucceeded = Operations().front().run(*this, output);
  }).join();
  EXPECT_TRUE(otherSucceeded);
  EXPECT_EQ(calls, 0);

  // From here the operations run on the thread that had the handler, so the count staying 0 shows
  // that the removal worked.
  Tarnwick::SetProgressHandler({});
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(operation.name);
    std::string output = folder_ / (std::string(operation.name) + ".out");
    EXPECT_TRUE(operation.run(*this, output)) << Tarnwick::LastErrorText();
  }
  EXPECT_EQ(calls, 0);
}
