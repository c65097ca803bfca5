// Importing keys into a new database, exporting the keys of a set.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/OptionList.h"
#include "engine/core/OptionLists.h"
#include "engine/core/Registry.h"
#include "engine/io/FileObjects.h"
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"
#include "engine/io/StreamOptions.h"
#include "engine/keys/KeyCalls.h"
#include "engine/keys/KeyDB.h"
#include "engine/keys/KeySets.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::KeyCalls {
namespace {

// The options of a single-list call: the list itself (a temporary one is
// consumed first, however the call ends), closed by the context's closing list.
OptionSequence SingleListOptions(ContextRef context, OptionListRef options, OptionListRef closing) {
  OptionSequence collected = CollectSingleList(options);
  RequireContext(context);
  Check(IsClosingListOf(context, closing));
  return collected;
}

// The input the options name (the last input option, buffer or file),
// imported into the database.
void ImportInput(KeyDB& db, const OptionSequence& options) {
  for (auto option = options.rbegin(); option != options.rend(); ++option) {
    if (option->type == OptionType::InputBuffer) {
      const auto* input = option->As<CallerBuffer>();
      Check(input != nullptr, kPGPError_InternalError);
      db.ImportKeys(static_cast<const std::uint8_t*>(input->data), input->length);
      return;
    }
    if (option->type == OptionType::InputFile) {
      const ObjectRef* spec = option->As<ObjectRef>();
      Check(spec != nullptr, kPGPError_InternalError);
      const Rnp::SecureBytes bytes = Io::ReadWholeFile(FileSpecPath(*spec));
      db.ImportKeys(bytes.data(), bytes.size());
      return;
    }
  }
  throw EngineError(kPGPError_OptionNotFound);
}

bool Flag(const OptionSequence& options, OptionType type) {
  const Option* option = FindLastOption(options, type);
  const bool* value = option != nullptr ? option->As<bool>() : nullptr;
  return value != nullptr && *value;
}

std::string Text(const OptionSequence& options, OptionType type) {
  const Option* option = FindLastOption(options, type);
  const std::string* value = option != nullptr ? option->As<std::string>() : nullptr;
  return value != nullptr ? *value : std::string();
}

// Where the export goes (the last output option): an allocated block, whose
// address and length are cleared at once, or a file, written whole or not at
// all. Nothing reaches the caller before Commit.
Io::OutputSpec OutputOf(const OptionSequence& options) {
  for (auto option = options.rbegin(); option != options.rend(); ++option) {
    if (auto output = Io::AsOutput(*option)) return *output;
  }
  throw EngineError(kPGPError_OptionNotFound);
}

// All keys of the set, one after the other: with their secret parts where
// asked for and present, else public; each with its subkeys.
SdkError ExportSet(const KeySet& set, const OptionSequence& options) {
  const Io::OutputSpec output = OutputOf(options);
  const bool withSecrets = Flag(options, OptionType::ExportPrivateKeys);
  const std::shared_ptr<KeyDB> db = set.Database();

  Rnp::SecureBytes data;
  bool anySecret = false;
  for (const std::string& fingerprint : set.Members()) {
    const Rnp::Key key = Rnp::RequireKey(db->Ffi(), fingerprint);
    const bool secret = withSecrets && Rnp::Flag(key.get(), rnp_key_have_secret);
    anySecret = anySecret || secret;
    const Rnp::SecureBytes one =
        Rnp::Export(key.get(), (secret ? RNP_KEY_EXPORT_SECRET : RNP_KEY_EXPORT_PUBLIC) | RNP_KEY_EXPORT_SUBKEYS);
    data.insert(data.end(), one.begin(), one.end());
  }
  // Armored unless the caller asks for binary: key texts are pasted and mailed.
  const Option* armorOption = FindLastOption(options, OptionType::ArmorOutput);
  std::optional<Io::ArmorKind> armor;
  if (armorOption == nullptr || Flag(options, OptionType::ArmorOutput)) {
    armor = anySecret ? Io::ArmorKind::PrivateKeyBlock : Io::ArmorKind::PublicKeyBlock;
  }
  Io::OutputChain chain(output, armor, Text(options, OptionType::VersionString));
  chain.Entry().Write(data.data(), data.size());
  chain.Commit();
  return kPGPError_NoError;
}

}  // namespace

// Each call collects its options first: the temporary lists among them are
// consumed however the call ends.
SdkError ImportKeySet(ContextRef context, KeySetRef* outSet, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  Check(outSet != nullptr);
  *outSet = nullptr;
  RequireContext(context);
  KeyDBLease db = KeyDB::Create();
  ImportInput(*db, options);
  *outSet = Publish<KeySetRef>(KeySet::Whole(std::move(db)));
  return kPGPError_NoError;
}

SdkError Import(ContextRef context, KeyDBRef* outDB, OptionListRef options, OptionListRef closing) {
  if (outDB != nullptr) *outDB = nullptr;
  const OptionSequence collected = SingleListOptions(context, options, closing);
  Check(outDB != nullptr);
  const KeyDBLease db = KeyDB::Create();
  ImportInput(*db, collected);
  db->HoldForCaller();
  *outDB = db->Handle();
  return kPGPError_NoError;
}

SdkError ExportKeySet(KeySetRef set, const OptionListArgs& args) {
  const OptionSequence options = CollectOptions(args);
  return ExportSet(*Require<KeySet>(set), options);
}

SdkError Export(ContextRef context, OptionListRef options, OptionListRef closing) {
  const OptionSequence collected = SingleListOptions(context, options, closing);
  const Option* setOption = FindLastOption(collected, OptionType::ExportKeySet);
  Check(setOption != nullptr, kPGPError_OptionNotFound);
  const ObjectRef* object = setOption->As<ObjectRef>();
  const auto keySet = object != nullptr ? std::dynamic_pointer_cast<KeySet>(*object) : nullptr;
  Check(keySet != nullptr);
  return ExportSet(*keySet, collected);
}

}  // namespace TarnwickEngine::KeyCalls
