// Armor's base64 and CRC-24 alone, ours against Botan's, on one thread:
// MB/s, median of the runs. Run by hand: bench_armor_codec [runs] [MiB].
#include <botan/base64.h>
#include <botan/hash.h>
#include <botan/system_rng.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/openpgp/Crc24.h"
#include "engine/openpgp/Radix64.h"

namespace {

using Clock = std::chrono::steady_clock;

// Median MB/s of work over bytes, runs times.
double Rate(int runs, std::size_t bytes, const std::function<void()>& work) {
  std::vector<double> rates;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    work();
    const std::chrono::duration<double> took = Clock::now() - start;
    // Counts in units of 10^6 bytes, not MiB: 67,108,864 bytes in 0.1 s give about 671.
    rates.push_back(static_cast<double>(bytes) / took.count() / 1e6);
  }
  std::sort(rates.begin(), rates.end());
  // With 5 rates this takes index 2, the middle one; with 4 it also takes index 2, the upper of
  // the two middle ones, without averaging.
  return rates[rates.size() / 2];
}

volatile std::uint32_t sink;  // keeps results from being optimized away

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
  std::vector<std::uint8_t> data(mib << 20);
  Botan::system_rng().randomize(data.data(), data.size());
  const std::string text = Botan::base64_encode(data.data(), data.size());
  // Allocated once, outside the timed work, and written by both encoders, so neither rate includes
  // making the output buffer.
  std::string encoded(TarnwickEngine::OpenPgp::Radix64Length(data.size()), '\0');

  const double botanEncode = Rate(runs, data.size(), [&] {
    std::size_t consumed = 0;
    // The last argument marks the input as final, so Botan pads the closing group; consumed
    // receives the count of bytes taken.
    sink = static_cast<std::uint32_t>(
        Botan::base64_encode(encoded.data(), data.data(), data.size(), consumed, true));
  });
  const double ourEncode = Rate(runs, data.size(), [&] {
    TarnwickEngine::OpenPgp::Radix64Encode(data.data(), data.size(), encoded.data());
    sink = static_cast<std::uint32_t>(encoded[7]);
  });
  // The decode rates count base64 characters, not decoded bytes: 64 MiB of data make 89,478,488
  // characters. Both decoders read the same text, made before any timing starts.
  const double botanDecode = Rate(runs, text.size(), [&] { sink = Botan::base64_decode(text).size(); });
  const double ourDecode = Rate(runs, text.size(), [&] {
    sink = static_cast<std::uint32_t>(TarnwickEngine::OpenPgp::Radix64Decode(text)->size());
  });
  const double botanCrc = Rate(runs, data.size(), [&] {
    auto crc = Botan::HashFunction::create_or_throw("CRC24");
    crc->update(data.data(), data.size());
    // final() returns the digest, and storing one byte of it is enough to make the result count as
    // used.
    sink = crc->final()[0];
  });
  const double ourCrc = Rate(runs, data.size(), [&] {
    sink = TarnwickEngine::OpenPgp::UpdateCrc24(TarnwickEngine::OpenPgp::kCrc24Init, data.data(), data.size());
  });
  std::printf("%zu MiB, median of %d, MB/s of input  Botan      ours\n", mib, runs);
  std::printf("base64 encode                    %8.0f  %8.0f\n", botanEncode, ourEncode);
  std::printf("base64 decode                    %8.0f  %8.0f\n", botanDecode, ourDecode);
  std::printf("CRC-24                           %8.0f  %8.0f\n", botanCrc, ourCrc);
  return 0;
}
