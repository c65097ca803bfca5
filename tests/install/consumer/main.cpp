// A program of another project that uses the installed component; its argument
// is the folder the SDK library should be loaded from.
#include <cstdio>
#include <string>

#include "component/Tarnwick.h"

int main(int argc, char** argv) {
  const std::string expectedDirectory = argc > 1 ? argv[1] : "";
  Tarnwick::ComponentStartup();
  const bool loaded = Tarnwick::SdkLoaded();
  const bool keySets = PGP_SDK::KeySetApi();
  const std::string directory = PGP_SDK::SdkLibraryPath();
  const bool context = Tarnwick::GetContext() != nullptr;
  Tarnwick::ComponentShutdown();

  std::printf("loaded=%d keySetApi=%d context=%d directory=%s\n", loaded, keySets, context, directory.c_str());
  return loaded && keySets && context && directory == expectedDirectory ? 0 : 1;
}
