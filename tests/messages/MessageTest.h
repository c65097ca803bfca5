// Base of the message tests: PGPEncode and PGPDecode through the export
// libraries with the options the component gives them, the test keys of
// tests/support/engine/keys, a DSA/ElGamal key of our own key builder that prefers
// CAST5 only, and temporary folders for file tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/SdkAbi.h"
#include "engine/core/Diagnostics.h"
#include "tests/support/engine/KeyTest.h"
#include "tests/support/engine/VariadicCall.h"

namespace MessageTesting {

using SdkAbi::EventSignatureData;
using SdkAbi::KeyObjRef;
using SdkAbi::KeySetRef;
using SdkAbi::OptionListRef;
using SdkAbi::SdkError;

inline constexpr const char* kBanner = "Tarnwick message tests 0.1";
inline constexpr std::uint32_t kNoLimit = 0x7FFFFFFF;

// Some lines of text (compresses well) and bytes from a fixed generator
// (does not compress), of the size asked.
std::string TextData(std::size_t size);
std::string RandomData(std::size_t size, std::uint32_t seed = 1);
// The text with one bit of the byte at that offset changed (in armor, a
// letter's case).
std::string Flipped(std::string text, std::size_t at);

// The test keys that cannot be encrypted to, each with the code that says
// why: signing only, expired, revoked.
struct UnusableRecipient {
  const KeyTesting::TestKey* key;
  SdkError expected;
};
inline constexpr UnusableRecipient kUnusableRecipients[] = {
    {&KeyTesting::kUnprotected, TarnwickEngine::kPGPError_KeyCannotEncrypt},
    {&KeyTesting::kExpired, TarnwickEngine::kPGPError_KeyExpired},
    {&KeyTesting::kRevoked, TarnwickEngine::kPGPError_KeyRevoked}};

// A folder of its own for a test, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path dir_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// Every encode, or every decode, takes RNP's road while one of these lives,
// so that a test can hold the two roads against each other.
template <void (*Enable)(bool) noexcept>
class BulkRoadOff {
 public:
  BulkRoadOff() { Enable(false); }
  ~BulkRoadOff() { Enable(true); }
  BulkRoadOff(const BulkRoadOff&) = delete;
  BulkRoadOff& operator=(const BulkRoadOff&) = delete;
};
using RnpEncodesOnly = BulkRoadOff<TarnwickEngine::EnableBulkEncryption>;
using RnpDecodesOnly = BulkRoadOff<TarnwickEngine::EnableBulkDecryption>;
using RnpSignsOnly = BulkRoadOff<TarnwickEngine::EnableEngineSignatures>;

// The outcome of a decode: its result, the data it gave and the signature
// events its handler got.
struct Decoded {
  SdkError result = -1;
  std::string data;
  std::vector<EventSignatureData> events;
};

struct Encoded {
  SdkError result = -1;
  std::string data;
};

class MessageTest : public KeyTesting::KeyTest {
 protected:
  // The calls, with the end marker after the lists.
  SdkError Encode(const OptionLists& lists);
  SdkError Decode(const OptionLists& lists);

  // Options. Each is a list the call it is passed to consumes; data given to
  // InBuffer must outlive that call.
  OptionListRef InBuffer(const std::string& data);
  OptionListRef InFile(const std::string& path);
  OptionListRef OutFile(const std::string& path);
  OptionListRef EncryptTo(KeySetRef set);
  OptionListRef SignWith(KeyObjRef key, const std::string& passphrase = KeyTesting::kPassphrase);
  OptionListRef DetachedSig(const OptionLists& inner = {});
  // The keys of a decode as the component names them in this generation: the
  // set, or the set's database.
  OptionListRef KeysOf(KeySetRef set);
  OptionListRef Passphrase(const char* passphrase = KeyTesting::kPassphrase);
  OptionListRef Armor(bool armor = true);
  OptionListRef Compression(bool compress);
  OptionListRef Version(const char* banner = kBanner);
  OptionListRef RecordEvents(std::vector<EventSignatureData>& events);

  // Buffer in, allocated buffer out (at most maxSize bytes), and the options given.
  Encoded EncodeBuffer(const std::string& data, const OptionLists& options, std::uint32_t maxSize = kNoLimit);
  Decoded DecodeBuffer(const std::string& message, const OptionLists& options, std::uint32_t maxSize = kNoLimit);
  // A detached check of a signature (buffer) over data (buffer).
  Decoded VerifyBuffers(const std::string& data, const std::string& signature, const OptionLists& options);

  // The test keys in new sets, released at the end of the test.
  KeySetRef DsaElGamal() { return ImportFile(KeyTesting::kDsaElGamal); }
  KeySetRef Ed25519() { return ImportFile(KeyTesting::kEd25519); }
  // A fast DSA-1024/ElGamal-2048 pair of the engine's key builder whose
  // only preferred cipher is CAST5 (passphrase kPassphrase); made once per
  // process, as armored secret key text.
  const std::string& Cast5KeyText();
  KeySetRef Cast5Key() { return Import(Cast5KeyText()); }

  // Bytes 0-7 of a key's key-ID record, as hex.
  std::string KeyIDOfKey(KeyObjRef key);
};

// Key ID of an event record, as hex, and whether its bytes 8-35 are zero.
std::string EventKeyID(const EventSignatureData& event);
bool EventKeyIDPaddingIsZero(const EventSignatureData& event);

// Equal bytes; otherwise the sizes and the first difference, not the bytes.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// The tag of the first packet of a binary OpenPGP message.
int FirstPacketTag(const std::string& message);

// The outer packets of a binary message whose packets have fixed lengths
// (none after a partial or indeterminate length).
struct PacketSpan {
  int tag = -1;
  std::size_t start = 0;  // of the header
  std::size_t body = 0;
  std::size_t end = 0;
};
std::vector<PacketSpan> OuterPackets(const std::string& message);
// The message with the header of that packet saying its body is length
// bytes long (new format), the bytes themselves unchanged.
std::string WithBodyLength(const std::string& message, const PacketSpan& packet, std::size_t length);

}  // namespace MessageTesting
