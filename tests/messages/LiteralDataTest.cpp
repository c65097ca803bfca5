// The literal data stage of the bulk road on its own: plaintext packets made
// here (literal data bare or compressed with Botan's compressors, every
// framing, cut and damaged forms) written out on pools with and without
// threads, held against RNP reading the same packets; a refusing output and a
// failing read stop it.
#include <gtest/gtest.h>

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/messages/LiteralData.h"
#include "tests/messages/Packets.h"

namespace {

using TarnwickEngine::WorkerPool;
using TarnwickEngine::Decryption::LiteralData;
using DecryptTest::Bytes;
using DecryptTest::Compressed;
using DecryptTest::CompressedPacket;
using DecryptTest::Cut;
using DecryptTest::Frame;
using DecryptTest::Framing;
using DecryptTest::Joined;
using DecryptTest::StoredDeflate;
using Outcome = LiteralData::Outcome;

// The name is the same in each literal body here, so by the OpenPGP layout ten octets come before
// the data: format, name length, four of name, four of date. A five-octet-length packet cut to 8
// octets thus keeps its six-octet packet header and only two of those ten.
Bytes LiteralBody(char format, const Bytes& data) { return DecryptTest::LiteralBody(format, data, "name"); }

// RNP reading the packets as it reads them after bulk decryption: the data it
// writes, or nullopt when it fails.
std::optional<Bytes> RnpReads(const Bytes& plaintext) {
  // The handles start as null, so when the chain of calls below stops early the destroy calls get
  // null for whatever was not made.
  rnp_ffi_t ffi = nullptr;
  if (rnp_ffi_create(&ffi, "GPG", "GPG") != RNP_SUCCESS) return std::nullopt;
  rnp_input_t input = nullptr;
  rnp_output_t output = nullptr;
  rnp_op_verify_t op = nullptr;
  std::optional<Bytes> written;
  if (rnp_input_from_memory(&input, plaintext.data(), plaintext.size(), false) == RNP_SUCCESS &&
      rnp_output_to_memory(&output, 0) == RNP_SUCCESS && rnp_op_verify_create(&op, ffi, input, output) == RNP_SUCCESS) {
    const rnp_result_t result = rnp_op_verify_execute(op);
    // The buffer stays the output's own, since the getter is asked for no copy. It has to be
    // copied into a Bytes before the output is destroyed.
    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    // The packets carry no signatures, so RNP's complaint that it found none still means the data
    // was read through. Other errors leave the result empty, which stands for RNP refusing the
    // message.
    if (result == RNP_SUCCESS || result == RNP_ERROR_NO_SIGNATURES_FOUND) {
      // RNP hands out no buffer for nothing written.
      written = rnp_output_memory_get_buf(output, &bytes, &length, false) == RNP_SUCCESS ? Bytes(bytes, bytes + length)
                                                                                          : Bytes();
    }
  }
  // The operation goes first because it works on the input and the output, and the ffi it was made
  // from goes last.
  rnp_op_verify_destroy(op);
  rnp_output_destroy(output);
  rnp_input_destroy(input);
  rnp_ffi_destroy(ffi);
  return written;
}

// A plaintext read in uneven pieces; from failAt on, reads fail.
struct Reading {
  explicit Reading(Bytes bytes, std::size_t failAt = SIZE_MAX) : bytes(std::move(bytes)), failAt(failAt) {}
  // The function returned holds a pointer to this object and moves its position, so the Reading
  // must outlive whatever reads through it and must not be moved meanwhile.
  LiteralData::PlaintextRead Function() {
    return [this](std::uint8_t* out, std::size_t length, std::size_t* read) {
      *read = 0;
      // Failure and end of data are told apart by the return value: false from failAt on, but true
      // with zero bytes read once the plaintext is used up. A failAt past the end never takes
      // effect.
      if (at >= failAt) return false;
      // The failAt term makes the good bytes stop exactly there. With failAt at 3 MiB (3145728)
      // and requests of at least 70001, 44 reads give 3080044 bytes, the next gives 65684, and the
      // one after fails. The odd cap also keeps reads from lining up with packet chunks.
      const std::size_t given = std::min({length, bytes.size() - at, failAt - at, std::size_t{70001}});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), given, out);
      at += given;
      *read = given;
      return true;
    };
  }
  Bytes bytes;
  std::size_t failAt;
  std::size_t at = 0;
};

struct Written {
  bool opened = false;
  // Means something only when opened is true; it keeps this starting value when Open gives nothing
  // back.
  Outcome outcome = Outcome::Written;
  Bytes data;
  Bytes start;  // what Open read, when it did not open
};

