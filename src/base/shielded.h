// Nothing the plug-in throws may cross into the host: every entry point and
// host callback runs its body through one of these.
#pragma once

namespace ampleform {

template <typename Body>
void shielded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

template <typename Result, typename Body>
Result shielded(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace ampleform
