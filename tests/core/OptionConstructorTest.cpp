// The option constructors: what each makes, what each refuses, what an option
// keeps of its arguments, and the options that carry sub-lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/KeyProperties.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/OptionConstructors.h"
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/TestObjects.h"

namespace {

using namespace SdkAbi;
using TarnwickEngine::ObjectKind;
using TarnwickEngine::Option;
using TarnwickEngine::OptionType;

// Calls every option constructor through the public entry points and then looks inside the
// resulting list to see the option's type and value. EveryConstructor supplies a valid call for
// each plain constructor, so the tests that loop over it vary only the context. OnlyOption takes a
// list, arranges for it to be freed and returns its single option, and ValueOf reads that option's
// value as the expected type. The later tests cover what is copied or kept by address, how long a
// named object lives, and the two constructors that take further lists.
SdkError IgnoreEvent(ContextRef, Event*, void*) { return 0; }

// The option's value as T; a failure, and an empty T, when it carries another kind.
template <class T>
T ValueOf(const Option& option) {
  if (const T* value = option.As<T>()) return *value;
  ADD_FAILURE() << "option " << static_cast<int>(option.type) << " carries another kind of value";
  // ADD_FAILURE does not end the test, so the caller still needs a value to go on with.
  return T{};
}

// The length comes from Size(), so the secret needs no terminator and any zero bytes inside it are
// kept.
std::string Bytes(const TarnwickEngine::SecretBytes& secret) {
  return std::string(reinterpret_cast<const char*>(secret.Data()), secret.Size());
}

class OptionConstructorTest : public EngineTest {
 protected:
  // The one option of a constructor's list (the list is freed at the test's end).
  Option OnlyOption(OptionListRef list) {
    // Handed over before the checks, so the list is freed even when it turns out not to hold
    // exactly one option.
    Keep(list);
    const auto inspected = Inspect(list);
    if (inspected == nullptr || inspected->Options().size() != 1) {
      ADD_FAILURE() << "not a one-option list";
      // A harmless filler value: the failure is already recorded, and the caller needs some option
      // to continue.
      return Option{OptionType::Expiration, std::uint32_t{0}};
    }
    // Returned as a copy, so the caller can go on using the option after its list has been freed.
    return inspected->Options().front();
  }
};
ENGINE_TEST_ON_BOTH_LIBRARIES(OptionConstructorTest);

// Stand-ins for every kind a constructor's handle argument may ask for.
struct StandIns {
  // These objects must outlive the constructor calls that use their handles, so a test declares
  // its StandIns before it asks for the table.
  RegisteredStandIn fileSpec{ObjectKind::FileSpec};
  RegisteredStandIn keySet{ObjectKind::KeySet};
  RegisteredStandIn keyDB{ObjectKind::KeyDB};
  RegisteredStandIn key{ObjectKind::Key};
};

using Constructor = std::function<OptionListRef(const SdkLibrary&, ContextRef)>;

// Pairs a call with the option type it must produce. The make function fills in valid arguments
// for everything except the library and the context.
struct ConstructorCase {
  const char* name;
  OptionType type;
  Constructor make;
};

// The functions returned here refer to objects by reference, so the StandIns must live as long as
// the vector is in use. Each constructor listed by SDK_ABI_OPTION_CONSTRUCTORS needs a row; the
// size check in the first test fails if one is left out. PGPOSignWithKey and PGPODetachedSig take
// a variable number of lists and have tests of their own.
std::vector<ConstructorCase> EveryConstructor(const StandIns& objects) {
  // These are static because the functions run after this one has returned. The addresses they
  // pass must still be valid then, and some options keep the address itself.
  static char data[] = "data";
  static void* block = nullptr;
  static std::uint32_t length = 0;
  static const std::int32_t algorithms[] = {3};
  return {
      {"PGPOInputFile", OptionType::InputFile,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOInputFile(c, objects.fileSpec.As<FileSpecRef>()); }},
      {"PGPOInputBuffer", OptionType::InputBuffer,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOInputBuffer(c, data, 4); }},
      {"PGPOOutputFile", OptionType::OutputFile,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOOutputFile(c, objects.fileSpec.As<FileSpecRef>()); }},
      {"PGPOAllocatedOutputBuffer", OptionType::AllocatedOutputBuffer,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOAllocatedOutputBuffer(c, &block, 0x7FFFFFFF, &length); }},
      {"PGPOEncryptToKeySet", OptionType::EncryptToKeySet,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOEncryptToKeySet(c, objects.keySet.As<KeySetRef>()); }},
      {"PGPOEventHandler", OptionType::EventHandler,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOEventHandler(c, IgnoreEvent, data); }},
      {"PGPOArmorOutput", OptionType::ArmorOutput,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOArmorOutput(c, 1); }},
      {"PGPOKeyDBRef", OptionType::KeyDBRef,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOKeyDBRef(c, objects.keyDB.As<KeyDBRef>()); }},
      {"PGPOKeySetRef", OptionType::KeySetRef,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOKeySetRef(c, objects.keySet.As<KeySetRef>()); }},
      {"PGPOKeyGenParams", OptionType::KeyGenParams,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOKeyGenParams(c, SdkAbi::kAlgorithmDSA, 1024); }},
      {"PGPOKeyGenName", OptionType::KeyGenName,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOKeyGenName(c, data, 4); }},
      {"PGPOExpiration", OptionType::Expiration,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOExpiration(c, 0); }},
      {"PGPOKeyGenMasterKey", OptionType::KeyGenMasterKey,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOKeyGenMasterKey(c, objects.key.As<KeyObjRef>()); }},
      {"PGPOPreferredAlgorithms", OptionType::PreferredAlgorithms,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOPreferredAlgorithms(c, algorithms, 1); }},
      {"PGPOKeyGenFast", OptionType::KeyGenFast,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOKeyGenFast(c, 1); }},
      {"PGPOPassphraseBuffer", OptionType::PassphraseBuffer,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOPassphraseBuffer(c, data, 4); }},
      {"PGPOPassphrase", OptionType::Passphrase,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOPassphrase(c, data); }},
      {"PGPOCompression", OptionType::Compression,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOCompression(c, 1); }},
      {"PGPOVersionString", OptionType::VersionString,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOVersionString(c, data); }},
      {"PGPOExportKeySet", OptionType::ExportKeySet,
       [&](const SdkLibrary& s, ContextRef c) { return s.PGPOExportKeySet(c, objects.keySet.As<KeySetRef>()); }},
      {"PGPOExportPrivateKeys", OptionType::ExportPrivateKeys,
       [](const SdkLibrary& s, ContextRef c) { return s.PGPOExportPrivateKeys(c, 1); }},
  };
}

