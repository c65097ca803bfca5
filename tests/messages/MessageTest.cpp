/*
 * Drives the SDK's variadic encode and decode entry points for the message tests and turns their
 * results into plain strings and event lists. Small builders make one option list each;
 * EncodeBuffer, DecodeBuffer and VerifyBuffers put these together with input, output and event
 * options, run the call, copy the block it handed out and free it. Addresses of local results go
 * into the options before the call, so those locals must stay in place until it returns. Test
 * data, temporary files and a reusable key come from here too, and the packet functions at the end
 * find packet borders by hand and rewrite lengths, independently of the SDK.
 */
#include "tests/messages/MessageTest.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

namespace MessageTesting {
namespace {

using SdkAbi::OptionListEnd;

// Copies the signature data out of the event, so the record stays usable after the callback
// returns. Other events pass unrecorded, and the result 0 lets the operation continue. userValue
// must be the vector that RecordEvents registered.
SdkError RecordEvent(SdkAbi::ContextRef, SdkAbi::Event* event, void* userValue) {
  if (event != nullptr && event->type == SdkAbi::kSignatureEvent) {
    static_cast<std::vector<EventSignatureData>*>(userValue)->push_back(event->data.signatureData);
  }
  return 0;
}

}  // namespace

std::string TextData(std::size_t size) {
  std::string text;
  text.reserve(size + 80);
  // Whole lines are added until the size is reached, then the surplus is cut: 100 octets come from
  // two lines of 53, cut from 106. The last line may thus lack its line end, and size 0 gives an
  // empty text.
  for (int line = 0; text.size() < size; ++line) {
    text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog.\n";
  }
  text.resize(size);
  return text;
}

std::string RandomData(std::size_t size, std::uint32_t seed) {
  // The standard fixes this generator's sequence, so a seed gives the same octets on every
  // platform and a failure can be repeated.
  std::mt19937 generator(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(generator() & 0xFF);
  return data;
}

std::string Flipped(std::string text, std::size_t at) {
  // Works on its own copy and throws if at lies past the end. Flipping 0x20 turns A into a, and a
  // second flip restores it.
  text.at(at) = static_cast<char>(text[at] ^ 0x20);
  return text;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-messages-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer. On failure dir_
  // stays empty, which the destructor relies on.
  if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  EXPECT_FALSE(dir_.empty()) << "cannot make a temporary folder";
}

TempFolder::~TempFolder() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, just like an empty file, so callers
  // that care must check for existence.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

SdkError MessageTest::Encode(const OptionLists& lists) {
  return static_cast<SdkError>(
      CallVariadic(EntryAddress(sdk().PGPEncode), false, {context()}, lists, Closing::WithEndMarker));
}

SdkError MessageTest::Decode(const OptionLists& lists) {
  return static_cast<SdkError>(
      CallVariadic(EntryAddress(sdk().PGPDecode), false, {context()}, lists, Closing::WithEndMarker));
}

OptionListRef MessageTest::InBuffer(const std::string& data) {
  // The length goes along, so the data may hold NUL octets. It is cut to 32 bits, which limits the
  // input to less than 4 GiB.
  return sdk().PGPOInputBuffer(context(), data.data(), static_cast<std::uint32_t>(data.size()));
}

OptionListRef MessageTest::InFile(const std::string& path) {
  SdkAbi::FileSpecRef spec = nullptr;
  EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), path.c_str(), &spec), 0);
  // The release is handed to AtEnd and not done here, because the option made from the spec is
  // still to be used by the caller.
  AtEnd([this, spec] { EXPECT_EQ(sdk().PGPFreeFileSpec(spec), 0); });
  return sdk().PGPOInputFile(context(), spec);
}

OptionListRef MessageTest::OutFile(const std::string& path) {
  SdkAbi::FileSpecRef spec = nullptr;
  EXPECT_EQ(sdk().PGPNewFileSpecFromFullPath(context(), path.c_str(), &spec), 0);
  AtEnd([this, spec] { EXPECT_EQ(sdk().PGPFreeFileSpec(spec), 0); });
  return sdk().PGPOOutputFile(context(), spec);
}

OptionListRef MessageTest::EncryptTo(KeySetRef set) { return sdk().PGPOEncryptToKeySet(context(), set); }

OptionListRef MessageTest::SignWith(KeyObjRef key, const std::string& passphrase) {
  // Passed by length, so that an empty passphrase or one with a NUL reaches the SDK as it is.
  const OptionListRef phrase =
      sdk().PGPOPassphraseBuffer(context(), passphrase.data(), static_cast<std::uint32_t>(passphrase.size()));
  return reinterpret_cast<OptionListRef>(CallVariadic(EntryAddress(sdk().PGPOSignWithKey), true, {context(), key},
                                                      {phrase}, Closing::WithEndMarker));
}

OptionListRef MessageTest::DetachedSig(const OptionLists& inner) {
  // With no inner options this asks an encode for a detached signature; for verifying, the signed
  // data goes inside, as VerifyBuffers does.
  return reinterpret_cast<OptionListRef>(
      CallVariadic(EntryAddress(sdk().PGPODetachedSig), true, {context()}, inner, Closing::WithEndMarker));
}

