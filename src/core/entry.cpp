/*
 * Answers the host's three entry points without doing any work.
 */
#include "core/host.h"

extern "C" {
int kindler_addon_info(ampleform::PluginInfo*) { return 0; }
int kindler_addon_init(const ampleform::HostApi*) { return 0; }
void kindler_addon_shutdown() {}
}
