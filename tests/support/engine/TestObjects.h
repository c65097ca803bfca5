// Stand-ins for the kinds of object the engine does not make yet (keys, key
// sets, file specs ...): bare registered objects of a given kind, so the
// entries that take such handles can be tried now.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Registry.h"

class StandInObject final : public TarnwickEngine::Object {
 public:
  explicit StandInObject(TarnwickEngine::ObjectKind kind) noexcept : Object(kind) {}
};

// Registered for the scope's life, unless Unregister() ends its handle earlier.
class RegisteredStandIn {
 public:
  explicit RegisteredStandIn(TarnwickEngine::ObjectKind kind)
      : kind_(kind), handle_(TarnwickEngine::Registry::Global().Add(std::make_shared<StandInObject>(kind))) {}
  ~RegisteredStandIn() { Unregister(); }
  RegisteredStandIn(const RegisteredStandIn&) = delete;
  RegisteredStandIn& operator=(const RegisteredStandIn&) = delete;

  template <class Handle>
  Handle As() const {
    return reinterpret_cast<Handle>(handle_);
  }

  void Unregister() { TarnwickEngine::Registry::Global().Remove(handle_, {kind_}); }

 private:
  TarnwickEngine::ObjectKind kind_;
  std::uintptr_t handle_;
};

inline constexpr TarnwickEngine::ObjectKind kHandleKinds[] = {
    TarnwickEngine::ObjectKind::Context, TarnwickEngine::ObjectKind::OptionList, TarnwickEngine::ObjectKind::KeyDB,
    TarnwickEngine::ObjectKind::KeySet,  TarnwickEngine::ObjectKind::KeyList,    TarnwickEngine::ObjectKind::KeyIter,
    TarnwickEngine::ObjectKind::Key,     TarnwickEngine::ObjectKind::SubKey,     TarnwickEngine::ObjectKind::UserID,
    TarnwickEngine::ObjectKind::FileSpec};
