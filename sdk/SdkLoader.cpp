// Loading the SDK library, choosing its generation, starting and stopping it.
#include <atomic>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "sdk/PGP_SDK.h"

namespace PGP_SDK {
namespace {

// Written at start-up and shut-down only; read by every operation.
std::atomic<void*> g_sdkLibrary{nullptr};
std::atomic<bool> g_keySetApi{true};
std::string g_sdkLibraryPath;

constexpr const char* kKeySetLibrary = "PGP_SDK.DLL";
constexpr const char* kKeyDBLibrary = "PGPSDK.DLL";

// The directory part of a module's file name, delimiter included.
std::string DirectoryOfModule(void* library) {
  const std::string fileName = Platform::ModuleFileName(library);
  const auto delimiter = fileName.rfind('/');
  return delimiter == std::string::npos ? std::string{} : fileName.substr(0, delimiter + 1);
}

using EntryPoint = SdkError (*)();

// PGPsdkInit and PGPsdkCleanup are looked up at each use and never cached.
SdkError CallUncached(const char* name) {
  const auto entry = reinterpret_cast<EntryPoint>(Platform::FindEntry(g_sdkLibrary.load(), name));
  return entry != nullptr ? entry() : SdkEntryMissing;
}

}  // namespace

namespace detail {
void* LookupEntry(const char* name) { return Platform::FindEntry(g_sdkLibrary.load(), name); }
bool CurrentKeySetApi() { return g_keySetApi.load(std::memory_order_relaxed); }
}  // namespace detail

bool LoadSdkLibrary() {
  if (g_sdkLibrary.load() != nullptr) return true;
  void* library = Platform::LoadLibrary(kKeySetLibrary);
  if (library != nullptr) {
    g_keySetApi = true;
  } else {
    g_keySetApi = false;
    library = Platform::LoadLibrary(kKeyDBLibrary);
  }
  if (library == nullptr) return false;
  g_sdkLibrary = library;
  g_sdkLibraryPath = DirectoryOfModule(library);
  return true;
}

SdkError InitSdk() {
  if (!LoadSdkLibrary()) return SdkEntryMissing;
  return CallUncached("PGPsdkInit");
}

SdkError CleanupSdk() {
  const SdkError result = CallUncached("PGPsdkCleanup");
  if (void* library = g_sdkLibrary.exchange(nullptr)) Platform::UnloadLibrary(library);
  return result;
}

void ShutdownBinding() { g_sdkLibraryPath.clear(); }

std::vector<std::string> SdkLibraryFileNames() {
  return {Platform::PlatformLibraryFileName(kKeySetLibrary), Platform::PlatformLibraryFileName(kKeyDBLibrary)};
}

bool KeySetApi() { return detail::CurrentKeySetApi(); }
std::string SdkLibraryPath() { return g_sdkLibraryPath; }
void* SdkLibrary() { return g_sdkLibrary.load(); }

}  // namespace PGP_SDK
