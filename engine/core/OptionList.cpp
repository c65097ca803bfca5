/*
 * Finds an option by type, searching from the back so that the latest one wins.
 */
#include "engine/core/OptionList.h"

namespace TarnwickEngine {

const Option* FindLastOption(const OptionSequence& options, OptionType type) noexcept {
  for (auto option = options.rbegin(); option != options.rend(); ++option) {
    // Points into the sequence, so changing that can invalidate it.
    if (option->type == type) return &*option;
  }
  return nullptr;
}

const Option* OptionList::FindLast(OptionType type) const noexcept { return FindLastOption(options_, type); }

}  // namespace TarnwickEngine