// Runs the stage as a caller would: Open looks at the start of the plaintext, then WriteBody
// pushes the data into a collecting output. The reading is declared before the literal, so it is
// destroyed after it and the read function stays valid throughout.
Written WriteOut(const Bytes& plaintext, const std::shared_ptr<WorkerPool>& pool, std::size_t failAt = SIZE_MAX,
                 std::size_t refuseAfter = SIZE_MAX) {
  Reading reading(plaintext, failAt);
  Written written;
  const auto literal = LiteralData::Open(reading.Function(), written.start);
  if (literal == nullptr) return written;
  written.opened = true;
  bool refused = false;
  written.outcome = literal->WriteBody(
      [&](const std::uint8_t* data, std::size_t length) {
        EXPECT_FALSE(refused) << "written to after a refusal";
        // The check comes before the append, so the collected data never grows past refuseAfter
        // and a refused piece leaves no part of itself behind. A limit of 0 refuses the first
        // piece that has any bytes; SIZE_MAX refuses none.
        if (written.data.size() + length > refuseAfter) {
          refused = true;
          return false;
        }
        written.data.insert(written.data.end(), data, data + length);
        return true;
      },
      pool);
  return written;
}

class LiteralDataStage : public ::testing::Test {
 protected:
  // No threads (every write inline), and three.
  const std::shared_ptr<WorkerPool> pools_[2] = {std::make_shared<WorkerPool>(0), std::make_shared<WorkerPool>(3)};
};

