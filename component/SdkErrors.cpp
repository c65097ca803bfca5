/*
 * Turns a nonzero SDK code into a noted failure and an ESdkError.
 */
#include "component/CallScope.h"

namespace Tarnwick {

void RaiseSdkError(SdkError code) {
  Call([code] {
    if (code == 0) return true;
    NoteFailure(code);
    throw ESdkError(code, PGP_SDK::GetSdkErrorText(code));
  });
}

}  // namespace Tarnwick
