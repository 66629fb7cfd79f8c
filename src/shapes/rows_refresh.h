// Set while the plug-in itself moves slider rows to the values it keeps: a
// host that echoes such a move to the row's callback is not the user changing
// it. Every page that moves its own sliders raises it.
#pragma once

namespace ampleform {

bool rows_refreshing();

// Raises the flag for as long as it lives.
class RowsRefresh {
  public:
    RowsRefresh();
    ~RowsRefresh();
    RowsRefresh(const RowsRefresh&) = delete;
    RowsRefresh& operator=(const RowsRefresh&) = delete;
};

} // namespace ampleform
