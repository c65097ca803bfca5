#include "engine/core/SecretBytes.h"

#include <botan/mem_ops.h>

#include <cstring>
#include <utility>

namespace TarnwickEngine {

void ScrubMemory(void* data, std::size_t length) noexcept {
  if (data != nullptr && length > 0) Botan::secure_scrub_memory(data, length);
}

SecretBytes::SecretBytes(const void* data, std::size_t length) {
  if (length == 0) return;
  bytes_ = std::make_unique<std::uint8_t[]>(length);
  std::memcpy(bytes_.get(), data, length);
  size_ = length;
}

SecretBytes::~SecretBytes() { Wipe(); }

SecretBytes::SecretBytes(const SecretBytes& other) : SecretBytes(other.Data(), other.Size()) {}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) *this = SecretBytes(other);
  return *this;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_ = std::move(other.bytes_);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void SecretBytes::Wipe() noexcept {
  ScrubMemory(bytes_.get(), size_);
  bytes_.reset();
  size_ = 0;
}

}  // namespace TarnwickEngine
