/*
 * Keeps one flag for the whole plug-in, raised and dropped by the life of a RowsRefresh.
 */
#include "shapes/rows_refresh.h"

#include "base/shared_value.h"

namespace ampleform {
namespace {

// A flag and not a count: the first guard to end drops it, so guards must not overlap.
Shared<bool> g_refreshing{false};

} // namespace

bool rows_refreshing() {
    return g_refreshing;
}

RowsRefresh::RowsRefresh() {
    g_refreshing.store(true);
}

RowsRefresh::~RowsRefresh() {
    g_refreshing.store(false);
}

} // namespace ampleform