TEST_P(OptionConstructorTest, EachConstructorMakesOneOptionOfItsType) {
  const StandIns objects;
  const auto constructors = EveryConstructor(objects);
// Each row of the constructor list expands to +1, so three rows would give 0u +1 +1 +1, which is
// 3. The expected size therefore follows the list without being edited here.
#define ENGINE_TEST_COUNT_ROW(...) +1
  ASSERT_EQ(constructors.size(), 0u SDK_ABI_OPTION_CONSTRUCTORS(ENGINE_TEST_COUNT_ROW)) << "a constructor is not tried";
#undef ENGINE_TEST_COUNT_ROW
  for (const auto& constructor : constructors) {
    EXPECT_EQ(OnlyOption(constructor.make(sdk(), context())).type, constructor.type) << constructor.name;
  }
}

TEST_P(OptionConstructorTest, EachConstructorRefusesAContextThatIsNotLive) {
  const StandIns objects;
  ContextRef freed = nullptr;
  ASSERT_EQ(sdk().PGPNewContext(kContextApiVersion, &freed), 0);
  ASSERT_EQ(sdk().PGPFreeContext(freed), 0);
  // This handle is live but belongs to a key set. It shows that the constructors check the kind of
  // object, not only whether the handle is known.
  const RegisteredStandIn notAContext(ObjectKind::KeySet);
  for (const auto& constructor : EveryConstructor(objects)) {
    for (ContextRef bad : {ContextRef{nullptr}, freed, notAContext.As<ContextRef>()}) {
      EXPECT_EQ(constructor.make(sdk(), bad), nullptr) << constructor.name;
    }
  }
}

