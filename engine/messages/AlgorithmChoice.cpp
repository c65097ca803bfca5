/*
 * Turns the self-signatures of each recipient's key into one cipher name. The signatures RNP
 * reports are filtered and the newest is kept, its JSON dump is scanned as text for the preference
 * list, and the lists of the recipients are then matched against a table ordered by strength. A
 * signature or user ID that RNP cannot hand out is passed over, while a failed count of user IDs
 * goes through Rnp::Require. The compression test stands apart and answers from a trial deflate of
 * the sample.
 */
#include "engine/messages/AlgorithmChoice.h"

#include <botan/compression.h>
#include <botan/secmem.h>
#include <rnp/rnp_err.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/EngineError.h"
#include "engine/openpgp/SignatureSubpackets.h"
#include "engine/openpgp/SymmetricAlgorithms.h"
#include "engine/rnp/RnpOperations.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {
namespace {

using OpenPgp::kSymmetricTripleDes;

// Strongest first.
constexpr std::int32_t kByStrength[] = {
    // 256-bit keys
    OpenPgp::kSymmetricAes256, OpenPgp::kSymmetricTwofish, OpenPgp::kSymmetricCamellia256,
    // 192-bit keys
    OpenPgp::kSymmetricAes192, OpenPgp::kSymmetricCamellia192,
    // 128-bit keys, 128-bit blocks
    OpenPgp::kSymmetricAes128, OpenPgp::kSymmetricCamellia128,
    // 64-bit blocks
    OpenPgp::kSymmetricCast5, OpenPgp::kSymmetricBlowfish, OpenPgp::kSymmetricIdea, kSymmetricTripleDes,
};

// A fast deflate level, the one used for the sample.
constexpr std::size_t kSampleLevel = 1;

// A failed query counts as not supported, so the cipher is passed over.
bool Supported(const char* name) {
  bool supported = false;
  return rnp_supports_feature(RNP_FEATURE_SYMM_ALG, name, &supported) == RNP_SUCCESS && supported;
}

std::string Upper(std::string text) {
  // std::toupper is undefined for negative values, which a plain char above 127 may be, hence the
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::size_t SkipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) ++at;
  return at;
}

// The integer at `at` (after spaces); at is moved past it.
std::optional<long> ReadNumber(const std::string& text, std::size_t& at) {
  at = SkipSpace(text, at);
  const std::size_t start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0) ++at;
  // Nine digits at most, up to 999999999, fit every long, so std::stol cannot overflow. A number
  // refused for its length still leaves `at` past its digits.
  if (at == start || at - start > 9) return std::nullopt;
  return std::stol(text.substr(start, at - start));
}

// What a self-signature tells: whether it is one, when it was made, and its
// dump. Revocations and signatures by other keys do not count.
struct SelfSignature {
  std::uint32_t created = 0;
  std::string dump;
};

// keyID must be in upper case already, since only the signature's side is converted here.
std::optional<SelfSignature> AsSelfSignature(rnp_signature_handle_t signature, const std::string& keyID) {
  char* text = nullptr;
  rnp_result_t result = rnp_signature_get_keyid(signature, &text);
  if (Upper(Rnp::TakeString(result, text)) != keyID) return std::nullopt;
  result = rnp_signature_get_type(signature, &text);
  if (Rnp::TakeString(result, text).find("revocation") != std::string::npos) return std::nullopt;
  if (rnp_signature_is_valid(signature, 0) != RNP_SUCCESS) return std::nullopt;
  SelfSignature self;
  if (rnp_signature_get_creation(signature, &self.created) != RNP_SUCCESS) return std::nullopt;
  result = rnp_signature_packet_to_json(signature, 0, &text);
  self.dump = Rnp::TakeString(result, text);
  // An empty dump would look like a key without preferences; dropping the signature lets another
  // one be chosen.
  if (self.dump.empty()) return std::nullopt;
  return self;
}

// Keeps the newer of best and candidate.
void KeepNewest(std::optional<SelfSignature>& best, std::optional<SelfSignature> candidate) {
  // On equal times the one visited later wins, and an empty candidate changes nothing.
  if (candidate && (!best || candidate->created >= best->created)) best = std::move(candidate);
}

std::optional<SelfSignature> NewestOnUserID(rnp_uid_handle_t uid, const std::string& keyID) {
  std::optional<SelfSignature> newest;
  std::size_t count = 0;
  if (rnp_uid_get_signature_count(uid, &count) != RNP_SUCCESS) return newest;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_signature_handle_t raw = nullptr;
    if (rnp_uid_get_signature_at(uid, index, &raw) != RNP_SUCCESS) continue;
    const Signature signature(raw);
    KeepNewest(newest, AsSelfSignature(signature.get(), keyID));
  }
  return newest;
}

std::optional<SelfSignature> NewestOnKey(rnp_key_handle_t key, const std::string& keyID) {
  std::optional<SelfSignature> newest;
  std::size_t count = 0;
  if (rnp_key_get_signature_count(key, &count) != RNP_SUCCESS) return newest;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_signature_handle_t raw = nullptr;
    if (rnp_key_get_signature_at(key, index, &raw) != RNP_SUCCESS) continue;
    const Signature signature(raw);
    KeepNewest(newest, AsSelfSignature(signature.get(), keyID));
  }
  return newest;
}

}  // namespace

