// The process-wide table of live objects. A handle is a registry id (counted
// up, never reused) cast to the handle's pointer type; it is never dereferenced,
// only looked up, so a dead or forged handle is simply not found. Output blocks
// handed to callers are kept in a second table under their address, so that
// PGPFreeData can tell a block of ours from any other address.
//
// Lookups return shared ownership: an object removed from the table stays alive
// for whoever still holds it (an option referring to it, a call in progress).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/core/EngineApi.h"
#include "engine/core/EngineError.h"
#include "engine/core/Object.h"
#include "engine/core/ObjectKind.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API Registry {
 public:
  static Registry& Global();

  Registry() = default;
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Enters the object and returns its new handle value.
  std::uintptr_t Add(std::shared_ptr<Object> object);
  // The live object of that handle if its kind is accepted, else null.
  std::shared_ptr<Object> Find(std::uintptr_t handle, KindSet accepted) const;
  // Takes the object out (if live and accepted) and returns it, else null. The
  // caller drops it outside the registry's lock, so destructors may use the registry.
  std::shared_ptr<Object> Remove(std::uintptr_t handle, KindSet accepted);

  void AddBlock(const void* address, std::shared_ptr<Object> block);
  std::shared_ptr<Object> RemoveBlock(const void* address);

 private:
  mutable std::mutex mutex_;
  std::uintptr_t lastHandle_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> handles_;
  std::unordered_map<const void*, std::shared_ptr<Object>> blocks_;
};

template <class Handle>
std::uintptr_t HandleValue(Handle handle) noexcept {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// Registers the object and returns its handle as the given handle type.
template <class Handle>
Handle Publish(std::shared_ptr<Object> object) {
  return reinterpret_cast<Handle>(Registry::Global().Add(std::move(object)));
}

// The live object of type T behind a handle (T::kKinds says which kinds), or null.
template <class T, class Handle>
std::shared_ptr<T> Lookup(Handle handle) {
  return std::dynamic_pointer_cast<T>(Registry::Global().Find(HandleValue(handle), T::kKinds));
}

// As Lookup, but a missing object is kPGPError_BadParams.
template <class T, class Handle>
std::shared_ptr<T> Require(Handle handle) {
  std::shared_ptr<T> object = Lookup<T>(handle);
  Check(object != nullptr);
  return object;
}

// Any live object of an accepted kind behind a handle; kPGPError_BadParams otherwise.
template <class Handle>
std::shared_ptr<Object> RequireObject(Handle handle, KindSet accepted) {
  std::shared_ptr<Object> object = Registry::Global().Find(HandleValue(handle), accepted);
  Check(object != nullptr);
  return object;
}

// Takes a just-published handle out again unless Keep() is called: for calls
// that publish several objects and must not leave a part behind on failure.
class PendingHandle {
 public:
  PendingHandle(std::uintptr_t handle, KindSet kinds) noexcept : handle_(handle), kinds_(kinds) {}
  ~PendingHandle() {
    if (handle_ != 0) Registry::Global().Remove(handle_, kinds_);
  }
  PendingHandle(const PendingHandle&) = delete;
  PendingHandle& operator=(const PendingHandle&) = delete;

  void Keep() noexcept { handle_ = 0; }

 private:
  std::uintptr_t handle_;
  KindSet kinds_;
};

}  // namespace TarnwickEngine
