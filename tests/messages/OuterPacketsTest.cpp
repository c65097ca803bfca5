// The outer packets of a message on their way to RNP: which orders of
// packets make one message, that bytes pass unchanged whatever the framing
// and read sizes, where a message is cut or followed by more, how a hidden
// recipient is given once per candidate key, and what the session-key
// packets that went by tell of the keys the reader will look for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/messages/OuterPackets.h"
#include "tests/messages/Packets.h"

namespace {

using namespace TarnwickEngine::Decryption;
using DecryptTest::Bytes;
using DecryptTest::Framing;

// The numbers are OpenPGP packet tags: 1 and 3 are session keys for a public key and for a
// passphrase, 9 and 18 encrypted data, 11 literal data, 8 compressed data, 4 a one-pass signature,
// 2 a signature, 10 a marker and 6 a public key. One-pass signatures must be matched by as many
// signatures after the data, so {4, 11, 2} passes while {4, 11} and {4, 11, 2, 2} do not.
TEST(MessageGrammar, OneMessageOfEveryKindAndNothingElse) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> tags;
    // False covers both a tag refused on the way and a sequence that ends too early; the test does
    // not tell the two apart.
    bool complete;
  };
  const Case cases[] = {
      {"session key, encrypted data", {1, 18}, true},
      {"several session keys of both kinds", {1, 3, 1, 18}, true},
      {"markers anywhere", {10, 1, 10, 18, 10}, true},
      {"old encrypted data", {3, 9}, true},
      {"literal data", {11}, true},
      {"compressed data", {8}, true},
      {"one-pass signed", {4, 11, 2}, true},
      {"two one-pass signatures", {4, 4, 8, 2, 2}, true},
      {"signatures first", {2, 2, 11}, true},
      {"nothing", {}, false},
      {"session keys only", {1, 3}, false},
      {"a second encrypted packet", {1, 18, 18}, false},
      {"the message twice", {1, 18, 1, 18}, false},
      {"a signature after encrypted data", {1, 18, 2}, false},
      {"one-pass signature without its signature", {4, 11}, false},
      {"a signature too many", {4, 11, 2, 2}, false},
      {"literal data after a session key", {1, 11}, false},
      {"two literal packets", {11, 11}, false},
      {"a key", {6}, false},
      {"a signature alone", {2}, false},
  };
  for (const Case& test : cases) {
    MessageGrammar grammar;
    bool accepted = true;
    // Accept stands left of the && so that it still sees the tags after a refusal, while accepted
    // stays false once a tag was refused.
    for (std::uint8_t tag : test.tags) accepted = grammar.Accept(tag) && accepted;
    EXPECT_EQ(accepted && grammar.Complete(), test.complete) << test.name;
  }
}

struct Passed {
  // The result of the last Read, so true means the loop stopped at a read of zero bytes and not at
  // an error.
  bool readFine = false;
  // The result of ReadToEnd, which is called even after a failed Read. A message counts as good
  // only when readFine and whole both hold.
  bool whole = false;
  bool hidden = false;
  Bytes bytes;
  OuterPackets::SessionKeyPackets sessionKeys;
};

