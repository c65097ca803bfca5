/*
 * Looks entries up by name into typed function pointers: Sdk() does it once and never closes its
 * handle, so its pointers stay valid, while those of a DialogLibrary last only as long as the
 * object.
 */
#include "tests/dialog/DialogLibraries.h"

#include <dlfcn.h>

using TestLibraries::Resolve;

const SdkCalls& Sdk() {
  static const SdkCalls calls = [] {
    void* library = OpenLibrary(TARNWICK_TEST_SDK_LIBRARY);
    SdkCalls found;
    Resolve(library, "PGPNewContext", found.NewContext);
    Resolve(library, "PGPFreeContext", found.FreeContext);
    Resolve(library, "PGPBuildOptionList", found.BuildOptionList);
    Resolve(library, "PGPFreeOptionList", found.FreeOptionList);
    Resolve(library, "PGPOLastOption", found.LastOption);
    Resolve(library, "PGPOExpiration", found.Expiration);
    return found;
  }();
  return calls;
}

DialogLibrary::DialogLibrary() : handle_(OpenLibrary(TARNWICK_TEST_DIALOG_LIBRARY)) {
  // No destructor runs for an object whose constructor throws, so a failed lookup must close the
  // handle here.
  try {
    Resolve(handle_, "PGPsdkUILibInit", Init);
    Resolve(handle_, "PGPsdkUILibCleanup", Cleanup);
    Resolve(handle_, "PGPOUIParentWindowHandle", ParentWindowHandle);
    Resolve(handle_, "PGPCollectRandomDataDialog", CollectRandomData);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

DialogLibrary::~DialogLibrary() { dlclose(handle_); }
