// Start-up and shut-down of the component.
#include <atomic>
#include <memory>

#include "component/ContextList.h"

namespace Tarnwick {
namespace {

enum class State { NotStarted, Running, Stopped };

// Set on the main thread at start-up and shut-down; read by every call.
std::atomic<State> g_state{State::NotStarted};
std::atomic<TContextList*> g_contextList{nullptr};

}  // namespace

void ComponentStartup() {
  if (g_state.load() != State::NotStarted) return;
  PGP_SDK::InitSdk();
  g_contextList = new TContextList();
  g_state = State::Running;
}

void ComponentShutdown() {
  if (g_state.load() != State::Running) return;
  // Entry addresses stay cached in the binding after the library is unloaded,
  // so the component never starts again in this process.
  g_state = State::Stopped;
  std::unique_ptr<TContextList> contexts(g_contextList.exchange(nullptr));
  contexts.reset();
  PGP_SDK::CleanupSdk();
  PGP_SDK::ShutdownBinding();
}

TContextList* ContextList() { return g_contextList.load(); }

ContextRef GetContext() {
  TContextList* contexts = g_contextList.load();
  return contexts != nullptr ? contexts->GetContext() : nullptr;
}

bool SdkLoaded() {
  if (g_state.load() != State::Running) return false;
  return PGP_SDK::LoadSdkLibrary();
}

}  // namespace Tarnwick
