#include "engine/core/Object.h"

#include "engine/core/Diagnostics.h"

namespace TarnwickEngine {
namespace {

// Constant-initialised, so that an object made during static initialisation
// elsewhere is counted.
constinit DiagnosticCount liveObjects;

}  // namespace

Object::Object(ObjectKind kind) noexcept : kind_(kind) { liveObjects.Add(); }

Object::~Object() { liveObjects.Remove(); }

std::size_t LiveObjectCount() noexcept { return liveObjects.Value(); }

}  // namespace TarnwickEngine
