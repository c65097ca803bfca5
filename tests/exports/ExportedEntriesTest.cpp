// What each SDK library exports, read from the library file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/abi/SdkAbi.h"
#include "tests/support/engine/EngineTest.h"
#include "tests/support/engine/ExportedSymbols.h"
#include "tests/support/engine/SdkLibrary.h"

namespace {

constexpr Generation kGenerations[] = {Generation::KeySet, Generation::KeyDB};

std::set<std::string> ExportedSdkEntries(Generation generation) {
  std::set<std::string> entries;
  for (const std::string& name : ExportedFunctionNames(SdkLibrary::Get(generation).Path())) {
    if (name.starts_with("PGP")) entries.insert(name);
  }
  return entries;
}

// Exactly the entries that work: nothing missing, no stub of a later one.
TEST(ExportedEntries, EachLibraryExportsExactlyWhatIsBuilt) {
  for (Generation generation : kGenerations) {
    const auto built = BuiltEntryNames(generation);
    EXPECT_EQ(ExportedSdkEntries(generation), std::set<std::string>(built.begin(), built.end()))
        << GenerationName(generation);
  }
}

// A library never exports a name that only the other generation has.
TEST(ExportedEntries, EveryExportIsAnEntryOfTheLibrarysGeneration) {
  for (Generation generation : kGenerations) {
    const auto abi = AbiEntryNames(generation);
    for (const std::string& name : ExportedSdkEntries(generation)) {
      EXPECT_NE(std::find(abi.begin(), abi.end(), name), abi.end())
          << GenerationName(generation) << " exports " << name;
    }
  }
}

// Both libraries run on one core: a context made through one is the other's too.
TEST(ExportedEntries, BothLibrariesShareOneRegistry) {
  const std::size_t liveAtStart = TarnwickEngine::LiveObjectCount();
  const SdkLibrary& keySet = SdkLibrary::Get(Generation::KeySet);
  const SdkLibrary& keyDB = SdkLibrary::Get(Generation::KeyDB);

  SdkAbi::ContextRef context = nullptr;
  ASSERT_EQ(keySet.PGPNewContext(SdkAbi::kContextApiVersion, &context), 0);
  EXPECT_EQ(keyDB.PGPOLastOption(context), keySet.PGPOLastOption(context));
  EXPECT_EQ(keyDB.PGPFreeContext(context), 0);
  EXPECT_EQ(keySet.PGPFreeContext(context), TarnwickEngine::kPGPError_BadParams);
  EXPECT_EQ(TarnwickEngine::LiveObjectCount(), liveAtStart);
}

}  // namespace
