#include "tests/dialog/DialogLibraries.h"

#include <dlfcn.h>

#include <stdexcept>

namespace {

template <class Fn>
void Resolve(void* library, const char* name, Fn& entry) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("entry not exported: ") + name);
  entry = reinterpret_cast<Fn>(symbol);
}

}  // namespace

void* OpenLibrary(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error("cannot open " + path + ": " + dlerror());
  return library;
}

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
