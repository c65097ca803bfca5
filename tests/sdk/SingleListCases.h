// The single-list calls, as cases: the call with one option list, and the
// fixed arguments the SDK must receive before that list and the closing one.
#pragma once

#include "tests/sdk/SdkTestSupport.h"

namespace SdkTest {

struct SingleListCase : NamedCase {
  std::function<SdkError(OptionListRef list)> call;
  Words fixed;
};

inline std::vector<SingleListCase> SingleListCases() {
  // A constant reference to the global: the cases use it without capturing it.
  constexpr Outs& o = g_outs;
  return {
      {{"PGPImport"}, [](OptionListRef l) { return PGP_SDK::PGPImport(kContext, &o.db, l); },
       {Word(kContext), Word(&o.db)}},
      {{"PGPExport"}, [](OptionListRef l) { return PGP_SDK::PGPExport(kContext, l); }, {Word(kContext)}},
      {{"PGPGenerateKey"}, [](OptionListRef l) { return PGP_SDK::PGPGenerateKey(kContext, &o.object, l); },
       {Word(kContext), Word(&o.object)}},
      {{"PGPGenerateSubKey"}, [](OptionListRef l) { return PGP_SDK::PGPGenerateSubKey(kContext, &o.object, l); },
       {Word(kContext), Word(&o.object)}},
  };
}

}  // namespace SdkTest
