// One component call per process, so that a benchmark can time it and read
// its peak memory from outside:
//   bench_message_tool keygen <key pair file>
//   bench_message_tool encode <key pair file> <input file> <output file>
//   bench_message_tool decode <key pair file> <input file> <output file>
//   bench_message_tool text-calls <key pair file> <seconds>   (1 KiB text to text)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "component/Tarnwick.h"

namespace {

constexpr const char* kPassphrase = "479";

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int Fail(const char* what) {
  std::fprintf(stderr, "%s failed\n", what);
  return 1;
}

int TextCalls(const std::string& keyPair, double seconds) {
  const std::string data(1024, 'x');
  long encodes = 0;
  long decodes = 0;
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  while (elapsed() < seconds) {
    message.clear();
    if (!Tarnwick::EncodeData({keyPair}, data, false, message, false, {}, {}, true, false)) return Fail("encode");
    ++encodes;
  }
  const double encodeSeconds = elapsed();
  const auto decodeStart = std::chrono::steady_clock::now();
  const auto decodeElapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - decodeStart).count();
  };
  Tarnwick::TSigners signers;
  std::string decoded;
  while (decodeElapsed() < seconds) {
    if (!Tarnwick::DecodeData({keyPair}, kPassphrase, message, false, decoded, false, signers, false)) {
      return Fail("decode");
    }
    ++decodes;
  }
  std::printf("1 KiB text to text: %.0f encodes/s, %.0f decodes/s\n", encodes / encodeSeconds,
              decodes / decodeElapsed());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage");
  const std::string command = argv[1];
  Tarnwick::ComponentStartup();
  int result = 0;
  if (command == "keygen") {
    std::string keyPair;
    if (!Tarnwick::GenerateKeyPair(0, "321", kPassphrase, keyPair, 1024, 2048)) return Fail("keygen");
    std::ofstream(argv[2], std::ios::binary) << keyPair;
  } else if (command == "encode" && argc == 5) {
    std::string output = argv[4];
    if (!Tarnwick::EncodeData({ReadFile(argv[2])}, argv[3], true, output, true, {}, {}, false, false)) {
      result = Fail("encode");
    }
  } else if (command == "decode" && argc == 5) {
    std::string output = argv[4];
    Tarnwick::TSigners signers;
    if (!Tarnwick::DecodeData({ReadFile(argv[2])}, kPassphrase, argv[3], true, output, true, signers, false)) {
      result = Fail("decode");
    }
  } else if (command == "text-calls" && argc == 4) {
    result = TextCalls(ReadFile(argv[2]), std::atof(argv[3]));
  } else {
    result = Fail("usage");
  }
  Tarnwick::ComponentShutdown();
  return result;
}
