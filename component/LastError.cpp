#include "component/LastError.h"

#include <optional>

#include "component/CallScope.h"

namespace Tarnwick {
namespace {

struct Reason {
  SdkError code = 0;
  std::string detail;
};

struct ThreadReasons {
  int depth = 0;
  Reason pending;  // of the operation running
  Reason last;     // of the last operation that ended
  // The SDK's text of last.code, asked for once: the failure path itself
  // makes no SDK call for it.
  std::optional<std::string> text;
};

thread_local ThreadReasons t_reasons;

}  // namespace

void NoteFailure(SdkError code, std::string detail) {
  t_reasons.pending.code = code;
  t_reasons.pending.detail = std::move(detail);
}

void NoteResult(SdkError code) {
  if (t_reasons.pending.code != code) NoteFailure(code);
}

void RaiseRange(std::string detail) {
  NoteFailure(Codes::kPGPError_BadParams, std::move(detail));
  throw ERangeError();
}

bool FailWithoutContext() {
  if (!SdkLoaded()) return Fail(Codes::kPGPError_NotInitialized, "no SDK library is loaded");
  return Fail(Codes::kPGPError_NotInitialized, "the SDK made no context for this thread");
}

CallScope::CallScope() {
  if (t_reasons.depth++ == 0) t_reasons.pending = {};
}

CallScope::~CallScope() {
  ThreadReasons& reasons = t_reasons;
  if (--reasons.depth > 0) return;
  if (succeeded_) {
    reasons.last = {};
  } else {
    reasons.last = std::move(reasons.pending);
    // A failure that noted nothing is still a failure.
    if (reasons.last.code == 0) reasons.last.code = Codes::kPGPError_InternalError;
  }
  reasons.pending = {};
  reasons.text.reset();
}

SdkError LastErrorCode() { return t_reasons.last.code; }

std::string LastErrorText() {
  ThreadReasons& reasons = t_reasons;
  if (reasons.last.code == 0) return {};
  if (!reasons.text) {
    std::string text;
    try {
      text = PGP_SDK::GetSdkErrorText(reasons.last.code);
    } catch (const std::exception&) {
      // No SDK to describe its code (none loaded, or shut down already).
      text = "PGP error " + std::to_string(reasons.last.code);
    }
    if (!reasons.last.detail.empty()) text += ": " + reasons.last.detail;
    reasons.text = std::move(text);
  }
  return *reasons.text;
}

}  // namespace Tarnwick
