// Progress events of PGPEncode and PGPDecode, and cancelling through them:
// the events count the input up to its size, and a handler that answers
// non-zero at the start, in the middle or at the end stops the call with
// kPGPError_UserAbort and nothing written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using SdkAbi::EventProgressData;
using TarnwickEngine::kPGPError_UserAbort;

// Which progress event gets the cancelling answer from RecordProgress; Never lets the call run to
// its end.
enum class CancelAt { Never, Start, Middle, End };

// Handed to the handler as its user value, so one log belongs to one call and has to outlive it.
struct ProgressLog {
  CancelAt cancelAt = CancelAt::Never;
  std::vector<EventProgressData> events;
  // Events of other types, kept apart so that a cancelled run can be checked for having reported
  // none.
  int otherEvents = 0;
};

// The handler behind Watch. It stores the event before it decides, so the event that cancels is
// the last one in the log if the engine stops at once.
SdkError RecordProgress(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  auto& log = *static_cast<ProgressLog*>(userValue);
  if (event->type != SdkAbi::kProgressEvent) {
    ++log.otherEvents;
    return 0;
  }
  const EventProgressData progress = event->data.progressData;
  log.events.push_back(progress);
  // With 3,158,073 bytes of input, Start matches 0, Middle matches 1,048,576 and End matches
  // 3,158,073. The done > 0 test in End keeps a start event of 0 of 0 from being taken for the
  // end.
  const bool cancel = (log.cancelAt == CancelAt::Start && progress.done == 0) ||
                      (log.cancelAt == CancelAt::Middle && progress.done > 0 && progress.done < progress.total) ||
                      (log.cancelAt == CancelAt::End && progress.done > 0 && progress.done == progress.total);
  return cancel ? 1 : 0;  // any non-zero answer cancels
}

enum class Operation { EncryptInBulk, EncryptByRnp, Sign, DetachedSign, DecryptInBulk, DecryptByRnp, Verify };

const char* NameOf(Operation operation) {
  switch (operation) {
    case Operation::EncryptInBulk: return "encrypt in bulk";
    case Operation::EncryptByRnp: return "encrypt by RNP";
    case Operation::Sign: return "sign";
    case Operation::DetachedSign: return "detached sign";
    case Operation::DecryptInBulk: return "decrypt in bulk";
    case Operation::DecryptByRnp: return "decrypt by RNP";
    case Operation::Verify: return "verify";
  }
  return "?";
}

const char* NameOf(CancelAt cancelAt) {
  switch (cancelAt) {
    case CancelAt::Never: return "not cancelled";
    case CancelAt::Start: return "cancelled at the start";
    case CancelAt::Middle: return "cancelled in the middle";
    case CancelAt::End: return "cancelled at the end";
  }
  return "?";
}

// Encodes take RNP's road while one lives.
struct RnpRoadOnly {
  // The switch is global to the engine, so the object has to live across the encode call it is
  // meant for.
  RnpRoadOnly() { TarnwickEngine::EnableBulkEncryption(false); }
  // Turns the bulk road on whatever it was before, so two of these objects must not overlap: the
  // first to go would end the effect for both.
  ~RnpRoadOnly() { TarnwickEngine::EnableBulkEncryption(true); }
  // A copy would turn the bulk road back on when it is destroyed, while the original still lives.
  RnpRoadOnly(const RnpRoadOnly&) = delete;
  RnpRoadOnly& operator=(const RnpRoadOnly&) = delete;
};

class MessageProgress : public MessageTest {
 protected:
  // The option carries the address of the log, which therefore has to be declared before the call
  // and stay in place until it returns.
  OptionListRef Watch(ProgressLog& log) { return sdk().PGPOEventHandler(context(), &RecordProgress, &log); }

  TempFolder folder_;
};

