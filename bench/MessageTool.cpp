// One component call per process, so that a benchmark can time it and read
// its peak memory from outside:
//   bench_message_tool keygen <key pair file>
//   bench_message_tool encode <key pair file> <input file> <output file> [armored]
//   bench_message_tool decode <key file> <input file> <output file>
//   bench_message_tool latency <key pair file> <calls>
// latency times 1 KiB text-to-text calls in one process: a decode of a
// message to the key pair and a detached signature by it, each first call on
// its own, then the median of <calls> more. It prints, in milliseconds:
//   decode <first> <median>
//   sign <first> <median>
// File names must be full paths (the SDK's file specs take full paths).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

double Milliseconds(const std::function<bool()>& call, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = call() && ok;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// First call, then the median of `calls` more.
bool Report(const char* name, int calls, const std::function<bool()>& call) {
  bool ok = true;
  const double first = Milliseconds(call, ok);
  std::vector<double> later;
  for (int i = 0; i < calls; ++i) later.push_back(Milliseconds(call, ok));
  if (!ok) return false;
  std::printf("%s %.2f %.2f\n", name, first, Median(later));
  return true;
}

int Latency(const std::string& keyPair, int calls) {
  if (calls < 1) return Fail("usage");
  const std::string data(1024, 'x');
  std::string message;
  if (!Tarnwick::EncodeData({keyPair}, data, false, message, false, {}, {}, true, false)) return Fail("encode");
  const bool decodes = Report("decode", calls, [&] {
    Tarnwick::TSigners signers;
    std::string decoded;
    return Tarnwick::DecodeData({keyPair}, kPassphrase, message, false, decoded, false, signers, false) &&
           decoded == data;
  });
  if (!decodes) return Fail("decode");
  const bool signs = Report("sign", calls, [&] {
    std::string signature;
    return Tarnwick::SignDetached(keyPair, kPassphrase, data, false, signature, false, true) && !signature.empty();
  });
  return signs ? 0 : Fail("sign");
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
  } else if (command == "encode" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "armored"))) {
    std::string output = argv[4];
    if (!Tarnwick::EncodeData({ReadFile(argv[2])}, argv[3], true, output, true, {}, {}, argc == 6, false)) {
      result = Fail("encode");
    }
  } else if (command == "decode" && argc == 5) {
    std::string output = argv[4];
    Tarnwick::TSigners signers;
    if (!Tarnwick::DecodeData({ReadFile(argv[2])}, kPassphrase, argv[3], true, output, true, signers, false)) {
      result = Fail("decode");
    }
  } else if (command == "latency" && argc == 4) {
    result = Latency(ReadFile(argv[2]), std::atoi(argv[3]));
  } else {
    result = Fail("usage");
  }
  Tarnwick::ComponentShutdown();
  return result;
}