OptionListRef MessageTest::KeysOf(KeySetRef set) {
  // Without key sets as an option type, the key database behind the set is named instead.
  return KeySets() ? sdk().PGPOKeySetRef(context(), set)
                   : sdk().PGPOKeyDBRef(context(), sdk().PGPPeekKeySetKeyDB(set));
}

OptionListRef MessageTest::Passphrase(const char* passphrase) { return sdk().PGPOPassphrase(context(), passphrase); }
OptionListRef MessageTest::Armor(bool armor) { return sdk().PGPOArmorOutput(context(), armor ? 1 : 0); }
OptionListRef MessageTest::Compression(bool compress) { return sdk().PGPOCompression(context(), compress ? 1 : 0); }
OptionListRef MessageTest::Version(const char* banner) { return sdk().PGPOVersionString(context(), banner); }

OptionListRef MessageTest::RecordEvents(std::vector<EventSignatureData>& events) {
  // The vector's address is kept in the option, so the vector must neither move nor end before the
  // encode or decode has run.
  return sdk().PGPOEventHandler(context(), &RecordEvent, &events);
}

Encoded MessageTest::EncodeBuffer(const std::string& data, const OptionLists& options, std::uint32_t maxSize) {
  void* block = nullptr;
  std::uint32_t length = 0;
  // The SDK fills block and length during Encode, not here. Both start as null and zero, so an
  // untouched output is told apart below.
  OptionLists lists{InBuffer(data), sdk().PGPOAllocatedOutputBuffer(context(), &block, maxSize, &length)};
  lists.insert(lists.end(), options.begin(), options.end());
  Encoded encoded;
  encoded.result = Encode(lists);
  if (encoded.result != 0) {
    EXPECT_EQ(block, nullptr) << "a failed encode handed out a block";
  }
  // A success without a block leaves the data empty. Otherwise the octets are copied before the
  // SDK gets its block back.
  if (block != nullptr) {
    encoded.data.assign(static_cast<const char*>(block), length);
    EXPECT_EQ(sdk().PGPFreeData(block), 0);
  }
  return encoded;
}

Decoded MessageTest::DecodeBuffer(const std::string& message, const OptionLists& options, std::uint32_t maxSize) {
  void* block = nullptr;
  std::uint32_t length = 0;
  // Declared before the options, which take the address of its event list. Events recorded before
  // a failure are returned along with the error code.
  Decoded decoded;
  OptionLists lists{InBuffer(message), sdk().PGPOAllocatedOutputBuffer(context(), &block, maxSize, &length),
                    RecordEvents(decoded.events)};
  lists.insert(lists.end(), options.begin(), options.end());
  decoded.result = Decode(lists);
  if (decoded.result != 0) {
    EXPECT_EQ(block, nullptr) << "a failed decode handed out a block";
  }
  if (block != nullptr) {
    decoded.data.assign(static_cast<const char*>(block), length);
    EXPECT_EQ(sdk().PGPFreeData(block), 0);
  }
  return decoded;
}

Decoded MessageTest::VerifyBuffers(const std::string& data, const std::string& signature,
                                   const OptionLists& options) {
  Decoded decoded;
  // The signature is the message to decode, and the data it covers is nested in the detached
  // option; swapped, the data would be read as the message.
  OptionLists lists{DetachedSig({InBuffer(data)}), InBuffer(signature), RecordEvents(decoded.events)};
  lists.insert(lists.end(), options.begin(), options.end());
  decoded.result = Decode(lists);
  return decoded;
}

const std::string& MessageTest::Cast5KeyText() {
  static std::string text;
  // The key is made once per process and shared by later calls, since generating it is slow. If
  // making it failed, the text is still empty and the next call tries again.
  if (!text.empty()) return text;
  const auto c = context();
  KeySetRef set = nullptr;
  EXPECT_EQ(sdk().PGPNewKeySet(c, &set), 0);
  AtEnd([this, set] { EXPECT_EQ(sdk().PGPFreeKeySet(set), 0); });
  const std::string name = "Casey Cast <casey@example.org>";
  const std::string passphrase = KeyTesting::kPassphrase;
  // Builds a new passphrase option for each of the two generate calls.
  const auto phrase = [&] {
    return sdk().PGPOPassphraseBuffer(c, passphrase.data(), static_cast<std::uint32_t>(passphrase.size()));
  };
  const std::int32_t cast5[] = {SdkAbi::kCipherCAST5};
  const OptionListRef primary = Build({sdk().PGPOKeyGenName(c, name.data(), static_cast<std::uint32_t>(name.size())),
                                       sdk().PGPOKeyGenParams(c, SdkAbi::kAlgorithmDSA, 1024),
                                       sdk().PGPOKeyGenFast(c, 1), sdk().PGPOPreferredAlgorithms(c, cast5, 1),
                                       sdk().PGPOExpiration(c, 0), phrase(), sdk().PGPOKeySetRef(c, set)});
  KeyObjRef key = nullptr;
  EXPECT_EQ(sdk().PGPGenerateKey(c, &key, primary, sdk().PGPOLastOption(c)), 0);
  // The subkey names its master by the handle from the first call, so the primary must exist by
  // now.
  const OptionListRef sub =
      Build({sdk().PGPOKeyGenMasterKey(c, key), sdk().PGPOKeyGenParams(c, SdkAbi::kAlgorithmElGamal, 2048),
             sdk().PGPOKeyGenFast(c, 1), sdk().PGPOExpiration(c, 0), phrase()});
  KeyObjRef subKey = nullptr;
  EXPECT_EQ(sdk().PGPGenerateSubKey(c, &subKey, sub, sdk().PGPOLastOption(c)), 0);
  // Exported after both keys are made, so that the text holds the ElGamal subkey as well.
  text = Export(set, {true, true, nullptr});
  EXPECT_FALSE(text.empty()) << "the CAST5 key was not made";
  return text;
}