// Every operation, from a buffer and from a file, reports its input from 0
// to its size; cancelling at any point gives kPGPError_UserAbort and leaves
// no output block or file. Both encryption roads are watched, the bulk one
// reading on a thread of its own.
TEST_P(MessageProgress, EventsCountTheInputAndCancelStopsTheCall) {
  const KeySetRef rita = ImportFile(KeyTesting::kRsaSecret);
  const KeySetRef carol = Ed25519();
  // Three steps of progress and some: at least one event falls in the middle.
  const std::string data = RandomData(3 * (std::size_t{1} << 20) + 12345, 7);
  // The inputs of the decoding runs are made once, without a handler, so that the log of a run
  // holds that run's own events.
  const std::string toRita = EncodeBuffer(data, {EncryptTo(rita)}).data;
  const std::string toCarol = EncodeBuffer(data, {EncryptTo(carol)}).data;
  const std::string signature = EncodeBuffer(data, {DetachedSig(), SignWith(FirstKey(carol))}).data;
  ASSERT_FALSE(toRita.empty() || toCarol.empty() || signature.empty());

  const Operation operations[] = {Operation::EncryptInBulk, Operation::EncryptByRnp, Operation::Sign,
                                  Operation::DetachedSign,  Operation::DecryptInBulk, Operation::DecryptByRnp,
                                  Operation::Verify};
  // Seven operations, two kinds of source and four cancel points make 56 runs, each with a fresh
  // log and fresh option lists.
  for (const Operation operation : operations) {
    for (const bool files : {false, true}) {
      for (const CancelAt cancelAt : {CancelAt::Never, CancelAt::Start, CancelAt::Middle, CancelAt::End}) {
        SCOPED_TRACE(std::string(NameOf(operation)) + (files ? ", files, " : ", buffers, ") + NameOf(cancelAt));
        // For Verify the main input is the signature; the signed data goes in through DetachedSig
        // below.
        const std::string& input = operation == Operation::DecryptInBulk  ? toRita
                                   : operation == Operation::DecryptByRnp ? toCarol
                                   : operation == Operation::Verify       ? signature
                                                                          : data;
        const std::string inPath = folder_.Path("input");
        const std::string dataPath = folder_.Path("data");
        const std::string outPath = folder_.Path("output");
        if (files) WriteFile(inPath, input);
        if (files && operation == Operation::Verify) WriteFile(dataPath, data);

        ProgressLog log;
        log.cancelAt = cancelAt;
        // Stays null unless the call hands out a block, which is how a cancelled run is seen to
        // have left nothing.
        void* block = nullptr;
        std::uint32_t length = 0;
        OptionLists lists{files ? InFile(inPath) : InBuffer(input), Watch(log)};
        // Verify writes no output, so it gets no output option, and both the block and the output
        // file stay absent.
        if (operation != Operation::Verify) {
          lists.push_back(files ? OutFile(outPath) : sdk().PGPOAllocatedOutputBuffer(context(), &block, kNoLimit, &length));
        }
        const bool encrypt = operation == Operation::EncryptInBulk || operation == Operation::EncryptByRnp;
        const bool encode = encrypt || operation == Operation::Sign || operation == Operation::DetachedSign;
        switch (operation) {
          case Operation::EncryptInBulk:
          case Operation::EncryptByRnp: lists.push_back(EncryptTo(rita)); break;
          case Operation::Sign: lists.push_back(SignWith(FirstKey(carol))); break;
          case Operation::DetachedSign:
            lists.push_back(DetachedSig());
            lists.push_back(SignWith(FirstKey(carol)));
            break;
          case Operation::DecryptInBulk: lists.push_back(KeysOf(rita)); break;
          case Operation::DecryptByRnp: lists.push_back(KeysOf(carol)); break;
          case Operation::Verify:
            lists.push_back(DetachedSig({files ? InFile(dataPath) : InBuffer(data)}));
            lists.push_back(KeysOf(carol));
            break;
        }
        if (!encode) lists.push_back(Passphrase());
        // Optional, so that the bulk road for decoding is off in the DecryptByRnp runs and left
        // alone in the others. It ends with the loop body.
        std::optional<RnpDecodesOnly> rnpOnly;
        if (operation == Operation::DecryptByRnp) rnpOnly.emplace();
        // The counters run on through the whole program, so their values before the call are kept
        // and differences compared.
        const std::size_t bulkBefore = TarnwickEngine::BulkDecryptionCount();
        const std::size_t bulkEncryptionsBefore = TarnwickEngine::BulkEncryptionCount();
        std::optional<RnpRoadOnly> rnpRoad;
        if (operation == Operation::EncryptByRnp) rnpRoad.emplace();
        const SdkError result = encode ? Encode(lists) : Decode(lists);
        // Gives the bulk road back as soon as the call has returned, not at the end of the loop
        // body.
        rnpRoad.reset();
        if (encrypt) {
          // A cancel at the start comes before the road is chosen.
          const bool bulk = operation == Operation::EncryptInBulk && cancelAt != CancelAt::Start;
          // An encode cancelled in the middle or at the end still counts as one bulk encryption,
          // since the road was already taken.
          EXPECT_EQ(TarnwickEngine::BulkEncryptionCount() - bulkEncryptionsBefore, bulk ? 1u : 0u);
        }

        EXPECT_EQ(result, cancelAt == CancelAt::Never ? 0 : kPGPError_UserAbort);
        if (cancelAt != CancelAt::Never) {
          EXPECT_EQ(block, nullptr);
          // Inputs written for the run are expected to remain; an output file, even a partial one,
          // would show up as an extra name.
          EXPECT_EQ(folder_.Names(), files ? (operation == Operation::Verify ? std::vector<std::string>{"data", "input"}
                                                                             : std::vector<std::string>{"input"})
                                           : std::vector<std::string>{})
              << "output left behind";
          EXPECT_EQ(log.otherEvents, 0) << "signatures reported after a cancel";
        } else if (encrypt) {
          const std::string message = files ? ReadFile(outPath) : std::string(static_cast<const char*>(block), length);
          // The encrypted output differs from run to run, so it is judged by decoding it and
          // comparing the plain data.
          EXPECT_TRUE(SameBytes(DecodeBuffer(message, {KeysOf(rita), Passphrase()}).data, data));
        } else if (operation == Operation::DecryptInBulk || operation == Operation::DecryptByRnp) {
          EXPECT_EQ(TarnwickEngine::BulkDecryptionCount() - bulkBefore,
                    operation == Operation::DecryptInBulk ? 1u : 0u);
          EXPECT_TRUE(SameBytes(files ? ReadFile(outPath) : std::string(static_cast<const char*>(block), length),
                                data));
        }
        if (block != nullptr) {
          EXPECT_EQ(sdk().PGPFreeData(block), 0);
        }

        // Verify reads two inputs, and the total covers both: the size of the signature plus that
        // of the data it signs.
        const std::uint64_t total = input.size() + (operation == Operation::Verify ? data.size() : 0);
        // Fatal, because front() and back() below need at least one event.
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.front().done, 0u);
        for (std::size_t at = 0; at < log.events.size(); ++at) {
          EXPECT_EQ(log.events[at].total, total) << at;
          if (at > 0) {
            // Equal neighbours are allowed; a count that goes back is not.
            EXPECT_GE(log.events[at].done, log.events[at - 1].done) << at;
          }
        }
        // A cancel at the end answers the last event, so its log is as complete as that of a run
        // not cancelled.
        if (cancelAt == CancelAt::Never || cancelAt == CancelAt::End) {
          EXPECT_EQ(log.events.back().done, total);
          // For 3,158,073 bytes these are 0, one event for each of the three whole MiB, and the
          // end.
          EXPECT_GE(log.events.size(), 5u) << "start, end and one at least every MiB";
        }
        if (cancelAt == CancelAt::Start) {
          EXPECT_EQ(log.events.size(), 1u);
        }
        // The last event is the one that cancelled, so it has to lie strictly between the start
        // and the total.
        if (cancelAt == CancelAt::Middle) {
          EXPECT_GT(log.events.back().done, 0u);
          EXPECT_LT(log.events.back().done, total);
        }
        // A MiB between events, and at most the 64 KiB of one read more.
        for (std::size_t at = 1; at + 1 < log.events.size(); ++at) {
          // The bound is 1,114,112 bytes. The loop stops one short of the last event, so the step
          // onto that one is not measured.
          EXPECT_LE(log.events[at].done - log.events[at - 1].done, (std::uint64_t{1} << 20) + (64u << 10)) << at;
        }
        // Output of an uncancelled run would otherwise still be in the folder when the next
        // cancelled run lists it. Removing a path that does not exist is no error, so the buffer
        // runs can pass here too.
        std::filesystem::remove(inPath);
        std::filesystem::remove(dataPath);
        std::filesystem::remove(outPath);
      }
    }
  }
}

// Empty input: a start and an end event, both 0 of 0.
TEST_P(MessageProgress, EmptyInputGivesStartAndEnd) {
  const KeySetRef carol = Ed25519();
  ProgressLog log;
  const Encoded encoded = EncodeBuffer("", {EncryptTo(carol), Watch(log)});
  EXPECT_EQ(encoded.result, 0);
  // Fatal, because both events are then read by index.
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].done, 0u);
  EXPECT_EQ(log.events[1].done, 0u);
  EXPECT_EQ(log.events[1].total, 0u);
}

ENGINE_TEST_ON_BOTH_LIBRARIES(MessageProgress);

}  // namespace
}  // namespace MessageTesting