TEST_F(LiteralDataStage, WritesWhatRnpWrites) {
  const Bytes data = DecryptTest::Pattern(3 << 20, 5);
  // Numbered lines of text, at least 2 MiB of them, give the compressors something that shrinks,
  // while no two lines are the same and a misplaced piece would show.
  const Bytes text = [] {
    std::string lines;
    for (int line = 0; lines.size() < (2u << 20); ++line) lines += "line " + std::to_string(line) + " of the text\n";
    return Bytes(lines.begin(), lines.end());
  }();
  const Bytes literal = Frame(11, LiteralBody('b', text), Framing::FiveOctetLength);
  const Bytes partialLiteral = Frame(11, LiteralBody('t', text), Framing::PartialChunks, 4096);
  // The two streams go with different packet algorithms: 2 takes a zlib stream with its header and
  // check value, 1 takes raw deflate without them.
  const Bytes zlib = Compressed("zlib", literal);
  const Bytes deflate = Compressed("deflate", partialLiteral);
  // Cut in the length octets of its third chunk: RNP fails there.
  const Bytes unreadableLength =
      Cut(Frame(11, LiteralBody('b', Cut(data, 20000)), Framing::PartialChunks, 8192), 1 + 2 * (1 + 8192) + 2);
  // Its stated length ends in the middle of its stream.
  Bytes shorter = CompressedPacket(2, zlib, Framing::FiveOctetLength);
  const std::uint32_t stated = static_cast<std::uint32_t>(shorter.size() / 2);
  // Writes the new length over octets 2 to 5, highest first, after the tag and the octet that
  // announces a four-octet length. A stated length of 0x00012345 becomes 00 01 23 45.
  for (int i = 0; i < 4; ++i) shorter[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stated >> (24 - 8 * i));

  struct Case {
    const char* name;
    Bytes plaintext;
    // Tells only whether Open accepts the packets. A damaged or cut message can be true here and
    // still fail while its body is written; RNP's result decides which is expected.
    bool engineWrites;
  };
  const Case cases[] = {
      {"literal, fixed length", literal, true},
      {"literal, partial lengths", partialLiteral, true},
      {"literal, old format to the end", Frame(11, LiteralBody('u', data), Framing::OldToEndOfInput), true},
      {"literal, empty", Frame(11, LiteralBody('b', {}), Framing::FiveOctetLength), true},
      {"literal cut short", Cut(literal, literal.size() / 2), true},
      {"literal, a chunk length cut", unreadableLength, true},
      {"literal, then another packet", Joined({literal, Frame(11, LiteralBody('b', data), Framing::FiveOctetLength)}),
       true},
      {"ZLIB, fixed length", CompressedPacket(2, zlib, Framing::FiveOctetLength), true},
      {"ZLIB, a fixed length shorter than its stream", shorter, true},
      {"ZIP, partial lengths", CompressedPacket(1, deflate, Framing::PartialChunks, 512), true},
      {"BZip2 of random data", CompressedPacket(3, Compressed("bzip2", Frame(11, LiteralBody('b', data), Framing::OldFourOctet)),
                                               Framing::OldToEndOfInput),
       true},
      {"ZIP of stored blocks", CompressedPacket(1, StoredDeflate(literal), Framing::OldToEndOfInput), true},
      {"ZIP, a stored block damaged", CompressedPacket(1, StoredDeflate(literal, 3), Framing::OldToEndOfInput), true},
      {"ZLIB cut", CompressedPacket(2, Cut(zlib, zlib.size() * 2 / 3), Framing::OldToEndOfInput), true},
      {"ZLIB cut in its check value", CompressedPacket(2, Cut(zlib, zlib.size() - 2), Framing::OldToEndOfInput), true},
      {"ZLIB with nothing after the header", CompressedPacket(2, Cut(zlib, 2), Framing::OldToEndOfInput), false},
      {"compressed, then another packet",
       Joined({CompressedPacket(2, zlib, Framing::PartialChunks), Frame(11, LiteralBody('b', data), Framing::FiveOctetLength)}),
       true},
      {"compressed twice", CompressedPacket(2, Compressed("zlib", CompressedPacket(2, zlib, Framing::OldToEndOfInput)),
                                            Framing::OldToEndOfInput),
       false},
      {"uncompressed compressed packet", CompressedPacket(0, literal, Framing::OldToEndOfInput), false},
      {"a one-pass signature first", Joined({Frame(4, Bytes(13, 1), Framing::FiveOctetLength), literal}), false},
      {"literal of an unknown format", Frame(11, LiteralBody('q', text), Framing::FiveOctetLength), false},
      {"literal header cut", Cut(literal, 8), false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::optional<Bytes> rnp = RnpReads(test.plaintext);
    for (const auto& pool : pools_) {
      SCOPED_TRACE(pool->Workers() == 0 ? "no threads" : "three threads");
      const Written written = WriteOut(test.plaintext, pool);
      // A wrong answer ends the whole test, as the checks below depend on which way the message
      // went.
      ASSERT_EQ(written.opened, test.engineWrites);
      if (!written.opened) {
        // RNP is then given everything read, from the start.
        ASSERT_LE(written.start.size(), test.plaintext.size());
        // The bytes Open consumed must be an exact start of the plaintext, or RNP would be handed
        // a different message. The size check above keeps this comparison inside the plaintext.
        EXPECT_TRUE(std::equal(written.start.begin(), written.start.end(), test.plaintext.begin()));
        continue;
      }
      // Holds in both directions: the stage may neither accept what RNP rejects nor reject what it
      // accepts. Bytes are compared only when both succeed, so output written ahead of a failure
      // is not held against RNP.
      EXPECT_EQ(written.outcome == Outcome::Written, rnp.has_value()) << "RNP's verdict";
      if (rnp && written.outcome == Outcome::Written) {
        EXPECT_EQ(written.data.size(), rnp->size());
        EXPECT_TRUE(written.data == *rnp) << "the bytes RNP writes";
      }
    }
  }
}

TEST_F(LiteralDataStage, StopsWhereTheOutputOrTheReadFails) {
  const Bytes data = DecryptTest::Pattern(4 << 20, 6);
  const Bytes literal = Frame(11, LiteralBody('b', data), Framing::PartialChunks, 65536);
  const Bytes compressed = CompressedPacket(2, Compressed("zlib", literal), Framing::OldToEndOfInput);
  struct Case {
    const char* name;
    Bytes plaintext;
    // SIZE_MAX in this field or the next turns that failure off, so each case has a single cause
    // and a single expected outcome.
    std::size_t failAt;
    std::size_t refuseAfter;
    Outcome expected;
  };
  const Case cases[] = {
      {"output refuses, literal", literal, SIZE_MAX, 1 << 20, Outcome::OutputFailed},
      {"output refuses at once, compressed", compressed, SIZE_MAX, 0, Outcome::OutputFailed},
      {"read fails, literal", literal, 3 << 20, SIZE_MAX, Outcome::SourceFailed},
      {"read fails, compressed", compressed, compressed.size() / 2, SIZE_MAX, Outcome::SourceFailed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    for (const auto& pool : pools_) {
      const Written written = WriteOut(test.plaintext, pool, test.failAt, test.refuseAfter);
      // The failure has to come in the body: a read that failed while the headers were being read
      // would leave nothing to write and test something else.
      ASSERT_TRUE(written.opened);
      EXPECT_EQ(written.outcome, test.expected);
      EXPECT_LE(written.data.size(), std::min(test.refuseAfter, data.size()));
      // Whatever got out before the stop must be the data's own beginning, without gaps or pieces
      // out of order, on the pool with threads as well.
      EXPECT_TRUE(std::equal(written.data.begin(), written.data.end(), data.begin()));
    }
  }
}

}  // namespace
