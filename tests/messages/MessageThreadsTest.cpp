// Contexts used on different threads at once: each thread imports its own
// keys, encodes, decodes, signs and verifies, and every result must be right.
// (Run under ThreadSanitizer as well.)
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/abi/KeyProperties.h"
#include "engine/core/Diagnostics.h"
#include "tests/messages/MessageTest.h"

namespace MessageTesting {
namespace {

using SdkAbi::ContextRef;
using SdkAbi::OptionListEnd;

// Four threads each run the same two rounds on a context of their own: encrypt and sign, decrypt,
// sign detached, check. The test reads the key files first and shares those strings and the loaded
// library with the workers, which only read them. A worker reports no failure itself but counts
// wrong results, and the counts are summed in one atomic that is read after the joins. What a
// worker creates it frees by hand, because the test ends by comparing the number of live objects
// with the number at the start.
constexpr int kThreads = 4;
constexpr int kRounds = 2;

// One thread's work on its own context, through the key-set library. Returns
// the number of wrong results.
int Work(const SdkLibrary& sdk, int thread, const std::string& carolText, const std::string& frankText) {
  int wrong = 0;
  const auto check = [&](bool good) { wrong += good ? 0 : 1; };
  ContextRef c = nullptr;
  // Nothing exists yet to free at this point, so a failed context ends the work at once and counts
  // as one wrong result.
  if (sdk.PGPNewContext(SdkAbi::kContextApiVersion, &c) != 0) return 1;
  const auto import = [&](const std::string& text) {
    KeySetRef set = nullptr;
    const auto input = sdk.PGPOInputBuffer(c, text.data(), static_cast<std::uint32_t>(text.size()));
    check(static_cast<SdkError>(CallVariadic(EntryAddress(sdk.PGPImportKeySet), false, {c, &set}, {input},
                                             Closing::WithEndMarker)) == 0);
    return set;
  };
  const auto firstKey = [&](KeySetRef set) {
    SdkAbi::KeyListRef list = nullptr;
    SdkAbi::KeyIterRef iter = nullptr;
    KeyObjRef key = nullptr;
    // Each step needs the one before it, so the first failure skips the rest, leaves key null and
    // counts once. The iterator is built on the list and is released before it. The key found is
    // used in every round, so its set must stay alive until the rounds are over.
    check(sdk.keySet.PGPOrderKeySet(set, SdkAbi::kOrderByUserID, &list) == 0 && sdk.PGPNewKeyIter(list, &iter) == 0 &&
          sdk.PGPKeyIterNext(iter, &key) == 0);
    sdk.PGPFreeKeyIter(iter);
    sdk.PGPFreeKeyList(list);
    return key;
  };
  const KeySetRef carol = import(carolText);
  const KeySetRef frank = import(frankText);
  const KeyObjRef signer = firstKey(frank);
  const auto call = [&](void* entry, const OptionLists& lists) {
    return static_cast<SdkError>(CallVariadic(entry, false, {c}, lists, Closing::WithEndMarker));
  };
  // A call consumes the lists it is given, so this builds a new one for each use. The passphrase
  // is empty because the signer's key is the unprotected one. The flag true goes with entries that
  // return a list, false with those that return an error code.
  const auto signWith = [&] {
    return reinterpret_cast<OptionListRef>(CallVariadic(EntryAddress(sdk.PGPOSignWithKey), true, {c, signer},
                                                        {sdk.PGPOPassphraseBuffer(c, "", 0)},
                                                        Closing::WithEndMarker));
  };
  // Empty when signing; when checking, the inner list carries the data the signature was made
  // over.
  const auto detached = [&](const OptionLists& inner) {
    return reinterpret_cast<OptionListRef>(
        CallVariadic(EntryAddress(sdk.PGPODetachedSig), true, {c}, inner, Closing::WithEndMarker));
  };

  for (int round = 0; round < kRounds; ++round) {
    // The data differs by thread and round, so a result that strayed between contexts would not
    // compare equal. Thread 2 in round 1 gets the 17 bytes "thread 2 round 1" with its newline,
    // then 3200 bytes of text.
    const std::string data = "thread " + std::to_string(thread) + " round " + std::to_string(round) + "\n" +
                             TextData(3000 + static_cast<std::size_t>(thread) * 100);
    void* block = nullptr;
    std::uint32_t length = 0;
    check(call(EntryAddress(sdk.PGPEncode),
               {sdk.PGPOInputBuffer(c, data.data(), static_cast<std::uint32_t>(data.size())),
                sdk.PGPOAllocatedOutputBuffer(c, &block, kNoLimit, &length), sdk.PGPOEncryptToKeySet(c, carol),
                signWith(), sdk.PGPOArmorOutput(c, 1), sdk.PGPOVersionString(c, kBanner)}) == 0);
    // Copied before the block is released, as the decode below reads from this string. A failed
    // encode leaves block null and the message empty.
    const std::string message = block != nullptr ? std::string(static_cast<const char*>(block), length) : "";
    sdk.PGPFreeData(block);

    std::vector<EventSignatureData> events;
    // Cleared so that a decode that fails without setting it is seen as null below, not as the
    // block just released.
    block = nullptr;
    // Carol's set opens the message, while Frank's lets the signature be checked and its event
    // name the signer.
    check(call(EntryAddress(sdk.PGPDecode),
               {sdk.PGPOInputBuffer(c, message.data(), static_cast<std::uint32_t>(message.size())),
                sdk.PGPOAllocatedOutputBuffer(c, &block, kNoLimit, &length), sdk.PGPOKeySetRef(c, carol),
                sdk.PGPOKeySetRef(c, frank),
                sdk.PGPOEventHandler(
                    c,
                    [](ContextRef, SdkAbi::Event* event, void* user) -> SdkError {
                      // The handler is a plain function pointer and can capture nothing, so the
                      // vector comes in through the user pointer. Other kinds of event are passed
                      // over.
                      if (event->type != SdkAbi::kSignatureEvent) return 0;
                      static_cast<std::vector<EventSignatureData>*>(user)->push_back(event->data.signatureData);
                      return 0;
                    },
                    &events),
                sdk.PGPOPassphrase(c, KeyTesting::kPassphrase)}) == 0);
    check(block != nullptr && std::string(static_cast<const char*>(block), length) == data);
    sdk.PGPFreeData(block);
    check(events.size() == 1 && events[0].verified == 1 && events[0].signingKey == signer);

    block = nullptr;
    check(call(EntryAddress(sdk.PGPEncode),
               {sdk.PGPOInputBuffer(c, data.data(), static_cast<std::uint32_t>(data.size())),
                sdk.PGPOAllocatedOutputBuffer(c, &block, kNoLimit, &length), detached({}), signWith()}) == 0);
    const std::string signature = block != nullptr ? std::string(static_cast<const char*>(block), length) : "";
    sdk.PGPFreeData(block);
    // Without this the event of the first decode would still be there, and the count below would
    // be 2 instead of 1.
    events.clear();
    check(call(EntryAddress(sdk.PGPDecode),
               {detached({sdk.PGPOInputBuffer(c, data.data(), static_cast<std::uint32_t>(data.size()))}),
                sdk.PGPOInputBuffer(c, signature.data(), static_cast<std::uint32_t>(signature.size())),
                sdk.PGPOKeySetRef(c, frank),
                sdk.PGPOEventHandler(
                    c,
                    [](ContextRef, SdkAbi::Event* event, void* user) -> SdkError {
                      if (event->type != SdkAbi::kSignatureEvent) return 0;
                      static_cast<std::vector<EventSignatureData>*>(user)->push_back(event->data.signatureData);
                      return 0;
                    },
                    &events)}) == 0);
    check(events.size() == 1 && events[0].verified == 1);
  }
  // The signer belongs to this set, so it goes only after the last round, and the context goes
  // last.
  sdk.PGPFreeKeySet(frank);
  sdk.PGPFreeKeySet(carol);
  sdk.PGPFreeContext(c);
  return wrong;
}

TEST(MessageThreads, ContextsOnDifferentThreadsWorkAtOnce) {
  const SdkLibrary& sdk = SdkLibrary::Get(Generation::KeySet);
  const std::string carol = KeyTesting::ReadKeyFile(KeyTesting::kEd25519.file);
  const std::string frank = KeyTesting::ReadKeyFile(KeyTesting::kUnprotected.file);
  // Taken once the library is loaded and before any thread starts, so the difference at the end is
  // what the workers left behind.
  const std::size_t liveAtStart = TarnwickEngine::LiveObjectCount();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    // The thread number is captured by value because the loop changes it. The rest can be held by
    // reference, since the joins come before those variables go out of scope.
    threads.emplace_back([&, thread] { wrong += Work(sdk, thread, carol, frank); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(TarnwickEngine::LiveObjectCount(), liveAtStart);
}

}  // namespace
}  // namespace MessageTesting
