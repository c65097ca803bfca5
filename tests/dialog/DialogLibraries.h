// The libraries a dialog test calls, opened by full path as the component
// opens them: the SDK library, for contexts and option lists, and the dialog
// library, whose entries are looked up under their ABI pointer types.
#pragma once

#include <string>

#include "engine/abi/SdkAbi.h"
#include "tests/support/LibraryEntries.h"

using TestLibraries::OpenLibrary;

// The few SDK entries the tests need; the library is opened once per process.
struct SdkCalls {
  SdkAbi::PGPNewContext_Fn NewContext = nullptr;
  SdkAbi::PGPFreeContext_Fn FreeContext = nullptr;
  SdkAbi::PGPBuildOptionList_Fn BuildOptionList = nullptr;
  SdkAbi::PGPFreeOptionList_Fn FreeOptionList = nullptr;
  SdkAbi::PGPOLastOption_Fn LastOption = nullptr;
  SdkAbi::PGPOExpiration_Fn Expiration = nullptr;
};
const SdkCalls& Sdk();

// Opened when made and closed when destroyed, as the component holds it for
// one dialog. Throws when the library or one of its entries is missing.
class DialogLibrary {
 public:
  DialogLibrary();
  ~DialogLibrary();
  DialogLibrary(const DialogLibrary&) = delete;
  DialogLibrary& operator=(const DialogLibrary&) = delete;

  SdkAbi::PGPsdkUILibInit_Fn Init = nullptr;
  SdkAbi::PGPsdkUILibCleanup_Fn Cleanup = nullptr;
  SdkAbi::PGPOUIParentWindowHandle_Fn ParentWindowHandle = nullptr;
  SdkAbi::PGPCollectRandomDataDialog_Fn CollectRandomData = nullptr;

 private:
  void* handle_ = nullptr;
};