// A handle argument is taken only when it is a live object of the one kind
// the option asks for.
TEST_P(OptionConstructorTest, HandleArgumentsAcceptExactlyTheirKind) {
  using HandleConstructor = std::function<OptionListRef(const SdkLibrary&, ContextRef, void*)>;
  // Each make takes a plain void* so that a handle of any kind can be given to any constructor.
  // The casts inside change only the static type and check nothing, which leaves the decision to
  // the constructor.
  const struct {
    const char* name;
    ObjectKind accepted;
    HandleConstructor make;
  } kCases[] = {
      {"PGPOInputFile", ObjectKind::FileSpec,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOInputFile(c, static_cast<FileSpecRef>(h)); }},
      {"PGPOOutputFile", ObjectKind::FileSpec,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOOutputFile(c, static_cast<FileSpecRef>(h)); }},
      {"PGPOEncryptToKeySet", ObjectKind::KeySet,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOEncryptToKeySet(c, static_cast<KeySetRef>(h)); }},
      {"PGPOKeyDBRef", ObjectKind::KeyDB,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOKeyDBRef(c, static_cast<KeyDBRef>(h)); }},
      {"PGPOKeySetRef", ObjectKind::KeySet,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOKeySetRef(c, static_cast<KeySetRef>(h)); }},
      {"PGPOKeyGenMasterKey", ObjectKind::Key,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOKeyGenMasterKey(c, static_cast<KeyObjRef>(h)); }},
      {"PGPOExportKeySet", ObjectKind::KeySet,
       [](const SdkLibrary& s, ContextRef c, void* h) { return s.PGPOExportKeySet(c, static_cast<KeySetRef>(h)); }},
      {"PGPOSignWithKey", ObjectKind::Key,
       [](const SdkLibrary& s, ContextRef c, void* h) {
         // No sub-lists are passed, so the outcome depends on the key handle alone.
         return s.PGPOSignWithKey(c, static_cast<KeyObjRef>(h), OptionListEnd());
       }},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.make(sdk(), context(), nullptr), nullptr) << c.name << " with null";
    for (ObjectKind kind : kHandleKinds) {
      const RegisteredStandIn object(kind);
      const OptionListRef list = Keep(c.make(sdk(), context(), object.As<void*>()));
      // Compares two booleans, so it catches both errors: refusing the right kind and accepting a
      // wrong one. For PGPOKeyDBRef only the round with KeyDB may give a list.
      EXPECT_EQ(list != nullptr, kind == c.accepted) << c.name << " with kind " << static_cast<int>(kind);
    }
  }
}

TEST_P(OptionConstructorTest, MissingAddressesAreRefusedWhereDataIsExpected) {
  // The array really has one element more than the limit. The call for too many algorithms thus
  // passes readable memory, and its refusal can only come from the count.
  static const std::int32_t algorithms[TarnwickEngine::OptionConstructors::kMaxPreferredAlgorithms + 1] = {};
  const struct {
    const char* what;
    std::function<OptionListRef()> make;
  } kCases[] = {
      {"input buffer", [&] { return sdk().PGPOInputBuffer(context(), nullptr, 5); }},
      {"key name", [&] { return sdk().PGPOKeyGenName(context(), nullptr, 3); }},
      {"passphrase buffer", [&] { return sdk().PGPOPassphraseBuffer(context(), nullptr, 1); }},
      {"passphrase", [&] { return sdk().PGPOPassphrase(context(), nullptr); }},
      {"version", [&] { return sdk().PGPOVersionString(context(), nullptr); }},
      {"output block address", [&] { return sdk().PGPOAllocatedOutputBuffer(context(), nullptr, 10, nullptr); }},
      {"event handler", [&] { return sdk().PGPOEventHandler(context(), nullptr, nullptr); }},
      {"algorithm list", [&] { return sdk().PGPOPreferredAlgorithms(context(), nullptr, 2); }},
      {"too many algorithms",
       [&] { return sdk().PGPOPreferredAlgorithms(context(), algorithms, std::size(algorithms)); }},
  };
  // Keep is given the result even though null is expected, so a list made by mistake is still
  // freed.
  for (const auto& c : kCases) EXPECT_EQ(Keep(c.make()), nullptr) << c.what;
}

TEST_P(OptionConstructorTest, EmptyDataMayComeWithoutAnAddress) {
  using TarnwickEngine::CallerBuffer;
  using TarnwickEngine::SecretBytes;
  // Null is acceptable here because the length is 0; the test above passes null with length 5 and
  // is refused.
  EXPECT_EQ(ValueOf<CallerBuffer>(OnlyOption(sdk().PGPOInputBuffer(context(), nullptr, 0))).length, 0u);
  EXPECT_EQ(ValueOf<SecretBytes>(OnlyOption(sdk().PGPOPassphraseBuffer(context(), nullptr, 0))).Size(), 0u);
  EXPECT_TRUE(
      ValueOf<std::vector<std::int32_t>>(OnlyOption(sdk().PGPOPreferredAlgorithms(context(), nullptr, 0))).empty());
}

