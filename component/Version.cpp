/*
 * Returns the version text that the TARNWICK_VERSION_STRING macro supplies at build time.
 */
#include "component/Version.h"

namespace Tarnwick {

std::string Version() { return TARNWICK_VERSION_STRING; }

}  // namespace Tarnwick
