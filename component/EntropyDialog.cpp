// The SDK's random-data dialog, from its companion libraries beside the SDK.
#include "component/CallScope.h"
#include "component/KeyGeneration.h"
#include "component/SdkHandles.h"
#include "platform/DynamicLibrary.h"

namespace Tarnwick {
namespace {

using namespace PGP_SDK;

// A library loaded for the length of one dialog.
class LoadedLibrary {
 public:
  // A failed load is not raised here: handle_ is then null, and the caller has to ask Loaded
  // before using Find.
  explicit LoadedLibrary(const std::string& systemName) : handle_(Platform::LoadLibrary(systemName)) {}
  ~LoadedLibrary() { Platform::UnloadLibrary(handle_); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  template <typename Fn>
  Fn Find(const char* name) const {
    // The address is cast to the type the caller names, which must be the entry's real signature.
    // It may be called only while this object keeps the library loaded.
    return reinterpret_cast<Fn>(Platform::FindEntry(handle_, name));
  }

 private:
  Platform::LibraryHandle handle_;
};

}  // namespace

// Loads both libraries, starts the dialog library, shows the dialog with ParentWindow as an
// option, and shuts the library down again.
SdkError CollectEntropy(WindowHandle ParentWindow, ContextRef Context, std::uint32_t NeededBits) {
  return Call([&] {
    const auto missing = [] {
      NoteFailure(SdkEntryMissing, "the random-data dialog's libraries or entries are missing");
      return SdkEntryMissing;
    };
    // The file names are joined on directly, so the folder must already end with its separator.
    const std::string directory = SdkLibraryPath();
    // Held loaded while the dialog library is in use; released after it.
    const LoadedLibrary network(directory + "PGPsdkNL.dll");
    if (!network.Loaded()) return missing();
    const LoadedLibrary dialogs(directory + "PGPsdkUI.dll");
    if (!dialogs.Loaded()) return missing();

    OptionListHandle options;  // released before the libraries
    const auto init = dialogs.Find<SdkAbi::PGPsdkUILibInit_Fn>("PGPsdkUILibInit");
    if (init == nullptr) return missing();
    init();
    const auto parentWindow = dialogs.Find<SdkAbi::PGPOUIParentWindowHandle_Fn>("PGPOUIParentWindowHandle");
    if (parentWindow == nullptr) return missing();
    PGPBuildOptionList(Context, options.Out(), {parentWindow(Context, ParentWindow)});

    // Stays the result when the dialog's entry is not found. The cleanup below still runs then,
    // because init has already been called.
    SdkError result = SdkEntryMissing;
    const auto dialog = dialogs.Find<SdkAbi::PGPCollectRandomDataDialog_Fn>("PGPCollectRandomDataDialog");
    if (dialog != nullptr) result = dialog(Context, NeededBits, options.Get(), OptionListEnd);
    const auto cleanup = dialogs.Find<SdkAbi::PGPsdkUILibCleanup_Fn>("PGPsdkUILibCleanup");
    if (cleanup == nullptr) return missing();
    cleanup();
    return result;
  });
}

}  // namespace Tarnwick
