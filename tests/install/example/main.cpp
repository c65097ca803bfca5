#include <cstdio>

#include "component/Tarnwick.h"

int main() {
  Tarnwick::ComponentStartup();  // once, before any other call
  const bool ready = Tarnwick::SdkLoaded();
  std::printf("Tarnwick %s, SDK %s\n", Tarnwick::Version().c_str(), ready ? "loaded" : "missing");
  Tarnwick::ComponentShutdown();  // once, at the end
  return ready ? 0 : 1;
}