// Texts, names, passphrases and algorithm lists are copied at once: the
// caller may reuse its memory. Input buffers and output addresses are the
// caller's own, kept as given.
TEST_P(OptionConstructorTest, OptionsKeepWhatTheyAreGiven) {
  // The calls that take a length of 6 must keep just the first word, "secret", while those that
  // take a terminated text keep all 12 characters.
  char text[] = "secret words";
  std::int32_t algorithms[] = {3, 9};
  void* block = nullptr;
  std::uint32_t length = 0;

  const Option passphrase = OnlyOption(sdk().PGPOPassphrase(context(), text));
  const Option passphraseBuffer = OnlyOption(sdk().PGPOPassphraseBuffer(context(), text, 6));
  const Option version = OnlyOption(sdk().PGPOVersionString(context(), text));
  const Option name = OnlyOption(sdk().PGPOKeyGenName(context(), text, 6));
  const Option preferred = OnlyOption(sdk().PGPOPreferredAlgorithms(context(), algorithms, 2));
  const Option input = OnlyOption(sdk().PGPOInputBuffer(context(), text, 6));
  const Option output = OnlyOption(sdk().PGPOAllocatedOutputBuffer(context(), &block, 0x7FFFFFFF, &length));
  const Option params = OnlyOption(sdk().PGPOKeyGenParams(context(), 16, 2048));
  const Option expiration = OnlyOption(sdk().PGPOExpiration(context(), 86400));
  const Option handler = OnlyOption(sdk().PGPOEventHandler(context(), IgnoreEvent, &length));
  // The caller's memory is overwritten once all the options exist and before any is read. The
  // terminator stays, so an option that had kept only the pointer would now read as twelve times
  // x.
  std::memset(text, 'x', sizeof text - 1);
  // A list that was not copied would read {0, 9} below.
  algorithms[0] = 0;

  using namespace TarnwickEngine;
  EXPECT_EQ(Bytes(ValueOf<SecretBytes>(passphrase)), "secret words");
  EXPECT_EQ(Bytes(ValueOf<SecretBytes>(passphraseBuffer)), "secret");
  EXPECT_EQ(ValueOf<std::string>(version), "secret words");
  EXPECT_EQ(ValueOf<std::string>(name), "secret");
  EXPECT_EQ(ValueOf<std::vector<std::int32_t>>(preferred), (std::vector<std::int32_t>{3, 9}));
  // Compared as an address, since this option is meant to point at the caller's own memory, whose
  // contents have changed by now.
  EXPECT_EQ(ValueOf<CallerBuffer>(input).data, text);
  EXPECT_EQ(ValueOf<CallerBuffer>(input).length, 6u);
  // The option holds the address of the caller's variable, not the null pointer stored in it,
  // because the block itself would be delivered there later.
  EXPECT_EQ(ValueOf<OutputBufferTarget>(output).block, &block);
  EXPECT_EQ(ValueOf<OutputBufferTarget>(output).maxSize, 0x7FFFFFFFu);
  EXPECT_EQ(ValueOf<OutputBufferTarget>(output).length, &length);
  EXPECT_EQ(ValueOf<KeyGenParamsValue>(params).algorithm, 16);
  EXPECT_EQ(ValueOf<KeyGenParamsValue>(params).bits, 2048);
  EXPECT_EQ(ValueOf<std::uint32_t>(expiration), 86400u);
  EXPECT_EQ(ValueOf<EventHandlerValue>(handler).handler, &IgnoreEvent);
  EXPECT_EQ(ValueOf<EventHandlerValue>(handler).userValue, &length);
}

// A boolean is any byte: zero is false, everything else true.
TEST_P(OptionConstructorTest, FlagsReadAnyNonZeroByteAsTrue) {
  using FlagConstructor = OptionListRef (*)(ContextRef, PGPBool);
  const FlagConstructor kConstructors[] = {sdk().PGPOArmorOutput, sdk().PGPOKeyGenFast, sdk().PGPOCompression,
                                           sdk().PGPOExportPrivateKeys};
  for (FlagConstructor make : kConstructors) {
    // The values 2 and 255 matter here: code that compared the flag with 1 would read them as
    // false.
    for (PGPBool flag : {PGPBool{0}, PGPBool{1}, PGPBool{2}, PGPBool{255}}) {
      EXPECT_EQ(ValueOf<bool>(OnlyOption(make(context(), flag))), flag != 0) << int{flag};
    }
  }
}

