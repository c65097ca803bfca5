/*
 * Turns system-style library names into paths for the dynamic loader. LoadLibrary translates the
 * name first; a result with a slash goes straight to OpenExactly, while a bare one is tried in the
 * search directories before dlopen looks for it itself. Those directories are worked out afresh on
 * every call, so no state is kept here.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace Platform {
namespace {

// The slash stays on, so "/opt/a/b.so" gives "/opt/a/" and a file name can be appended directly.
std::string DirectoryOf(const std::string& fileName) {
  const auto slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string{} : fileName.substr(0, slash + 1);
}

// Only text is lowered, and only its ASCII letters, so suffix must be given in lower case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    const char a = text[text.size() - suffix.size() + i];
    const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    if (lower != suffix[i]) return false;
  }
  return true;
}

// The path needs a slash, or dlopen would search for the name elsewhere. RTLD_NOW makes unresolved
// functions fail here and not at their first call.
LibraryHandle OpenExactly(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

std::string PlatformLibraryFileName(const std::string& systemName) {
  const std::string directory = DirectoryOf(systemName);
  std::string base = systemName.substr(directory.size());
  if (EndsWithIgnoringCase(base, ".dll")) base.resize(base.size() - 4);
  // A name such as ".dll" or "folder/" leaves no base and is returned unchanged, not as "lib.so".
  if (base.empty()) return systemName;
  return directory + "lib" + base + ".so";
}

LibraryHandle LoadLibrary(const std::string& systemName) {
  const std::string fileName = PlatformLibraryFileName(systemName);
  if (fileName.find('/') != std::string::npos) return OpenExactly(fileName);
  for (const std::string& directory : LibrarySearchDirectories()) {
    if (LibraryHandle library = OpenExactly(directory + fileName)) return library;
  }
  return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::vector<std::string> LibrarySearchDirectories() {
  const std::string module = ThisModuleDirectory();
  std::vector<std::string> directories;
  // An unknown module directory must stay empty here: with the private folder appended it would
  // become a relative path, searched below the current directory.
  for (std::string directory :
       {ProgramDirectory(), module.empty() ? module : module + TARNWICK_PRIVATE_LIBRARY_FOLDER "/", module}) {
    if (directory.empty()) continue;
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(std::move(directory));
    }
  }
  return directories;
}

std::string ModuleFileName(LibraryHandle library) {
  if (library == nullptr) return {};
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  std::array<char, PATH_MAX> resolved{};
  if (realpath(map->l_name, resolved.data()) == nullptr) return map->l_name;
  return resolved.data();
}

void* FindEntry(LibraryHandle library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

void UnloadLibrary(LibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return {};
  return DirectoryOf(std::string(path.data(), static_cast<std::size_t>(length)));
}

std::string ThisModuleDirectory() {
  Dl_info info{};
  // This function's own address tells dladdr which module the code was linked into.
  if (dladdr(reinterpret_cast<void*>(&ThisModuleDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
  std::array<char, PATH_MAX> resolved{};
  if (realpath(info.dli_fname, resolved.data()) == nullptr) return DirectoryOf(info.dli_fname);
  return DirectoryOf(resolved.data());
}

}  // namespace Platform
