// A short random pool and no dialog library beside the SDK: no key pair.
#include <gtest/gtest.h>

#include "component/Tarnwick.h"

namespace {

TEST(GenerationWithoutDialog, ShortPoolAndMissingDialogLibraryIsFalse) {
  Tarnwick::ComponentStartup();
  std::string text;
  // The double reports an empty pool, and the key-database generation always
  // asks for the dialog: it is needed and cannot load.
  EXPECT_FALSE(Tarnwick::GenerateKeyPair(0, "321", "479", text, 1024, 2048));
  EXPECT_EQ(text, "");
  Tarnwick::ComponentShutdown();
}

}  // namespace
