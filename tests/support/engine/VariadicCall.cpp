/*
 * Joins fixed arguments, lists and end marker into one pointer array and calls the entry through
 * libffi.
 */
#include "tests/support/engine/VariadicCall.h"

#include <ffi.h>

#include <stdexcept>

std::uint64_t CallVariadic(void* entry, bool returnsPointer, const std::vector<void*>& fixed, const OptionLists& lists,
                           Closing closing) {
  std::vector<void*> arguments(fixed);
  arguments.insert(arguments.end(), lists.begin(), lists.end());
  if (closing == Closing::WithEndMarker) arguments.push_back(SdkAbi::OptionListEnd());

  std::vector<ffi_type*> types(arguments.size(), &ffi_type_pointer);
  // These point into arguments, which must not grow from here on.
  std::vector<void*> values;
  values.reserve(arguments.size());
  for (void*& argument : arguments) values.push_back(&argument);

  ffi_cif cif;
  ffi_type* result = returnsPointer ? &ffi_type_pointer : &ffi_type_uint32;
  // One fixed argument, two lists and the marker give counts 1 and 4.
  if (ffi_prep_cif_var(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(fixed.size()),
                       static_cast<unsigned>(arguments.size()), result, types.data()) != FFI_OK) {
    throw std::runtime_error("ffi_prep_cif_var failed");
  }
  // libffi widens small integer results to ffi_arg, so a 32-bit variable would be too small.
  ffi_arg returned = 0;
  ffi_call(&cif, reinterpret_cast<void (*)()>(entry), &returned, values.data());
  return returned;
}
