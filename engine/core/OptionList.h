// An option list: options in the order they were added. A context also owns
// one special list, its closing list (PGPOLastOption), which carries no
// options and marks the end of the single-list calls.
//
// Lists made by the option constructors (PGPO...) are temporary: they belong
// to the call they are passed to, which consumes them whether it succeeds or
// not, so a caller never frees them. Lists made by PGPNewOptionList and
// PGPBuildOptionList persist until their maker frees them.
#pragma once

#include <iterator>
#include <utility>

#include "engine/core/EngineApi.h"
#include "engine/core/Object.h"
#include "engine/core/Option.h"

namespace TarnwickEngine {

class TARNWICK_ENGINE_API OptionList final : public Object {
 public:
  static constexpr KindSet kKinds{ObjectKind::OptionList};
  enum class Role { Options, Temporary, Closing };

  explicit OptionList(Role role = Role::Options) noexcept : Object(ObjectKind::OptionList), role_(role) {}
  explicit OptionList(OptionSequence options, Role role = Role::Options) noexcept
      : Object(ObjectKind::OptionList), role_(role), options_(std::move(options)) {}

  bool IsClosing() const noexcept { return role_ == Role::Closing; }
  bool IsTemporary() const noexcept { return role_ == Role::Temporary; }
  const OptionSequence& Options() const noexcept { return options_; }

  void Append(Option option) { options_.push_back(std::move(option)); }
  // Taken by value, so a list may be extended with a copy of its own options.
  void Append(OptionSequence options) {
    options_.insert(options_.end(), std::make_move_iterator(options.begin()), std::make_move_iterator(options.end()));
  }

  // The last option of that type, or null: a later option overrides an earlier one.
  const Option* FindLast(OptionType type) const noexcept;

 private:
  Role role_;
  OptionSequence options_;
};

// The last option of that type in a sequence, or null.
TARNWICK_ENGINE_API const Option* FindLastOption(const OptionSequence& options, OptionType type) noexcept;

}  // namespace TarnwickEngine
