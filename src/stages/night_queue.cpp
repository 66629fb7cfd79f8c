/*
 * Holds one queue in a function-local static that every caller shares.
 */
#include "stages/night_queue.h"

namespace ampleform {

NightQueue& night_queue() {
    static NightQueue queue;
    return queue;
}

} // namespace ampleform
