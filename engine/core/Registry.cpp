#include "engine/core/Registry.h"

#include <new>

namespace TarnwickEngine {

namespace {

// What a program left alive when its table goes: kept, never destroyed.
struct LeftAlive {
  std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> handles;
  std::unordered_map<const void*, std::shared_ptr<Object>> blocks;
};
LeftAlive* leftAlive = nullptr;

}  // namespace

Registry& Registry::Global() {
  static Registry registry;
  return registry;
}

// At process exit the libraries the objects use (RNP, Botan's secure memory)
// may already be torn down, so objects the program never freed are not
// destroyed with the table; they stay reachable, and the system takes them.
Registry::~Registry() {
  const std::lock_guard lock(mutex_);
  if (handles_.empty() && blocks_.empty()) return;
  leftAlive = new (std::nothrow) LeftAlive{std::move(handles_), std::move(blocks_)};
}

std::uintptr_t Registry::Add(std::shared_ptr<Object> object) {
  Check(object != nullptr, kPGPError_InternalError);
  const std::lock_guard lock(mutex_);
  const std::uintptr_t handle = lastHandle_ + 1;
  handles_.emplace(handle, std::move(object));
  lastHandle_ = handle;  // only once the entry exists, so a failed insert uses no id
  return handle;
}

std::shared_ptr<Object> Registry::Find(std::uintptr_t handle, KindSet accepted) const {
  const std::lock_guard lock(mutex_);
  const auto found = handles_.find(handle);
  if (found == handles_.end() || !accepted.Contains(found->second->Kind())) return nullptr;
  return found->second;
}

std::shared_ptr<Object> Registry::Remove(std::uintptr_t handle, KindSet accepted) {
  const std::lock_guard lock(mutex_);
  const auto found = handles_.find(handle);
  if (found == handles_.end() || !accepted.Contains(found->second->Kind())) return nullptr;
  std::shared_ptr<Object> object = std::move(found->second);
  handles_.erase(found);
  return object;
}

void Registry::AddBlock(const void* address, std::shared_ptr<Object> block) {
  Check(address != nullptr && block != nullptr, kPGPError_InternalError);
  const std::lock_guard lock(mutex_);
  blocks_.emplace(address, std::move(block));
}

std::shared_ptr<Object> Registry::RemoveBlock(const void* address) {
  const std::lock_guard lock(mutex_);
  const auto found = blocks_.find(address);
  if (found == blocks_.end()) return nullptr;
  std::shared_ptr<Object> block = std::move(found->second);
  blocks_.erase(found);
  return block;
}

}  // namespace TarnwickEngine
