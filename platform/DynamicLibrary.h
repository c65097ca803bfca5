// Shared libraries: load by the system's library names, find entries, unload.
#pragma once

#include <string>
#include <vector>

namespace Platform {

using LibraryHandle = void*;

// This platform's file name for a library the system names in its own style:
// "PGP_SDK.DLL" becomes "libPGP_SDK.so", "PGPsdkUI.dll" becomes "libPGPsdkUI.so".
// A path in front of the name is kept.
std::string PlatformLibraryFileName(const std::string& systemName);

// Loads a library by its system name. A bare name is searched for in each of
// LibrarySearchDirectories(), then by the system's own search. A name with a
// directory in front is loaded from exactly there.
// Returns null when the library cannot be loaded.
LibraryHandle LoadLibrary(const std::string& systemName);

// The folders LoadLibrary searches for a bare name before the system's own
// search, in order, each ending with "/" and none twice: the running program's
// directory, the private library folder below the directory of the module this
// layer is linked into (<libdir>/tarnwick/ beside an installed libTarnwick.so),
// then that directory itself.
std::vector<std::string> LibrarySearchDirectories();

// Full file name of a loaded library; empty when it cannot be told.
std::string ModuleFileName(LibraryHandle library);

// Address of an exported entry, or null (also for a null library).
void* FindEntry(LibraryHandle library, const char* name);

// Unloads a library loaded by LoadLibrary; a null handle is ignored.
void UnloadLibrary(LibraryHandle library);

// Directory of the running program and of the module this layer is linked
// into, each ending with "/"; empty when it cannot be told.
std::string ProgramDirectory();
std::string ThisModuleDirectory();

}  // namespace Platform
