// What the engine tells about itself for tests.
#pragma once

#include <atomic>
#include <cstddef>

#include "engine/core/EngineApi.h"

namespace TarnwickEngine {

// A count the engine keeps for tests: added to (and, for a count of what is
// alive, taken from) on any thread, read by a test; neither orders other memory.
class DiagnosticCount {
 public:
  void Add(std::size_t count = 1) noexcept { value_.fetch_add(count, std::memory_order_relaxed); }
  void Remove(std::size_t count = 1) noexcept { value_.fetch_sub(count, std::memory_order_relaxed); }
  std::size_t Value() const noexcept { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> value_{0};
};

// Engine objects alive in the process right now (constructed, not yet destroyed).
TARNWICK_ENGINE_API std::size_t LiveObjectCount() noexcept;

// Decodes so far that decrypted their data in bulk rather than through RNP
// (messages/DirectDecryption.h): a road that falls back silently would
// otherwise only show as lost speed.
TARNWICK_ENGINE_API std::size_t BulkDecryptionCount() noexcept;
// Off: every decode takes RNP's road (messages/SessionKeys.h opens nothing).
// On by default.
TARNWICK_ENGINE_API void EnableBulkDecryption(bool enabled) noexcept;
// Bulk decodes whose literal data (bare or compressed) the engine read and
// wrote out itself rather than RNP (messages/LiteralData.h).
TARNWICK_ENGINE_API std::size_t EngineLiteralDataCount() noexcept;
// Off: RNP reads the plaintext of every bulk decode. On by default.
TARNWICK_ENGINE_API void EnableEngineLiteralData(bool enabled) noexcept;

// Encodes so far that encrypted their data in bulk rather than through RNP
// (messages/BulkEncryption.h).
TARNWICK_ENGINE_API std::size_t BulkEncryptionCount() noexcept;
// Off: every encode takes RNP's road, so that tests can hold the two roads
// against each other. On by default.
TARNWICK_ENGINE_API void EnableBulkEncryption(bool enabled) noexcept;

// Detached signatures the engine made itself rather than through RNP
// (messages/EngineSignatures.h).
TARNWICK_ENGINE_API std::size_t EngineSignatureCount() noexcept;
// Off: every detached signature takes RNP's road, so that tests can hold the
// two roads against each other. On by default.
TARNWICK_ENGINE_API void EnableEngineSignatures(bool enabled) noexcept;

// Signatures of detached signature blocks the engine judged itself rather
// than RNP (messages/DetachedSignatureCheck.h).
TARNWICK_ENGINE_API std::size_t EngineSignatureCheckCount() noexcept;
// Off: RNP judges every signature of a detached signature block, so that
// tests can hold the two roads against each other. On by default.
TARNWICK_ENGINE_API void EnableEngineSignatureChecks(bool enabled) noexcept;

// Full checks of key material before the engine signed with it
// (keys/SecretKeySigner.h): one for each public key in the process.
TARNWICK_ENGINE_API std::size_t KeyMaterialCheckCount() noexcept;

// Secret keys opened with the engine's own passphrase derivation for one
// operation (messages/OperationKeyring.h), rather than left to RNP's.
TARNWICK_ENGINE_API std::size_t OwnUnlockCount() noexcept;

}  // namespace TarnwickEngine
