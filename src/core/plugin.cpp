/*
 * Holds the one shared Plugin, built thread-safely on the first call.
 */
#include "core/plugin.h"

namespace ampleform {

Plugin& plugin() {
    static Plugin instance;
    return instance;
}

} // namespace ampleform
