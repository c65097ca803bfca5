/*
 * Builds the SDK search description from the binding's file names and the platform's directories,
 * then renders that same description as text, so both forms agree.
 */
#include "component/SdkSearch.h"

#include "platform/DynamicLibrary.h"
#include "sdk/PGP_SDK.h"

namespace Tarnwick {

TSdkSearch SdkLibrarySearch() { return {PGP_SDK::SdkLibraryFileNames(), Platform::LibrarySearchDirectories()}; }

std::string SdkLibrarySearchText() {
  const TSdkSearch search = SdkLibrarySearch();
  std::string text = "Looked for ";
  for (std::size_t i = 0; i < search.FileNames.size(); ++i) {
    // The last name follows " and ", those between follow a comma: three names read "a, b and c".
    if (i > 0) text += i + 1 == search.FileNames.size() ? " and " : ", ";
    text += search.FileNames[i];
  }
  text += " in these folders, in this order:\n";
  for (const std::string& folder : search.Folders) text += "  " + folder + "\n";
  text += "then through the system's library search (LD_LIBRARY_PATH, /etc/ld.so.conf, /lib, /usr/lib).";
  return text;
}

}  // namespace Tarnwick
