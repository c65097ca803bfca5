// What libTarnwick.so exports, read from the library file: the calls and
// classes of the installed headers, and nothing of the component's insides or
// of the standard library's templates. Also its version call.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "component/Tarnwick.h"
#include "tests/support/engine/ExportedSymbols.h"

namespace {

std::string Demangled(const std::string& name) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> text(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && text != nullptr ? std::string(text.get()) : name;
}

const std::set<std::string>& Exports() {
  static const std::set<std::string> exports = [] {
    std::set<std::string> names;
    for (const std::string& name : ExportedSymbolNames(TARNWICK_COMPONENT_LIBRARY)) names.insert(Demangled(name));
    return names;
  }();
  return exports;
}

bool Exported(const std::string& prefix) {
  const auto at = Exports().lower_bound(prefix);
  return at != Exports().end() && at->starts_with(prefix);
}

TEST(ExportedApi, EverySymbolBelongsToAPublicNamespace) {
  const std::string kPublic[] = {
      "Tarnwick::", "PGP_SDK::", "typeinfo for Tarnwick::", "typeinfo for PGP_SDK::", "typeinfo name for Tarnwick::",
      "typeinfo name for PGP_SDK::", "vtable for Tarnwick::", "vtable for PGP_SDK::",
      // The keyboard and cursor state every module of a process shares.
      "Platform::SetKeyState(", "Platform::ReadKeyboardState(", "Platform::SetCursorSource(",
      "Platform::ReadCursorPosition("};
  ASSERT_FALSE(Exports().empty());
  for (const std::string& name : Exports()) {
    bool known = false;
    for (const std::string& prefix : kPublic) known = known || name.starts_with(prefix);
    EXPECT_TRUE(known) << name;
  }
}

// The calls of the installed headers, one of each kind: component and binding
// calls, the entry table's objects, and the exceptions' type information.
TEST(ExportedApi, ThePublicCallsAndClassesAreExported) {
  for (const char* prefix :
       {"Tarnwick::ComponentStartup()", "Tarnwick::Version[abi:cxx11]()", "Tarnwick::SdkLibrarySearchText[abi:cxx11]()",
        "Tarnwick::GenerateKeyPair(", "Tarnwick::EncodeData(", "Tarnwick::DecodeData(", "Tarnwick::GetKeyInfo(",
        "Tarnwick::FeedRandomPool()", "PGP_SDK::KeySetApi()", "PGP_SDK::SdkLibraryPath[abi:cxx11]()",
        "PGP_SDK::PGPNewContext", "PGP_SDK::detail::LookupEntry(", "typeinfo for PGP_SDK::Exception",
        "typeinfo for Tarnwick::ERangeError", "Platform::SetKeyState("}) {
    EXPECT_TRUE(Exported(prefix)) << prefix;
  }
}

// The component's own helpers and the templates it instantiates stay inside.
TEST(ExportedApi, InsidesAndTemplateInstancesStayHidden) {
  for (const char* prefix : {"Tarnwick::TContextList", "Tarnwick::ExportKeySet", "Tarnwick::MessageParts",
                             "Tarnwick::SdkHandle<", "Tarnwick::kVersionBanner", "Platform::LoadLibrary",
                             "Platform::TempDirectory", "std::", "void std::", "typeinfo for Tarnwick::TContextList"}) {
    EXPECT_FALSE(Exported(prefix)) << prefix;
  }
}

TEST(Version, CallAndMacrosGiveTheProjectsVersion) {
  EXPECT_EQ(Tarnwick::Version(), TARNWICK_VERSION_STRING);
  EXPECT_EQ(Tarnwick::Version(), TARNWICK_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(TARNWICK_VERSION_MAJOR) + "." + std::to_string(TARNWICK_VERSION_MINOR) + "." +
                std::to_string(TARNWICK_VERSION_PATCH),
            TARNWICK_VERSION_STRING);
}

}  // namespace
