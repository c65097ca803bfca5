#include "engine/core/Registry.h"

namespace TarnwickEngine {

Registry& Registry::Global() {
  static Registry registry;
  return registry;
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
