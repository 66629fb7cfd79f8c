/*
 * Carries one thread's error value from constructor to destructor with GetLastError and
 * SetLastError.
 */
#include "platform/last_error.h"

#include <windows.h>

namespace ampleform::platform {

LastErrorKept::LastErrorKept() : error_(GetLastError()) {}

LastErrorKept::~LastErrorKept() {
    SetLastError(error_);
}

} // namespace ampleform::platform
