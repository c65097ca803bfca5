// Why the calling thread's last operation failed.
//
// Every operation of the component (encode, decode, sign, verify, key
// information, key generation, user ID change, key import) leaves its reason
// here when it returns false or raises, and clears it when it succeeds. Each
// thread has its own reason, so a program may ask after any call on the same
// thread, before its next operation there.
#pragma once

#include <string>

#include "component/TarnwickCore.h"

namespace Tarnwick {

// The SDK's code for the last failure (one of its range, -11500 to -10500,
// or an SDK's own code outside it), 0 after a success or before any operation.
TARNWICK_API SdkError LastErrorCode();

// The SDK's text for LastErrorCode(), followed after ": " by what the
// component knows more (the file, the text that was empty); "" after a success.
TARNWICK_API std::string LastErrorText();

}  // namespace Tarnwick
