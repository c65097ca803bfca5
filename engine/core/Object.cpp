#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/Diagnostics.h"

namespace TarnwickEngine {
namespace {

std::atomic<std::size_t> liveObjects{0};

}  // namespace

Object::Object(ObjectKind kind) noexcept : kind_(kind) { liveObjects.fetch_add(1, std::memory_order_relaxed); }

Object::~Object() { liveObjects.fetch_sub(1, std::memory_order_relaxed); }

std::size_t LiveObjectCount() noexcept { return liveObjects.load(std::memory_order_relaxed); }

}  // namespace TarnwickEngine
