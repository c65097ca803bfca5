// Base of every object the engine hands out a handle for. Each construction
// and destruction is counted, so tests can see that every call released what
// it made (LiveObjectCount in Diagnostics.h).
#pragma once

#include "engine/core/EngineApi.h"
#include "engine/core/ObjectKind.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API Object {
 public:
  explicit Object(ObjectKind kind) noexcept;
  virtual ~Object();

  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectKind Kind() const noexcept { return kind_; }

 private:
  ObjectKind kind_;
};

}  // namespace TarnwickEngine
