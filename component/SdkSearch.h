// Where the component looks for the SDK library, so that a program can tell
// a user who has to install it what is missing and where it goes.
#pragma once

#include <string>
#include <vector>

#include "sdk/Export.h"

namespace Tarnwick {

struct TSdkSearch {
  // The library files, in the order they are tried.
  std::vector<std::string> FileNames;
  // The folders searched for each of them, in order, each ending with "/";
  // after them the system's own library search is asked.
  std::vector<std::string> Folders;
};

TARNWICK_API TSdkSearch SdkLibrarySearch();

// The same as lines of text: the file names, then each folder on a line of
// its own, then the system's search.
TARNWICK_API std::string SdkLibrarySearchText();

}  // namespace Tarnwick