// Reads the bytes through the stage in reads of readSize, then to the end.
Passed PassOn(const Bytes& input, std::size_t readSize, const std::vector<OuterPackets::KeyId>& candidates = {}) {
  // The source callback captures this by reference, so it keeps its place across the calls that
  // the stage makes.
  std::size_t at = 0;
  OuterPackets packets(
      [&](std::uint8_t* out, std::size_t length) {
        // The subtraction cannot wrap, as at grows by no more than what is left. Once the input is
        // used up this gives 0, which is how the stage learns of the end.
        const std::size_t given = std::min(length, input.size() - at);
        // An empty vector may hand out a null pointer, and memcpy must not be given one even for
        // zero bytes.
        if (given > 0) std::memcpy(out, input.data() + at, given);
        at += given;
        return given;
      },
      [&](std::uint8_t) { return candidates; });
  Passed passed;
  // readSize must be above zero, since the loop takes a read of zero bytes for the end.
  Bytes piece(readSize);
  std::size_t got = 0;
  do {
    passed.readFine = packets.Read(piece.data(), piece.size(), &got);
    // The bytes are kept before the result is looked at, so whatever comes with a failing read
    // would show up in a comparison too.
    passed.bytes.insert(passed.bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  } while (passed.readFine && got > 0);
  passed.whole = packets.ReadToEnd();
  // Asked only after ReadToEnd, when the stage has seen as much of the message as it will.
  passed.hidden = packets.HiddenRecipient();
  passed.sessionKeys = packets.SessionKeys();
  return passed;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A version 3 session-key packet body for the key ID, RSA, one value.
Bytes SessionKeyBody(const OuterPackets::KeyId& id) {
  // Version, key ID, algorithm, bit count and value: 1 + 8 + 1 + 2 + 64 = 76 bytes, zero until
  // set.
  Bytes body(1 + id.size() + 1 + 2 + 64);
  body[0] = 3;
  // The ID fills bytes 1 to 8. The fixed offsets below rest on its being eight bytes long.
  std::copy(id.begin(), id.end(), body.begin() + 1);
  body[9] = 1;
  // The count is big-endian and byte 11 stays zero, so it reads 0x0200 = 512 bits, the 64 bytes
  // that follow.
  body[10] = 0x02;  // a 512-bit value
  // The same seed for any ID, so two bodies differ in bytes 1 to 8 alone and can be compared
  // whole.
  const Bytes value = DecryptTest::Pattern(64, 3);
  std::copy(value.begin(), value.end(), body.begin() + 12);
  return body;
}

TEST(OuterPackets, WholeMessagesPassUnchanged) {
  const Bytes sessionKey = DecryptTest::Frame(1, SessionKeyBody({1, 2, 3, 4, 5, 6, 7, 8}), Framing::FiveOctetLength);
  // In chunks of 8192 this makes three partial chunks and a last part of 77 bytes, so the partial
  // framing has several length octets inside the data.
  const Bytes data = DecryptTest::Pattern(3 * 8192 + 77, 1);
  for (Framing framing :
       {Framing::FiveOctetLength, Framing::PartialChunks, Framing::OldFourOctet, Framing::OldToEndOfInput}) {
    // An old-format header has four bits for the tag. 18 does not fit in them, so the old framings
    // carry tag 9.
    const std::uint8_t tag = framing == Framing::OldFourOctet || framing == Framing::OldToEndOfInput ? 9 : 18;
    const Bytes message = Concat({sessionKey, DecryptTest::Frame(tag, data, framing)});
    // Single bytes split headers and lengths across reads, 999 falls out of step with the chunks,
    // and 1 MiB is more than the whole message.
    for (std::size_t readSize : {std::size_t{1}, std::size_t{999}, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::Message() << "framing " << static_cast<int>(framing) << ", reads of " << readSize);
      const Passed passed = PassOn(message, readSize);
      EXPECT_TRUE(passed.readFine);
      EXPECT_TRUE(passed.whole);
      EXPECT_FALSE(passed.hidden);
      EXPECT_EQ(passed.bytes, message);
    }
  }
  // Markers may stand before and after the message.
  const Bytes marker{0xA8, 0x03, 'P', 'G', 'P'};
  // The data needs a fixed length here: with an indeterminate one the last marker would be read as
  // part of it.
  const Bytes marked = Concat({marker, sessionKey, marker, DecryptTest::Frame(18, data, Framing::FiveOctetLength), marker});
  const Passed passed = PassOn(marked, 4096);
  EXPECT_TRUE(passed.readFine && passed.whole);
  EXPECT_EQ(passed.bytes, marked);
}

TEST(OuterPackets, MessagesCutShortOrFollowedByMoreAreRefused) {
  const Bytes sessionKey = DecryptTest::Frame(1, SessionKeyBody({1, 2, 3, 4, 5, 6, 7, 8}), Framing::FiveOctetLength);
  // 5000 bytes in parts of 1024 make four partial chunks and a last part of 904 bytes with a
  // five-octet length.
  const Bytes data = DecryptTest::Frame(18, DecryptTest::Pattern(5000, 2), Framing::PartialChunks, 1024);
  const Bytes message = Concat({sessionKey, data});
  struct Case {
    const char* name;
    Bytes input;
  };
  // The cut after a partial chunk keeps the tag, one length octet and 1024 bytes, so the input
  // ends just where the next length should stand. 0xAB is a marker's tag with the old
  // indeterminate length, which would take in anything behind it.
  const Case cases[] = {
      {"one byte after", Concat({message, {0x00}})},
      {"a marker of indeterminate length after", Concat({message, {0xAB}})},
      {"a marker holding more after", Concat({message, {0xA8, 0x04, 'P', 'G', 'P', '!'}})},
      {"a packet header after", Concat({message, {0xC1}})},
      {"the message twice", Concat({message, message})},
      {"cut inside the data", Bytes(message.begin(), message.end() - 100)},
      {"cut after a partial chunk", Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(
                                                               sessionKey.size() + 2 + 1024))},
      {"cut inside a session key", Bytes(message.begin(), message.begin() + 20)},
      {"session key only", sessionKey},
      {"not a packet", {'-', '-', '-', '-', '-'}},
  };
  for (const Case& test : cases) {
    const Passed passed = PassOn(test.input, 4096);
    // Either Read or ReadToEnd may report the fault. Bytes may have been given out before that, so
    // a caller must not take them for a whole message until both have succeeded.
    EXPECT_FALSE(passed.readFine && passed.whole) << test.name;
  }
}

TEST(OuterPackets, AHiddenRecipientIsGivenOncePerCandidate) {
  // OpenPGP writes key ID zero where the recipient is not to be named.
  const OuterPackets::KeyId hidden{};
  const Bytes data = DecryptTest::Frame(18, DecryptTest::Pattern(300, 4), Framing::FiveOctetLength);
  const Bytes message = Concat({DecryptTest::Frame(1, SessionKeyBody(hidden), Framing::OldFourOctet), data});
  const OuterPackets::KeyId first{1, 1, 1, 1, 1, 1, 1, 1};
  const OuterPackets::KeyId second{2, 2, 2, 2, 2, 2, 2, 2};
  struct Case {
    const char* name;
    std::vector<OuterPackets::KeyId> candidates;
    Bytes expected;
  };
  // A copy gets a new-format header with a one-octet length, whatever framing the original had.
  // That form holds lengths below 192, enough for the 76-byte body. A copy is thus 78 bytes, where
  // the original with its old four-octet length is 81.
  const auto named = [](const OuterPackets::KeyId& id) {
    Bytes packet{0xC1};
    const Bytes body = SessionKeyBody(id);
    packet.push_back(static_cast<std::uint8_t>(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
  };
  const Case cases[] = {
      {"no candidate: passed on as it is", {}, message},
      {"one candidate", {first}, Concat({named(first), data})},
      {"two candidates, in order", {first, second}, Concat({named(first), named(second), data})},
  };
  for (const Case& test : cases) {
    // Reads of 7 bytes are far smaller than a copy, so a copy must be handed out across many
    // reads.
    const Passed passed = PassOn(message, 7, test.candidates);
    EXPECT_TRUE(passed.readFine && passed.whole) << test.name;
    // Holds without candidates too: the flag tells what the message has, not whether a packet was
    // replaced.
    EXPECT_TRUE(passed.hidden) << test.name;
    EXPECT_EQ(passed.bytes, test.expected) << test.name;
  }

  // Each copy costs the reader a key unlock: a message of many hidden
  // packets has only its first eight given out per candidate.
  const Bytes hiddenPacket = DecryptTest::Frame(1, SessionKeyBody(hidden), Framing::OldFourOctet);
  Bytes many;
  Bytes expected;
  for (int i = 0; i < 9; ++i) {
    many = Concat({many, hiddenPacket});
    // The ninth packet keeps its old-format header and its zero ID, as it is passed on untouched.
    expected = Concat({expected, i < 8 ? named(first) : hiddenPacket});
  }
  const Passed passed = PassOn(Concat({many, data}), 4096, {first});
  EXPECT_TRUE(passed.readFine && passed.whole);
  EXPECT_EQ(passed.bytes, Concat({expected, data}));
}

// The decode judges the keys the reader will look up from this: each public-key
// packet with the key IDs its copies name, and every packet it cannot judge.
TEST(OuterPackets, SessionKeyPacketsAreToldAsPassedOn) {
  const OuterPackets::KeyId zero{};
  const OuterPackets::KeyId first{1, 1, 1, 1, 1, 1, 1, 1};
  const OuterPackets::KeyId second{2, 2, 2, 2, 2, 2, 2, 2};
  const Bytes data = DecryptTest::Frame(18, DecryptTest::Pattern(300, 4), Framing::FiveOctetLength);
  const auto publicKey = [](const OuterPackets::KeyId& id) {
    return DecryptTest::Frame(1, SessionKeyBody(id), Framing::FiveOctetLength);
  };
  // 600 bytes in parts of 512 come as one partial chunk and a last part of 88. Such a packet is
  // expected among the others, although it starts like a readable version 3 body.
  Bytes inParts = SessionKeyBody(first);
  inParts.resize(600);
  Bytes otherVersion = SessionKeyBody(first);
  otherVersion[0] = 2;
  // A passphrase packet names no key ID, so it can only be counted.
  const Bytes passphrase = DecryptTest::Frame(3, {4, 9, 3, 2, 0xAA, 0xBB}, Framing::FiveOctetLength);
  const Bytes marker{0xA8, 0x03, 'P', 'G', 'P'};
  using Ids = std::vector<OuterPackets::KeyId>;
  struct Held {
    OuterPackets::KeyId named;  // as the message has it
    // The IDs on the copies, in the order given out; for a packet passed on unchanged, just its
    // own ID.
    Ids passedAs;
  };
  struct Case {
    const char* name;
    Bytes message;
    Ids candidates;
    std::vector<Held> held;
    // Session-key packets that are counted but not held: for a passphrase, of another version, or
    // in parts.
    std::size_t others;
    // Whether encrypted data came after the session keys, so that no more of them can follow.
    bool complete;
  };
  const Case cases[] = {
      {"one named recipient", Concat({publicKey(first), data}), {}, {{first, {first}}}, 0, true},
      {"two, with a marker between", Concat({publicKey(first), marker, publicKey(second), data}), {},
       {{first, {first}}, {second, {second}}}, 0, true},
      {"hidden, two candidates", Concat({publicKey(zero), data}), {first, second}, {{zero, {first, second}}}, 0, true},
      {"hidden, no candidate", Concat({publicKey(zero), data}), {}, {{zero, {zero}}}, 0, true},
      {"a passphrase packet too", Concat({passphrase, publicKey(first), data}), {}, {{first, {first}}}, 1, true},
      {"another version", Concat({DecryptTest::Frame(1, otherVersion, Framing::FiveOctetLength), data}), {}, {}, 1,
       true},
      {"a packet in parts", Concat({DecryptTest::Frame(1, inParts, Framing::PartialChunks, 512), data}), {}, {}, 1, true},
      {"encrypted data without session keys", data, {}, {}, 0, true},
      {"no encrypted data yet", publicKey(first), {}, {{first, {first}}}, 0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // readFine and whole are left unchecked, because the case without encrypted data is no whole
    // message and its session keys must still be told.
    const Passed passed = PassOn(test.message, 4096, test.candidates);
    // Must stop the test on a mismatch, since the loop below indexes both lists by this size.
    ASSERT_EQ(passed.sessionKeys.publicKey.size(), test.held.size());
    for (std::size_t at = 0; at < test.held.size(); ++at) {
      // The body is the one in the message, so a hidden packet keeps its zero ID here while
      // passedAs holds the candidates.
      EXPECT_EQ(passed.sessionKeys.publicKey[at].body, SessionKeyBody(test.held[at].named)) << at;
      EXPECT_EQ(passed.sessionKeys.publicKey[at].passedAs, test.held[at].passedAs) << at;
    }
    EXPECT_EQ(passed.sessionKeys.others, test.others);
    EXPECT_EQ(passed.sessionKeys.complete, test.complete);
  }

  // Beyond the first eight hidden packets no candidates are asked: the
  // reader looks for key ID zero there.
  Bytes many;
  for (int i = 0; i < 9; ++i) many = Concat({many, publicKey(zero)});
  const Passed passed = PassOn(Concat({many, data}), 4096, {first});
  ASSERT_EQ(passed.sessionKeys.publicKey.size(), 9u);
  // Index 7 is the eighth packet, the last to be given out under the candidate's ID; index 8 is
  // the first beyond the limit.
  EXPECT_EQ(passed.sessionKeys.publicKey[7].passedAs, Ids{first});
  EXPECT_EQ(passed.sessionKeys.publicKey[8].passedAs, Ids{zero});
}

}  // namespace
