// One option of an option list: what it is and the value it carries. Options
// are copied freely (building a list from others copies them), so every value
// is either a plain value, a copy of the caller's bytes, a shared reference to
// an engine object (which keeps that object alive as long as the option), or -
// for input buffers and output addresses - the caller's own address, which the
// caller keeps valid until the call that uses the option.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/core/EngineError.h"
#include "engine/core/Object.h"
#include "engine/core/SecretBytes.h"

namespace TarnwickEngine {

enum class OptionType : std::uint8_t {
  InputFile,              // ObjectRef (file spec)
  InputBuffer,            // CallerBuffer
  OutputFile,             // ObjectRef (file spec)
  AllocatedOutputBuffer,  // OutputBufferTarget
  EncryptToKeySet,        // ObjectRef (key set)
  EventHandler,           // EventHandlerValue
  ArmorOutput,            // bool
  KeyDBRef,               // ObjectRef (key database)
  KeySetRef,              // ObjectRef (key set)
  KeyGenParams,           // KeyGenParamsValue
  KeyGenName,             // std::string (the bytes given)
  Expiration,             // std::uint32_t
  KeyGenMasterKey,        // ObjectRef (key)
  PreferredAlgorithms,    // std::vector<std::int32_t>
  KeyGenFast,             // bool
  PassphraseBuffer,       // SecretBytes
  Passphrase,             // SecretBytes (without the NUL)
  Compression,            // bool
  VersionString,          // std::string
  ExportKeySet,           // ObjectRef (key set)
  ExportPrivateKeys,      // bool
  SignWithKey,            // SignWithKeyValue
  DetachedSig,            // SubOptions
  UIParentWindow,         // ParentWindowValue
};

struct Option;
using OptionSequence = std::vector<Option>;

using ObjectRef = std::shared_ptr<Object>;

struct CallerBuffer {
  const void* data;
  std::uint32_t length;
};

// Where a later call stores the block it allocates and its length.
struct OutputBufferTarget {
  void** block;
  std::uint32_t maxSize;
  std::uint32_t* length;  // may be null
};

struct EventHandlerValue {
  SdkAbi::EventHandler handler;
  void* userValue;
};

struct KeyGenParamsValue {
  std::int32_t algorithm;
  std::int32_t bits;
};

// Options given to a sub-call (signing, detached signature), fixed once made.
struct SubOptions {
  std::shared_ptr<const OptionSequence> options;
};

struct SignWithKeyValue {
  ObjectRef key;
  SubOptions sub;
};

// The window handle a dialog is shown over, as the caller's toolkit knows it;
// 0 = none. A struct of its own, since on a 32-bit build std::uintptr_t is
// std::uint32_t and would be the variant's other alternative.
struct ParentWindowValue {
  std::uintptr_t window;
};

using OptionValue = std::variant<bool, std::uint32_t, std::string, std::vector<std::int32_t>, SecretBytes, ObjectRef,
                                 CallerBuffer, OutputBufferTarget, EventHandlerValue, KeyGenParamsValue, SubOptions,
                                 SignWithKeyValue, ParentWindowValue>;

struct Option {
  OptionType type;
  OptionValue value;

  // The value as T, or null when the option carries another kind of value.
  template <class T>
  const T* As() const noexcept {
    return std::get_if<T>(&value);
  }
  // The value as T; an option of this type carrying another kind is a fault of ours.
  template <class T>
  const T& Value() const {
    const T* value = As<T>();
    Check(value != nullptr, kPGPError_InternalError);
    return *value;
  }
};

}  // namespace TarnwickEngine
