// The export libraries are compiled with hidden visibility; only the SDK's
// entries carry this mark and appear in the library's symbol table.
#pragma once

#define TARNWICK_EXPORT __attribute__((visibility("default")))

// Fails the build when an entry's definition differs from the ABI table's row.
#define TARNWICK_CHECK_ENTRY(Name, FnType) \
  static_assert(std::is_same_v<decltype(&Name), FnType>, #Name " does not match its ABI row")
