#include "TestKeys.h"

#include <botan/system_rng.h>

#include <stdexcept>

#include "RnpSupport.h"

namespace KeygenTest {

Botan::RandomNumberGenerator& Rng() { return Botan::system_rng(); }

FastKeys::BuiltKey MakePrimary(uint32_t expirationSeconds, std::vector<int> preferredSymmetric) {
  FastKeys::PrimaryKeyRequest request;
  request.userId = AsBytes(kUserId);
  request.creationTime = kCreated;
  request.preferredSymmetric = std::move(preferredSymmetric);
  request.expirationSeconds = expirationSeconds;
  FastKeys::BuiltKey key;
  const FastKeys::Status status = FastKeys::BuildPrimaryDsaKey(request, Rng(), key);
  if (status != FastKeys::Status::Ok) {
    throw std::runtime_error(std::string("primary build: ") + FastKeys::StatusText(status));
  }
  return key;
}

FastKeys::BuiltKey MakeSubkey(const FastKeys::BuiltKey& primary, uint32_t bits,
                              uint32_t expirationSeconds) {
  FastKeys::SubkeyRequest request;
  request.bits = bits;
  request.creationTime = kCreated + 60;
  request.expirationSeconds = expirationSeconds;
  FastKeys::BuiltKey key;
  const FastKeys::Status status = FastKeys::BuildElGamalSubkey(primary.packets, request, Rng(), key);
  if (status != FastKeys::Status::Ok) {
    throw std::runtime_error(std::string("subkey build: ") + FastKeys::StatusText(status));
  }
  return key;
}

std::vector<uint8_t> Join(std::initializer_list<std::span<const uint8_t>> parts) {
  std::vector<uint8_t> joined;
  for (const auto& part : parts) {
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
}

}  // namespace KeygenTest
