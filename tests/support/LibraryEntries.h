// Opening a library by full path and looking up its entries under their ABI
// pointer types, as the binding does, for tests that call libraries directly.
// Both throw std::runtime_error naming what is missing.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace TestLibraries {

// RTLD_NOW | RTLD_LOCAL; the error carries dlerror().
inline void* OpenLibrary(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error("cannot open " + path + ": " + dlerror());
  return library;
}

template <class Fn>
void Resolve(void* library, const char* name, Fn& entry) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) throw std::runtime_error(std::string("entry not exported: ") + name);
  entry = reinterpret_cast<Fn>(symbol);
}

}  // namespace TestLibraries
