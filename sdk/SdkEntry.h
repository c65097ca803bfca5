// The machinery behind every binding operation: a slot that caches an entry's
// address after the first successful lookup, and the typed call shapes built on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/abi/ErrorCodes.h"
#include "engine/abi/SdkAbi.h"
#include "sdk/Export.h"

namespace PGP_SDK {

using SdkError = SdkAbi::SdkError;

// What a binding operation that reports an SdkError returns when it cannot
// reach its entry.
inline constexpr SdkError SdkEntryMissing = TarnwickEngine::kPGPError_EntryMissing;

// A caller's sequence of option lists for a call that takes any number of them.
class OptionArray {
 public:
  OptionArray() = default;
  OptionArray(std::initializer_list<SdkAbi::OptionListRef> lists) : lists_(lists.begin(), lists.size()) {}
  OptionArray(std::span<const SdkAbi::OptionListRef> lists) : lists_(lists) {}
  OptionArray(const std::vector<SdkAbi::OptionListRef>& lists) : lists_(lists) {}

  const SdkAbi::OptionListRef* begin() const { return lists_.data(); }
  const SdkAbi::OptionListRef* end() const { return lists_.data() + lists_.size(); }
  std::size_t size() const { return lists_.size(); }

 private:
  std::span<const SdkAbi::OptionListRef> lists_;
};

namespace detail {

// Looks a name up in the loaded SDK library; null without a library.
TARNWICK_API void* LookupEntry(const char* name);
TARNWICK_API bool CurrentKeySetApi();

// Calls a variadic entry with its fixed arguments, every list, then the closing
// marker. Returns false when the call could not be formed.
TARNWICK_API bool CallWithOptionLists(void* entry, void* result, std::size_t resultKind, std::size_t fixedCount,
                                      void* const* fixedValues, const unsigned char* fixedKinds, OptionArray lists);

// Argument and result kinds for CallWithOptionLists.
enum ValueKind : unsigned char { kPointer, kInt32, kUInt32 };

template <typename T>
constexpr ValueKind KindOf() {
  if constexpr (std::is_pointer_v<T>) {
    return kPointer;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return kInt32;
  } else {
    static_assert(std::is_same_v<T, std::uint32_t>, "option-list calls pass pointers and 32-bit numbers");
    return kUInt32;
  }
}

// One cached address. A found address stays; a failed lookup is not kept, so
// the next call looks again.
class EntrySlot {
 public:
  void* Resolve(const char* name) const {
    void* address = address_.load(std::memory_order_acquire);
    if (address == nullptr) {
      address = LookupEntry(name);
      if (address != nullptr) address_.store(address, std::memory_order_release);
    }
    return address;
  }

 private:
  mutable std::atomic<void*> address_{nullptr};
};

// The names an operation looks up: the key-database generation's and the key-set
// generation's. Most operations have one name for both.
struct EntryNames {
  const char* keyDB;
  const char* keySet;
  const char* Current() const { return CurrentKeySetApi() ? keySet : keyDB; }
};

enum class NullHandle { Passed, ShortCut };

template <typename Fn>
class RawEntry {
 public:
  constexpr RawEntry(EntryNames names) : names_(names) {}
  Fn Resolve() const { return reinterpret_cast<Fn>(slot_.Resolve(names_.Current())); }

 private:
  EntryNames names_;
  EntrySlot slot_;
};

// A fixed-argument entry: forwards its arguments, or returns the missing result.
template <typename Fn>
class Entry;

template <typename R, typename... A>
class Entry<R (*)(A...)> {
 public:
  using Function = R (*)(A...);

  constexpr Entry(EntryNames names, R missing, NullHandle nullHandle = NullHandle::Passed)
      : raw_(names), missing_(missing), nullHandle_(nullHandle) {}

  R operator()(A... args) const {
    if constexpr (sizeof...(A) > 0) {
      if (nullHandle_ == NullHandle::ShortCut && FirstIsNull(args...)) return R{};
    }
    const Function function = raw_.Resolve();
    if (function == nullptr) return missing_;
    return function(args...);
  }

 private:
  template <typename First, typename... Rest>
  static bool FirstIsNull(First first, Rest...) {
    if constexpr (std::is_pointer_v<First>) {
      return first == nullptr;
    } else {
      return false;
    }
  }

  RawEntry<Function> raw_;
  R missing_;
  NullHandle nullHandle_;
};

// Forms a call of a variadic entry: fixed arguments, the lists, the closing marker.
template <typename R, typename... Fixed>
R CallVariadic(void* address, R missing, OptionArray lists, Fixed... fixed) {
  void* const values[] = {static_cast<void*>(&fixed)..., nullptr};
  constexpr unsigned char kinds[] = {KindOf<Fixed>()..., kPointer};
  if constexpr (std::is_pointer_v<R>) {
    void* result = nullptr;
    if (!CallWithOptionLists(address, &result, kPointer, sizeof...(Fixed), values, kinds, lists)) return missing;
    return static_cast<R>(result);
  } else {
    R result{};
    if (!CallWithOptionLists(address, &result, KindOf<R>(), sizeof...(Fixed), values, kinds, lists)) return missing;
    return result;
  }
}

// A variadic entry offered as fixed arguments followed by an array of option lists.
template <typename Fn>
class OpenArrayEntry;

template <typename R, typename... Fixed>
class OpenArrayEntry<R (*)(Fixed..., ...)> {
 public:
  using Function = R (*)(Fixed..., ...);

  constexpr OpenArrayEntry(EntryNames names, R missing) : raw_(names), missing_(missing) {}

  R operator()(Fixed... fixed, OptionArray lists) const {
    const Function function = raw_.Resolve();
    if (function == nullptr) return missing_;
    return CallVariadic<R, Fixed...>(reinterpret_cast<void*>(function), missing_, lists, fixed...);
  }

 private:
  RawEntry<Function> raw_;
  R missing_;
};

// An entry that takes exactly one option list, closed by the list that the
// SDK's own PGPOLastOption gives for the context.
template <typename Fn>
class SingleListEntry;

TARNWICK_API SdkAbi::OptionListRef LastOptionFor(SdkAbi::ContextRef context);

template <typename R, typename... A>
class SingleListEntry<R (*)(SdkAbi::ContextRef, A...)> {
 public:
  using Function = R (*)(SdkAbi::ContextRef, A...);

  constexpr SingleListEntry(EntryNames names) : raw_(names) {}

  // Takes the entry's arguments without the closing list: the context, any
  // out argument, and the caller's one option list.
  template <typename... Given>
  SdkError operator()(SdkAbi::ContextRef context, Given... given) const {
    static_assert(sizeof...(Given) + 1 == sizeof...(A), "single-list calls take every argument but the closing list");
    const Function function = raw_.Resolve();
    if (function == nullptr) return SdkEntryMissing;
    return function(context, given..., LastOptionFor(context));
  }

 private:
  RawEntry<Function> raw_;
};

}  // namespace detail
}  // namespace PGP_SDK
