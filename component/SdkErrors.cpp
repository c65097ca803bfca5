#include "component/TarnwickCore.h"

namespace Tarnwick {

void RaiseSdkError(SdkError code) {
  if (code == 0) return;
  throw Exception(PGP_SDK::GetSdkErrorText(code));
}

}  // namespace Tarnwick
