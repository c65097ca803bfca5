/*
 * Reduces RNP's view of a key to plain values and picks the primary user ID from them.
 * UserIDStates asks RNP about each user ID and has ReadCertifications look for its newest valid
 * self-certification; PrimaryState then decides from those values alone, and PrimaryUserID runs
 * the two in turn. PrimaryState returns a pointer into the caller's vector, which must outlive it
 * and stay unchanged.
 */
#include "engine/keys/SelfSignatures.h"

#include <rnp/rnp_err.h>

#include <cctype>
#include <string_view>

#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::SelfSignatures {
namespace {

// RNP's names of the certification types (0x10 to 0x13).
bool IsCertification(const std::string& type) { return type.rfind("certification (", 0) == 0; }

Rnp::Signature SignatureAt(rnp_uid_handle_t uid, std::size_t index) {
  rnp_signature_handle_t raw = nullptr;
  Rnp::Require(rnp_uid_get_signature_at(uid, index, &raw));
  return Rnp::Signature(raw);
}

std::string TypeOf(rnp_signature_handle_t signature) {
  char* text = nullptr;
  // A statement of its own: within TakeString's argument list, text could be read before RNP sets
  // it, as C++ leaves that order open.
  const rnp_result_t result = rnp_signature_get_type(signature, &text);
  return Rnp::TakeString(result, text);
}

// Upper-case hex, as Rnp::KeyIDText gives it.
std::string IssuerOf(rnp_signature_handle_t signature) {
  char* text = nullptr;
  const rnp_result_t result = rnp_signature_get_keyid(signature, &text);
  std::string issuer = Rnp::TakeString(result, text);
  // The issuer is compared with the key ID as plain text, so a lower-case digit would make a
  // self-certification look like another key's.
  for (char& c : issuer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return issuer;
}

// The newest valid certification of the user ID by the key itself.
void ReadCertifications(rnp_uid_handle_t uid, const std::string& keyID, UserIDState& state) {
  std::size_t count = 0;
  Rnp::Require(rnp_uid_get_signature_count(uid, &count));
  for (std::size_t index = 0; index < count; ++index) {
    const Rnp::Signature signature = SignatureAt(uid, index);
    if (!IsCertification(TypeOf(signature.get())) || IssuerOf(signature.get()) != keyID) continue;
    if (rnp_signature_is_valid(signature.get(), 0) != RNP_SUCCESS) continue;
    std::uint32_t created = 0;
    if (rnp_signature_get_creation(signature.get(), &created) != RNP_SUCCESS) continue;
    // With >= the later of two equal times wins: signatures 0 and 2 both made at 1000 leave
    // newestSignature at 2.
    if (!state.certified || created >= state.newest) {
      state.certified = true;
      state.newest = created;
      // Other keys' signatures are counted too, because NewestCertification indexes all the
      // exported signatures of the user ID with it.
      state.newestSignature = index;
    }
  }
}

// GnuPG's order among user IDs certified at the same second.
bool WinsTie(const std::string& candidate, const std::string& current) {
  if (candidate.size() != current.size()) return candidate.size() > current.size();
  return std::string_view(candidate) > std::string_view(current);
}

bool Newer(const UserIDState& candidate, const UserIDState& current) {
  if (candidate.newest != current.newest) return candidate.newest > current.newest;
  return WinsTie(candidate.text, current.text);
}

}  // namespace

std::vector<UserIDState> UserIDStates(rnp_key_handle_t primary) {
  const std::string keyID = Rnp::KeyIDText(primary);
  std::vector<UserIDState> states;
  const std::size_t count = Rnp::UserIDCount(primary);
  for (std::size_t index = 0; index < count; ++index) {
    const Rnp::UserID uid = Rnp::UserIDAt(primary, index);
    UserIDState state;
    state.index = index;
    // A skipped user ID leaves a gap: with one at 1, states[1].index is 2, so index is not a
    // position in states.
    if (!Rnp::UserIDBytes(uid.get(), state.text)) continue;
    bool flag = false;
    state.flaggedPrimary = rnp_uid_is_primary(uid.get(), &flag) == RNP_SUCCESS && flag;
    bool revoked = false;
    state.revoked = rnp_uid_is_revoked(uid.get(), &revoked) == RNP_SUCCESS && revoked;
    ReadCertifications(uid.get(), keyID, state);
    states.push_back(std::move(state));
  }
  return states;
}

const UserIDState* PrimaryState(const std::vector<UserIDState>& states) {
  if (states.empty()) return nullptr;
  const UserIDState* newest = nullptr;
  const UserIDState* firstLive = nullptr;
  for (const UserIDState& state : states) {
    if (state.revoked) continue;
    // The flag ends the search at once, even when a user ID already seen has a newer
    // certification.
    if (state.flaggedPrimary) return &state;
    if (firstLive == nullptr) firstLive = &state;
    if (state.certified && (newest == nullptr || Newer(state, *newest))) newest = &state;
  }
  if (newest != nullptr) return newest;
  // Reached when no unrevoked user ID is certified; the front is taken when all are revoked.
  return firstLive != nullptr ? firstLive : &states.front();
}

std::string PrimaryUserID(rnp_key_handle_t primary) {
  const std::vector<UserIDState> states = UserIDStates(primary);
  const UserIDState* chosen = PrimaryState(states);
  return chosen != nullptr ? chosen->text : std::string();
}

}  // namespace TarnwickEngine::SelfSignatures