// An option holds the object it names: the object lives on after its handle
// is gone, until the last option naming it is freed.
TEST_P(OptionConstructorTest, AnOptionKeepsItsObjectAlive) {
  RegisteredStandIn keySet(ObjectKind::KeySet);
  const OptionListRef option = sdk().PGPOEncryptToKeySet(context(), keySet.As<KeySetRef>());
  ASSERT_NE(option, nullptr);
  OptionListRef copy = nullptr;
  // From here on the key set is named by the copied option in copy, while the list that the
  // constructor made has been consumed.
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &copy, option, OptionListEnd()), 0);
  EXPECT_EQ(Inspect(option), nullptr) << "the option's own list went with the call";

  // Counted after the build, so the number includes both the copied list and the key set and can
  // be compared directly with the counts below.
  const std::size_t live = TarnwickEngine::LiveObjectCount();
  keySet.Unregister();
  EXPECT_EQ(sdk().PGPOKeySetRef(context(), keySet.As<KeySetRef>()), nullptr) << "the handle is dead";
  // Withdrawing the handle must not destroy the key set, since the option in copy still holds it.
  // The refused call just before must not have left an object behind either.
  EXPECT_EQ(TarnwickEngine::LiveObjectCount(), live);
  ASSERT_EQ(sdk().PGPFreeOptionList(copy), 0);
  // Freeing one list removes two objects, the list and the key set that only its option was
  // holding. A count of 5 before would be 3 now.
  EXPECT_EQ(TarnwickEngine::LiveObjectCount(), live - 2) << "the key set goes with the last option";
}

TEST_P(OptionConstructorTest, SigningOptionsCarryTheirListsOptions) {
  const RegisteredStandIn key(ObjectKind::Key);
  // Built lists persist, so each can be given to both calls.
  OptionListRef first = nullptr;
  OptionListRef second = nullptr;
  // Marked(1) is consumed by this call, while first stays valid until it is freed below.
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &first, Marked(1), OptionListEnd()), 0);
  ASSERT_EQ(sdk().PGPBuildOptionList(context(), &second, Marked(2), OptionListEnd()), 0);
  const OptionListRef detached = Keep(sdk().PGPODetachedSig(context(), first, second, OptionListEnd()));
  // The lists are given in the opposite order to the call above, so the marks must come out as {2,
  // 1} here and {1, 2} there. That shows the order of the arguments decides, not the order in
  // which the lists were made.
  const OptionListRef signing =
      Keep(sdk().PGPOSignWithKey(context(), key.As<KeyObjRef>(), second, first, OptionListEnd()));
  const OptionListRef bare = Keep(sdk().PGPODetachedSig(context(), OptionListEnd()));
  // Both sources are freed before anything is inspected, so the signing options pass only if they
  // hold options of their own.
  ASSERT_EQ(sdk().PGPFreeOptionList(first), 0);
  ASSERT_EQ(sdk().PGPFreeOptionList(second), 0);

  const Option detachedOption = OnlyOption(detached);
  EXPECT_EQ(detachedOption.type, OptionType::DetachedSig);
  const auto sub = ValueOf<TarnwickEngine::SubOptions>(detachedOption);
  // Stops the test here, because the next line dereferences the pointer.
  ASSERT_NE(sub.options, nullptr);
  EXPECT_EQ(Marks(*sub.options), (std::vector<std::uint32_t>{1, 2}));

  const auto signer = ValueOf<TarnwickEngine::SignWithKeyValue>(OnlyOption(signing));
  ASSERT_NE(signer.sub.options, nullptr);
  // The option stores the object and not its handle, so the handle is looked up again to compare
  // the two. The key must still be registered at this point.
  EXPECT_EQ(signer.key, TarnwickEngine::Registry::Global().Find(TarnwickEngine::HandleValue(key.As<KeyObjRef>()),
                                                                  {ObjectKind::Key}));
  EXPECT_EQ(Marks(*signer.sub.options), (std::vector<std::uint32_t>{2, 1}));

  const auto bareSub = ValueOf<TarnwickEngine::SubOptions>(OnlyOption(bare));
  // Without any lists the option still carries an options object, which is empty rather than null.
  ASSERT_NE(bareSub.options, nullptr);
  EXPECT_TRUE(bareSub.options->empty());
}

TEST_P(OptionConstructorTest, SigningOptionsRefuseBadLists) {
  const RegisteredStandIn key(ObjectKind::Key);
  // Not handed to Keep, because the closing list belongs to the context and goes away with it.
  const OptionListRef closing = sdk().PGPOLastOption(context());
  // One bad element spoils the whole call, even after a valid list.
  EXPECT_EQ(Keep(sdk().PGPODetachedSig(context(), Marked(1), nullptr, OptionListEnd())), nullptr);
  EXPECT_EQ(Keep(sdk().PGPODetachedSig(context(), closing, OptionListEnd())), nullptr);
  EXPECT_EQ(Keep(sdk().PGPOSignWithKey(context(), key.As<KeyObjRef>(), Marked(1), nullptr, OptionListEnd())),
            nullptr);
  // The key is valid here, so the refusal comes from the null context alone.
  EXPECT_EQ(Keep(sdk().PGPOSignWithKey(nullptr, key.As<KeyObjRef>(), OptionListEnd())), nullptr);
}

}  // namespace