std::string MessageTest::KeyIDOfKey(KeyObjRef key) {
  SdkAbi::KeyID id{};
  EXPECT_EQ(KeyIDOf(key, &id), 0);
  return KeyTesting::Hex(id.bytes, 8);
}

std::string EventKeyID(const EventSignatureData& event) { return KeyTesting::Hex(event.signingKeyID.bytes, 8); }

bool EventKeyIDPaddingIsZero(const EventSignatureData& event) {
  // The key ID takes the first 8 octets of the field; the 28 after them, 8 to 35, must be zero.
  return std::all_of(event.signingKeyID.bytes + 8, event.signingKeyID.bytes + 36, [](std::uint8_t b) { return b == 0; });
}

::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // With both ends given, the comparison stops at the shorter string: abc against abcd reports
  // position 3.
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at "
                                       << (differ.first - actual.begin());
}

int FirstPacketTag(const std::string& message) {
  if (message.empty()) return -1;
  // A packet's first octet has its top bit set; armored text does not and gives -1. New-format
  // headers hold the tag in the low six bits, old ones in bits 2 to 5: 0xC2 and 0x88 are both tag
  // 2.
  const auto first = static_cast<unsigned char>(message[0]);
  if ((first & 0x80) == 0) return -1;
  return (first & 0x40) != 0 ? (first & 0x3F) : ((first >> 2) & 0x0F);
}

std::vector<PacketSpan> OuterPackets(const std::string& message) {
  std::vector<PacketSpan> packets;
  const auto octet = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(message[at])); };
  std::size_t at = 0;
  // The walk ends quietly at the first octet that cannot start a packet, and returns what it found
  // so far. A last packet that claims more than is there is still listed, with its end past the
  // message.
  while (at < message.size() && (octet(at) & 0x80) != 0) {
    PacketSpan packet;
    packet.start = at;
    std::size_t length = 0;
    if ((octet(at) & 0x40) != 0) {
      packet.tag = static_cast<int>(octet(at) & 0x3F);
      if (at + 1 >= message.size()) break;
      const std::size_t first = octet(at + 1);
      if (first < 192) {
        length = first;
        packet.body = at + 2;
      } else if (first < 224 && at + 2 < message.size()) {
        // The octets 193, 8 mean (1 << 8) + 8 + 192 = 456.
        length = ((first - 192) << 8) + octet(at + 2) + 192;
        packet.body = at + 3;
      } else if (first == 255 && at + 5 < message.size()) {
        length = (octet(at + 2) << 24) | (octet(at + 3) << 16) | (octet(at + 4) << 8) | octet(at + 5);
        packet.body = at + 6;
      } else {
        break;  // partial length
      }
    } else {
      packet.tag = static_cast<int>((octet(at) >> 2) & 0x0F);
      // The two low bits of an old header choose 1, 2, 4 or 8 octets. The 8 stands for an
      // indeterminate length, which has no end to compute, so the walk stops there.
      const std::size_t lengthOctets = std::size_t{1} << (octet(at) & 0x03);
      if (lengthOctets > 4 || at + lengthOctets >= message.size()) break;
      for (std::size_t i = 1; i <= lengthOctets; ++i) length = (length << 8) | octet(at + i);
      packet.body = at + 1 + lengthOctets;
    }
    packet.end = packet.body + length;
    packets.push_back(packet);
    at = packet.end;
  }
  return packets;
}

std::string WithBodyLength(const std::string& message, const PacketSpan& packet, std::size_t length) {
  // Writes a new-format header even if the packet had an old one, and leaves the body alone, so
  // the stated length can be made to disagree with the real one. 200 becomes 192, 8, and 8383, the
  // last two-octet length, becomes 223, 255.
  std::string header(1, static_cast<char>(0xC0 | packet.tag));
  if (length < 192) {
    header += static_cast<char>(length);
  } else if (length < 8384) {
    header += static_cast<char>(((length - 192) >> 8) + 192);
    header += static_cast<char>((length - 192) & 0xFF);
  } else {
    header += '\xFF';
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((length >> shift) & 0xFF);
  }
  // Everything from the old body onward is kept, later packets included; only the header is
  // exchanged, so spans computed earlier may no longer fit the result.
  return message.substr(0, packet.start) + header + message.substr(packet.body);
}

}  // namespace MessageTesting
