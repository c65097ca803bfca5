// The least one core can take for a file road's cryptography, with Botan as
// the engine uses it: CFB decryption as the decode does it (keystream from the
// ciphertext in large runs of encrypt_n, then XOR), CFB encryption as it must
// be done (each block after the one before), and SHA-1 over the same bytes for
// the detection code. A 1-core road cannot beat cipher + hash; compare that
// sum with GnuPG's time on one core. A compressed message's inflate is serial
// too: zlib's inflate of the bench's text (base64 lines), compressed as GnuPG
// compresses it by default (ZLIB, level 6), is the floor under that road
// however many cores decrypt. Run by hand, pinned to one core:
//   taskset -c N bench_cipher_floor [runs] [MiB]
// Prints one line per road: seconds (median of the runs) for MiB of data.
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/hash.h>
#include <botan/mem_ops.h>
#include <botan/base64.h>
#include <botan/compression.h>
#include <botan/system_rng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

// As the decode makes keystream: pieces that stay in the core's cache.
constexpr std::size_t kPiece = std::size_t{16} << 10;

volatile std::uint8_t sink;  // keeps results from being optimized away

// CFB decryption of data in place with a zero IV, in pieces from the last to
// the first (each keystream block is the encryption of the ciphertext block
// before it).
void DecryptCfb(const Botan::BlockCipher& cipher, std::vector<std::uint8_t>& data) {
  const std::size_t b = cipher.block_size();
  // The zero IV, then the ciphertext.
  std::vector<std::uint8_t> bytes(b + data.size(), 0);
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(b));
  std::vector<std::uint8_t> keystream(kPiece);
  const std::size_t blocks = data.size() / b;
  const std::size_t pieceBlocks = kPiece / b;
  for (std::size_t end = blocks; end > 0;) {
    const std::size_t start = (end - 1) / pieceBlocks * pieceBlocks;
    cipher.encrypt_n(bytes.data() + start * b, keystream.data(), end - start);
    Botan::xor_buf(bytes.data() + b + start * b, keystream.data(), (end - start) * b);
    end = start;
  }
  sink = bytes[b];
}

// zlib's inflate of the stream into a buffer of its own, as the decode does.
void Inflate(const Botan::secure_vector<std::uint8_t>& stream, std::size_t size) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) std::abort();
  std::vector<std::uint8_t> out(std::size_t{1} << 20);
  z.next_in = const_cast<std::uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::size_t total = 0;
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    result = inflate(&z, Z_SYNC_FLUSH);
    total += out.size() - z.avail_out;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END || total != size) std::abort();
  sink = out[0];
}

struct Road {
  std::string name;
  double cipher = 0;
  double hash = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 256;
  std::vector<std::uint8_t> data(mib << 20);
  Botan::system_rng().randomize(data.data(), data.size());

  const auto hash = Botan::HashFunction::create_or_throw("SHA-1");
  const double sha1 = Bench::Median(Bench::TimeRuns(runs, [&] {
    hash->update(data.data(), data.size());
    sink = hash->final()[0];
  }));

  std::vector<Road> roads;
  for (const char* name : {"CAST-128", "AES-256"}) {
    const auto cipher = Botan::BlockCipher::create_or_throw(name);
    std::vector<std::uint8_t> key(cipher->maximum_keylength(), 0x5A);
    cipher->set_key(key);
    roads.push_back({std::string(name) + " CFB decrypt (decode)",
                     Bench::Median(Bench::TimeRuns(runs, [&] { DecryptCfb(*cipher, data); })), sha1});
  }
  {
    const auto mode = Botan::Cipher_Mode::create_or_throw("CAST-128/CFB", Botan::ENCRYPTION);
    std::vector<std::uint8_t> key(mode->maximum_keylength(), 0x5A);
    mode->set_key(key);
    roads.push_back({"CAST-128 CFB encrypt, serial (encode)", Bench::Median(Bench::TimeRuns(runs, [&] {
                       mode->start(std::vector<std::uint8_t>(mode->default_nonce_length(), 0));
                       mode->process(data.data(), data.size());
                       sink = data[0];
                     })),
                     sha1});
  }

  // The bench's text: base64 of random bytes in 76-column lines.
  std::string text;
  for (std::size_t at = 0; text.size() < data.size(); at += 57) {
    text += Botan::base64_encode(data.data() + at, std::min<std::size_t>(57, data.size() - at)) + "\n";
  }
  text.resize(data.size());
  Botan::secure_vector<std::uint8_t> stream(text.begin(), text.end());
  const std::unique_ptr<Botan::Compression_Algorithm> compressor(Botan::make_compressor("zlib"));
  compressor->start(6);
  compressor->finish(stream);
  const double inflate = Bench::Median(Bench::TimeRuns(runs, [&] { Inflate(stream, text.size()); }));

  std::printf("cipher floor, one core, %zu MiB, medians of %d: cipher + SHA-1\n", mib, runs);
  for (const Road& road : roads) {
    std::printf("  %-40s %7.3f s + %6.3f s = %7.3f s\n", road.name.c_str(), road.cipher, road.hash,
                road.cipher + road.hash);
  }
  std::printf("inflate floor, one core: zlib inflate of %zu MiB of text (ZLIB, level 6)  %7.3f s\n", mib, inflate);
  return 0;
}
