/*
 * Turns the arguments of one call into a single typed option and publishes it as a temporary
 * one-option list, whose handle is returned. Arguments that need it are checked, copied or
 * resolved to shared references first; then the call goes through SingleOption, where the list is
 * made, with ObjectOption and FlagOption as shorter routes for handles and booleans. A failed
 * check throws before this call publishes its list, so no half-made list stays in the registry.
 */
#include "engine/core/OptionConstructors.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Context.h"
#include "engine/core/EngineError.h"
#include "engine/core/Option.h"
#include "engine/core/OptionLists.h"
#include "engine/core/Registry.h"

namespace TarnwickEngine::OptionConstructors {
namespace {

// Every constructor checks its context before anything else.
OptionListRef SingleOption(ContextRef context, OptionType type, OptionValue value) {
  // Enough for constructors whose arguments cannot fail. Arguments are evaluated before this body
  // runs, so a constructor with checks or copies of its own calls RequireContext itself first;
  // otherwise a bad buffer would be reported ahead of a bad context.
  RequireContext(context);
  OptionSequence options;
  options.push_back(Option{type, std::move(value)});
  return PublishTemporaryOptionList(std::move(options));
}

OptionListRef ObjectOption(ContextRef context, OptionType type, const void* handle, ObjectKind kind) {
  // RequireObject below is evaluated before SingleOption's body, so the context has to be checked
  // here to come first.
  RequireContext(context);
  // The option holds a shared reference, so the object outlives the removal of its handle from the
  // registry.
  return SingleOption(context, type, RequireObject(handle, {kind}));
}

// Booleans arrive as one byte; any non-zero byte is true. Built explicitly,
// as a one-byte integer would otherwise pick the variant's integer alternative.
OptionListRef FlagOption(ContextRef context, OptionType type, PGPBool flag) {
  return SingleOption(context, type, OptionValue(std::in_place_type<bool>, flag != 0));
}

// A null address is only allowed for an empty buffer.
void CheckBuffer(const void* data, std::uint32_t length) { Check(data != nullptr || length == 0); }

std::string CopyBytes(const void* data, std::uint32_t length) {
  CheckBuffer(data, length);
  // Length 0 never touches data, which may then be null. Otherwise exactly length bytes are taken,
  // embedded zeros included.
  return length == 0 ? std::string{} : std::string(static_cast<const char*>(data), length);
}

SubOptions MakeSubOptions(const OptionListArgs& args) {
  // Copied now, so later changes to the source lists do not reach the sub-options; copies of the
  // option share this one sequence.
  return SubOptions{std::make_shared<const OptionSequence>(CollectOptions(args))};
}

}  // namespace

OptionListRef PGPOInputFile(ContextRef context, FileSpecRef spec) {
  return ObjectOption(context, OptionType::InputFile, spec, ObjectKind::FileSpec);
}

OptionListRef PGPOInputBuffer(ContextRef context, const void* data, std::uint32_t length) {
  RequireContext(context);
  CheckBuffer(data, length);
  // Only the address and length are stored: changes the caller makes to the bytes before the
  // option is used will show.
  return SingleOption(context, OptionType::InputBuffer, CallerBuffer{data, length});
}

OptionListRef PGPOOutputFile(ContextRef context, FileSpecRef spec) {
  return ObjectOption(context, OptionType::OutputFile, spec, ObjectKind::FileSpec);
}

OptionListRef PGPOAllocatedOutputBuffer(ContextRef context, void** outBlock, std::uint32_t maxSize,
                                        std::uint32_t* outLength) {
  RequireContext(context);
  Check(outBlock != nullptr);
  // Nothing is written through either address here. outLength may be null, so only outBlock was
  // checked.
  return SingleOption(context, OptionType::AllocatedOutputBuffer, OutputBufferTarget{outBlock, maxSize, outLength});
}

OptionListRef PGPOEncryptToKeySet(ContextRef context, KeySetRef set) {
  return ObjectOption(context, OptionType::EncryptToKeySet, set, ObjectKind::KeySet);
}

OptionListRef PGPOEventHandler(ContextRef context, EventHandler handler, void* userValue) {
  RequireContext(context);
  Check(handler != nullptr);
  return SingleOption(context, OptionType::EventHandler, EventHandlerValue{handler, userValue});
}

OptionListRef PGPOArmorOutput(ContextRef context, PGPBool armor) {
  return FlagOption(context, OptionType::ArmorOutput, armor);
}

OptionListRef PGPOKeyDBRef(ContextRef context, KeyDBRef db) {
  return ObjectOption(context, OptionType::KeyDBRef, db, ObjectKind::KeyDB);
}

OptionListRef PGPOKeySetRef(ContextRef context, KeySetRef set) {
  return ObjectOption(context, OptionType::KeySetRef, set, ObjectKind::KeySet);
}

OptionListRef PGPOKeyGenParams(ContextRef context, std::int32_t algorithm, std::int32_t bits) {
  return SingleOption(context, OptionType::KeyGenParams, KeyGenParamsValue{algorithm, bits});
}

OptionListRef PGPOKeyGenName(ContextRef context, const void* name, std::uint32_t length) {
  RequireContext(context);
  return SingleOption(context, OptionType::KeyGenName, CopyBytes(name, length));
}

OptionListRef PGPOExpiration(ContextRef context, std::uint32_t expiration) {
  return SingleOption(context, OptionType::Expiration, OptionValue(std::in_place_type<std::uint32_t>, expiration));
}

OptionListRef PGPOKeyGenMasterKey(ContextRef context, KeyObjRef masterKey) {
  return ObjectOption(context, OptionType::KeyGenMasterKey, masterKey, ObjectKind::Key);
}

OptionListRef PGPOPreferredAlgorithms(ContextRef context, const std::int32_t* algorithms, std::uint32_t count) {
  RequireContext(context);
  // count is in elements, not bytes; CheckBuffer only compares it with 0, so the unit does not
  // matter.
  CheckBuffer(algorithms, count);
  // Tested before the copy, so an oversized count causes no read or allocation: 64 entries pass,
  // 65 fail.
  Check(count <= kMaxPreferredAlgorithms);
  std::vector<std::int32_t> list(algorithms, algorithms + count);
  return SingleOption(context, OptionType::PreferredAlgorithms, std::move(list));
}

OptionListRef PGPOKeyGenFast(ContextRef context, PGPBool fast) {
  return FlagOption(context, OptionType::KeyGenFast, fast);
}

OptionListRef PGPOPassphraseBuffer(ContextRef context, const void* passphrase, std::uint32_t length) {
  RequireContext(context);
  CheckBuffer(passphrase, length);
  return SingleOption(context, OptionType::PassphraseBuffer, SecretBytes(passphrase, length));
}

OptionListRef PGPOPassphrase(ContextRef context, const char* passphrase) {
  RequireContext(context);
  Check(passphrase != nullptr);
  // The bytes end at the first NUL, so a passphrase that contains one has to go through
  // PGPOPassphraseBuffer, which takes a length.
  return SingleOption(context, OptionType::Passphrase, SecretBytes(passphrase, std::strlen(passphrase)));
}

OptionListRef PGPOCompression(ContextRef context, PGPBool compress) {
  return FlagOption(context, OptionType::Compression, compress);
}

OptionListRef PGPOVersionString(ContextRef context, const char* version) {
  RequireContext(context);
  Check(version != nullptr);
  return SingleOption(context, OptionType::VersionString, std::string(version));
}

OptionListRef PGPOExportKeySet(ContextRef context, KeySetRef set) {
  return ObjectOption(context, OptionType::ExportKeySet, set, ObjectKind::KeySet);
}

OptionListRef PGPOExportPrivateKeys(ContextRef context, PGPBool exportPrivate) {
  return FlagOption(context, OptionType::ExportPrivateKeys, exportPrivate);
}

OptionListRef SignWithKey(ContextRef context, KeyObjRef key, const OptionListArgs& args) {
  RequireContext(context);
  ObjectRef signer = RequireObject(key, {ObjectKind::Key});
  // The sub-options stay nested in this option, so FindLastOption on the outer list does not see
  // them.
  return SingleOption(context, OptionType::SignWithKey, SignWithKeyValue{std::move(signer), MakeSubOptions(args)});
}

OptionListRef DetachedSig(ContextRef context, const OptionListArgs& args) {
  RequireContext(context);
  return SingleOption(context, OptionType::DetachedSig, MakeSubOptions(args));
}

}  // namespace TarnwickEngine::OptionConstructors
