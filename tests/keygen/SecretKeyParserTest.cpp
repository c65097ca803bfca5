// The secret-key packet parser: what it must take (both header formats, the
// packets RNP and the builder write) and what it must refuse, cleanly and
// without reading past its input.
#include <gtest/gtest.h>

#include <botan/dl_group.h>
#include <botan/dsa.h>

#include <functional>
#include <string>
#include <vector>

#include "RnpSupport.h"
#include "TestKeys.h"

namespace KeygenTest {
namespace {

using FastKeys::Status;
using Packet = Botan::secure_vector<uint8_t>;

enum class Header { New, NewFiveOctet, OldTwoOctet, OldFourOctet, OldIndeterminate, NewPartial };

// The fields of a DSA secret-key packet, written out independently of the
// builder so that each can be broken on its own.
struct PacketFields {
  Header header = Header::New;
  uint8_t tag = 5;
  uint8_t version = 4;
  uint8_t algorithm = 17;
  uint8_t usage = 0;
  Botan::BigInt p, q, g, y, x;
  int checksumDelta = 0;
  bool leadingZeroInX = false;
  std::size_t extraBodyOctets = 0;
};

void Put16(Packet& out, std::size_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put32(Packet& out, std::size_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

void PutMpi(Packet& out, const Botan::BigInt& value, bool leadingZero = false) {
  Put16(out, value.bits() + (leadingZero ? 8 : 0));
  if (leadingZero) {
    out.push_back(0);
  }
  const Packet magnitude = Botan::BigInt::encode_locked(value);
  out.insert(out.end(), magnitude.begin(), magnitude.end());
}

Packet Write(const PacketFields& f) {
  Packet body;
  body.push_back(f.version);
  Put32(body, kCreated);
  body.push_back(f.algorithm);
  for (const Botan::BigInt* mpi : {&f.p, &f.q, &f.g, &f.y}) {
    PutMpi(body, *mpi);
  }
  body.push_back(f.usage);
  const std::size_t secretStart = body.size();
  PutMpi(body, f.x, f.leadingZeroInX);
  unsigned sum = 0;
  for (std::size_t i = secretStart; i < body.size(); ++i) {
    sum += body[i];
  }
  Put16(body, (sum + static_cast<unsigned>(f.checksumDelta)) & 0xFFFF);
  body.insert(body.end(), f.extraBodyOctets, 0);

  Packet packet;
  packet.reserve(body.size() + 6);
  switch (f.header) {
    case Header::New:  // bodies of these keys take the two-octet form
      packet.push_back(static_cast<uint8_t>(0xC0 | f.tag));
      packet.push_back(static_cast<uint8_t>(((body.size() - 192) >> 8) + 192));
      packet.push_back(static_cast<uint8_t>(body.size() - 192));
      break;
    case Header::NewFiveOctet:
      packet.push_back(static_cast<uint8_t>(0xC0 | f.tag));
      packet.push_back(0xFF);
      Put32(packet, body.size());
      break;
    case Header::OldTwoOctet:
      packet.push_back(static_cast<uint8_t>(0x80 | (f.tag << 2) | 1));
      Put16(packet, body.size());
      break;
    case Header::OldFourOctet:
      packet.push_back(static_cast<uint8_t>(0x80 | (f.tag << 2) | 2));
      Put32(packet, body.size());
      break;
    case Header::OldIndeterminate:
      packet.push_back(static_cast<uint8_t>(0x80 | (f.tag << 2) | 3));
      break;
    case Header::NewPartial:
      packet.push_back(static_cast<uint8_t>(0xC0 | f.tag));
      packet.push_back(0xE9);  // a partial length of 512
      break;
  }
  packet.insert(packet.end(), body.begin(), body.end());
  return packet;
}

PacketFields ValidFields() {
  const Botan::DL_Group group("dsa/jce/1024");
  const Botan::DSA_PrivateKey key(Rng(), group);
  PacketFields f;
  f.p = group.get_p();
  f.q = group.get_q();
  f.g = group.get_g();
  f.y = key.get_y();
  f.x = key.get_x();
  return f;
}

// A successful parse left in the output, so a refusal has to clear it.
FastKeys::DsaSecretKey Stale() {
  FastKeys::DsaSecretKey key;
  key.x = 12345;
  key.publicBody = {4, 0, 0, 0, 0, 17};
  return key;
}

bool Cleared(const FastKeys::DsaSecretKey& key) {
  return key.publicBody.empty() && key.x.is_zero() && key.p.is_zero();
}

TEST(SecretKeyParser, TakesEveryDefiniteHeaderForm) {
  const PacketFields valid = ValidFields();
  for (Header header : {Header::New, Header::NewFiveOctet, Header::OldTwoOctet,
                        Header::OldFourOctet}) {
    SCOPED_TRACE(static_cast<int>(header));
    PacketFields f = valid;
    f.header = header;
    FastKeys::DsaSecretKey key;
    ASSERT_EQ(FastKeys::ParseDsaSecretKeyPacket(Write(f), key), Status::Ok);
    EXPECT_EQ(key.creationTime, kCreated);
    EXPECT_EQ(key.p, valid.p);
    EXPECT_EQ(key.q, valid.q);
    EXPECT_EQ(key.g, valid.g);
    EXPECT_EQ(key.y, valid.y);
    EXPECT_EQ(key.x, valid.x);
    EXPECT_EQ(key.keyId, TarnwickEngine::OpenPgp::KeyIdOf(key.fingerprint));
  }
}

TEST(SecretKeyParser, ReadsTheBuildersOwnKeyAndIgnoresWhatFollowsIt) {
  const FastKeys::BuiltKey primary = MakePrimary();
  FastKeys::DsaSecretKey key;
  ASSERT_EQ(FastKeys::ParseDsaSecretKeyPacket(primary.packets, key), Status::Ok);
  EXPECT_EQ(key.fingerprint, primary.fingerprint);
  EXPECT_EQ(key.keyId, primary.keyId);
  EXPECT_EQ(key.creationTime, kCreated);
}

TEST(SecretKeyParser, RefusesBrokenPackets) {
  struct Case {
    const char* name;
    std::function<void(PacketFields&)> breakIt;
    Status expected;
  };
  const Botan::BigInt wideQ = (Botan::BigInt(1) << 300) + 1;
  const Case cases[] = {
      {"checksum off by one", [](PacketFields& f) { f.checksumDelta = 1; }, Status::BadChecksum},
      {"public-key packet", [](PacketFields& f) { f.tag = 6; }, Status::NotSecretKey},
      {"secret-subkey packet", [](PacketFields& f) { f.tag = 7; }, Status::NotSecretKey},
      {"version 3", [](PacketFields& f) { f.version = 3; }, Status::UnsupportedVersion},
      {"version 5", [](PacketFields& f) { f.version = 5; }, Status::UnsupportedVersion},
      {"RSA", [](PacketFields& f) { f.algorithm = 1; }, Status::WrongAlgorithm},
      {"ElGamal", [](PacketFields& f) { f.algorithm = 16; }, Status::WrongAlgorithm},
      {"protected, SHA-1 check", [](PacketFields& f) { f.usage = 254; }, Status::ProtectedSecret},
      {"protected, checksum", [](PacketFields& f) { f.usage = 255; }, Status::ProtectedSecret},
      {"protected, bare cipher", [](PacketFields& f) { f.usage = 7; }, Status::ProtectedSecret},
      {"y not g^x", [](PacketFields& f) { f.y = (f.y * f.g) % f.p; }, Status::InconsistentKey},
      {"x of another key", [](PacketFields& f) { f.x += 1; }, Status::InconsistentKey},
      {"x not below q", [](PacketFields& f) { f.x += f.q; }, Status::InconsistentKey},
      {"g not of order q", [](PacketFields& f) { f.g = 2; }, Status::InconsistentKey},
      {"even p", [](PacketFields& f) { f.p += 1; }, Status::InconsistentKey},
      {"q over 256 bits", [wideQ](PacketFields& f) { f.q = wideQ; }, Status::UnsupportedKey},
      {"octets after checksum", [](PacketFields& f) { f.extraBodyOctets = 1; },
       Status::MalformedPacket},
      {"MPI with a leading zero octet", [](PacketFields& f) { f.leadingZeroInX = true; },
       Status::MalformedPacket},
      {"indeterminate length", [](PacketFields& f) { f.header = Header::OldIndeterminate; },
       Status::MalformedPacket},
      {"partial length", [](PacketFields& f) { f.header = Header::NewPartial; },
       Status::MalformedPacket},
  };
  const PacketFields valid = ValidFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketFields f = valid;
    c.breakIt(f);
    FastKeys::DsaSecretKey key = Stale();
    EXPECT_EQ(FastKeys::ParseDsaSecretKeyPacket(Write(f), key), c.expected);
    EXPECT_TRUE(Cleared(key));
  }
}

TEST(SecretKeyParser, RefusesEveryTruncation) {
  const Packet packet = Write(ValidFields());
  // Cut the input anywhere: the header then claims more than there is.
  for (std::size_t length = 0; length < packet.size(); ++length) {
    SCOPED_TRACE("input cut to " + std::to_string(length));
    // A copy of exactly that size, so a read past it is caught by the sanitizer.
    const std::vector<uint8_t> cut(packet.begin(), packet.begin() + length);
    FastKeys::DsaSecretKey key = Stale();
    EXPECT_EQ(FastKeys::ParseDsaSecretKeyPacket(cut, key), Status::MalformedPacket);
    EXPECT_TRUE(Cleared(key));
  }
  // Cut the body and shorten the header to match: the fields run out.
  const std::vector<uint8_t> body(packet.begin() + 3, packet.end());
  for (std::size_t length = 0; length < body.size(); ++length) {
    SCOPED_TRACE("body cut to " + std::to_string(length));
    std::vector<uint8_t> cut = {0xC5, 0xFF, static_cast<uint8_t>(length >> 24),
                                static_cast<uint8_t>(length >> 16),
                                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    cut.insert(cut.end(), body.begin(), body.begin() + length);
    FastKeys::DsaSecretKey key;
    EXPECT_EQ(FastKeys::ParseDsaSecretKeyPacket(cut, key), Status::MalformedPacket);
  }
}

TEST(SecretKeyParser, RefusesRnpsProtectedExport) {
  const FastKeys::BuiltKey primary = MakePrimary();
  Ffi ffi = NewFfi();
  ASSERT_EQ(Import(ffi.get(), primary.packets), RNP_SUCCESS);
  Key key = Locate(ffi.get(), Hex(primary.fingerprint));
  ASSERT_TRUE(key);
  ASSERT_EQ(rnp_key_protect(key.get(), "479", nullptr, nullptr, nullptr, 0), RNP_SUCCESS);
  const std::vector<uint8_t> exported = Export(key.get(), RNP_KEY_EXPORT_SECRET);
  ASSERT_FALSE(exported.empty());

  FastKeys::DsaSecretKey parsed;
  EXPECT_EQ(FastKeys::ParseDsaSecretKeyPacket(exported, parsed), Status::ProtectedSecret);
  FastKeys::SubkeyRequest request;
  request.creationTime = kCreated;
  FastKeys::BuiltKey subkey;
  subkey.packets = {1, 2, 3};
  EXPECT_EQ(FastKeys::BuildElGamalSubkey(exported, request, Rng(), subkey),
            Status::ProtectedSecret);
  EXPECT_TRUE(subkey.packets.empty());
}

}  // namespace
}  // namespace KeygenTest
