// The kinds of object the engine hands out handles for, and sets of them that
// an entry accepts for one argument.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace TarnwickEngine {

enum class ObjectKind : std::uint8_t {
  Context,
  OptionList,
  KeyDB,
  KeySet,
  KeyList,
  KeyIter,
  Key,
  SubKey,
  UserID,
  FileSpec,
  DataBlock,
};

class KindSet {
 public:
  constexpr KindSet(std::initializer_list<ObjectKind> kinds) noexcept {
    for (ObjectKind kind : kinds) bits_ |= Bit(kind);
  }
  constexpr bool Contains(ObjectKind kind) const noexcept { return (bits_ & Bit(kind)) != 0; }

 private:
  static constexpr std::uint32_t Bit(ObjectKind kind) noexcept {
    return std::uint32_t{1} << static_cast<unsigned>(kind);
  }
  std::uint32_t bits_ = 0;
};

}  // namespace TarnwickEngine
