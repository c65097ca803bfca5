// The log and settings of one fake SDK library, and its control.
#include "tests/fakes/FakeRecorder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace FakeSdk {
namespace {

// Fake handles: recognisable in a debugger, far from the small values tests
// make up, never null and never the closing marker.
constexpr std::uint64_t kFirstHandle = 0xFA4E'0000'0000;
constexpr std::uint64_t kHandleStep = 0x10;

// One mutex guards all the other members. The transparent comparator lets results be searched with
// a string_view without building a string.
struct State {
  std::mutex mutex;
  std::vector<Call> calls;
  std::map<std::string, std::int64_t, std::less<>> results;
  std::optional<std::string> errorText;
};

// Built on first use, so the state is ready even if an entry is called during static
// initialization.
State& TheState() {
  static State state;
  return state;
}

// Kept outside State and untouched by Reset, so a handle from before a reset is never given out
// again.
std::atomic<std::uint64_t> g_handlesGiven{0};

std::vector<Call> Calls() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  return state.calls;
}

void ClearCalls() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.calls.clear();
}

void SetResult(const char* name, std::int64_t value) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.results[name] = value;
}

void ClearResult(const char* name) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.results.erase(name);
}

void SetErrorText(const std::string& text) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.errorText = text;
}

void ClearErrorText() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.errorText.reset();
}

// Clears the members directly instead of calling the functions above: each of those takes the same
// mutex, which is not recursive.
void Reset() {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.calls.clear();
  state.results.clear();
  state.errorText.reset();
}

// Filled by position, so the order must follow Control's members. Functions of the same signature,
// such as ClearCalls and Reset, could be swapped without a compile error.
const Control kControl{&GenerationName, &Calls,  &ClearCalls,     &SetResult, &ClearResult,
                       &SetErrorText,   &ClearErrorText, &Reset};

}  // namespace

void Log(Call call) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  state.calls.push_back(std::move(call));
}

std::optional<std::int64_t> ConfiguredResult(std::string_view name) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  const auto found = state.results.find(name);
  // No value means nothing was configured, which differs from a configured 0.
  if (found == state.results.end()) return std::nullopt;
  return found->second;
}

// The counter is raised before use, so the first handle is 0xFA4E00000010.
std::uint64_t FreshHandle() { return kFirstHandle + kHandleStep * ++g_handlesGiven; }

std::string ErrorTextFor(SdkAbi::SdkError code) {
  State& state = TheState();
  const std::lock_guard lock(state.mutex);
  return state.errorText.value_or("fake text for " + std::to_string(code));
}

// Cuts the text to the buffer and adds a terminator only if there is room. "fake text for 7" has
// 15 characters: a size of 16 holds it with its terminator, while a size of 4 gets "fake" and
// none.
void Effect<Tags::PGPGetErrorString>::Apply(Call& call, SdkAbi::SdkError code, std::uint32_t size, char* buffer) {
  if (call.result != 0 || buffer == nullptr) return;
  const std::string text = ErrorTextFor(code);
  const std::size_t written = std::min<std::size_t>(text.size(), size);
  std::memcpy(buffer, text.data(), written);
  if (written < size) buffer[written] = '\0';
}

}  // namespace FakeSdk

extern "C" FAKE_SDK_EXPORT const FakeSdk::Control* FakeSdk_Control() { return &FakeSdk::kControl; }