std::vector<int> SymmetricAlgorithmsInDump(const std::string& json) {
  static const std::string kType = "\"type\"";
  static const std::string kAlgorithms = "\"algorithms\"";
  std::size_t at = json.find("\"subpackets\"");
  // The closing quote in kType keeps a name such as "type.str" from matching. Each pass moves `at`
  // beyond the match it found, so the loop ends.
  while (at != std::string::npos && (at = json.find(kType, at)) != std::string::npos) {
    at = SkipSpace(json, at + kType.size());
    if (at >= json.size() || json[at] != ':') continue;
    ++at;
    const std::optional<long> type = ReadNumber(json, at);
    // A missing number is an empty optional, which never equals the constant, so that entry is
    // skipped too.
    if (type != OpenPgp::kSubPreferredSymmetric) continue;
    // The algorithms of this subpacket come before the next subpacket's type.
    const std::size_t next = json.find(kType, at);
    std::size_t list = json.find(kAlgorithms, at);
    // When no later "type" exists, next is npos and sets no limit. A list found beyond next
    // belongs to another subpacket and must not be taken for this one.
    if (list == std::string::npos || list > next) return {};
    list = SkipSpace(json, list + kAlgorithms.size());
    if (list >= json.size() || json[list] != ':') return {};
    list = SkipSpace(json, list + 1);
    if (list >= json.size() || json[list] != '[') return {};
    ++list;
    std::vector<int> algorithms;
    while (true) {
      list = SkipSpace(json, list);
      // "[9, 8, 7]" gives {9, 8, 7}, while "[9, 8" gives an empty list, not a partial one: the
      // missing bracket makes ReadNumber fail. Each pass returns or consumes a digit, so the loop
      // ends.
      if (list < json.size() && json[list] == ']') return algorithms;
      const std::optional<long> number = ReadNumber(json, list);
      if (!number) return {};
      algorithms.push_back(static_cast<int>(*number));
      list = SkipSpace(json, list);
      if (list < json.size() && json[list] == ',') ++list;
    }
  }
  return {};
}

std::vector<int> PreferredSymmetricAlgorithms(rnp_key_handle_t primary) {
  const std::string keyID = Upper(Rnp::KeyIDText(primary));
  std::size_t count = 0;
  Rnp::Require(rnp_key_get_uid_count(primary, &count));
  std::optional<SelfSignature> fromPrimaryUserID;
  std::optional<SelfSignature> fromOtherUserID;
  for (std::size_t index = 0; index < count; ++index) {
    rnp_uid_handle_t raw = nullptr;
    if (rnp_key_get_uid_handle_at(primary, index, &raw) != RNP_SUCCESS) continue;
    const Rnp::UserID uid(raw);
    bool valid = false;
    bool isPrimary = false;
    if (rnp_uid_is_valid(uid.get(), &valid) != RNP_SUCCESS || !valid) continue;
    // The result is not checked; isPrimary starts as false, so a user ID whose flag is not set
    // goes with the others.
    rnp_uid_is_primary(uid.get(), &isPrimary);
    KeepNewest(isPrimary ? fromPrimaryUserID : fromOtherUserID, NewestOnUserID(uid.get(), keyID));
  }
  // A signature on a primary user ID wins even over a newer one on another user ID. If the chosen
  // signature has no preference list the result is empty, and no older signature is tried.
  std::optional<SelfSignature> chosen = fromPrimaryUserID ? fromPrimaryUserID : fromOtherUserID;
  if (!chosen) chosen = NewestOnKey(primary, keyID);
  return chosen ? SymmetricAlgorithmsInDump(chosen->dump) : std::vector<int>{};
}

// With one recipient listing AES-256 and AES-128 and another AES-128 and CAST5, the walk down
// kByStrength stops at AES-128. The order inside a recipient's list plays no part, and with no
// recipients the first supported cipher is taken.
const char* ChooseSymmetricAlgorithm(const std::vector<std::vector<int>>& recipients) {
  for (const std::int32_t number : kByStrength) {
    const bool allowed = std::all_of(recipients.begin(), recipients.end(), [&](const std::vector<int>& preferred) {
      return number == kSymmetricTripleDes || std::find(preferred.begin(), preferred.end(), number) != preferred.end();
    });
    // The lookup is dereferenced directly, so every number in kByStrength needs an entry in the
    // table behind FindSymmetricAlgorithm.
    const char* name = OpenPgp::FindSymmetricAlgorithm(number)->rnpName;
    if (allowed && Supported(name)) return name;
  }
  // Reached when RNP supports none of the allowed ciphers, TripleDES included.
  throw EngineError(kPGPError_UnsupportedAlgorithm);
}

bool WorthCompressing(std::span<const std::uint8_t> sample) {
  if (sample.empty()) return false;
  const std::unique_ptr<Botan::Compression_Algorithm> deflate(Botan::make_compressor("deflate"));
  if (deflate == nullptr) return false;
  Botan::secure_vector<std::uint8_t> buffer(sample.begin(), sample.end());
  deflate->start(kSampleLevel);
  // The compressed output replaces the sample's copy in buffer, so its size is the compressed
  // size.
  deflate->finish(buffer);
  // A full sample of 65536 bytes must shrink to 49152 or less. The division rounds down, so a
  // sample under four bytes need not shrink at all.
  return buffer.size() <= sample.size() - sample.size() / 4;
}

}  // namespace TarnwickEngine::Messages
