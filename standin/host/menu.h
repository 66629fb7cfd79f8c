// The host's menu as the plug-in built it: pages in creation order and every
// row with all the plug-in gave for it.
#pragma once

#include "base/host_api.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class RowKind {
    button,
    toggle,
    int_slider,
    float_slider,
    choice,
    page_link,
    text_row,
    heading
};

struct Page {
    ampleform::PageId id = 0;
    std::string title;
};

// Callbacks of every kind share one pointer type; the row's kind says which
// type to call it as.
using AnyCallback = void (*)();

struct Row {
    ampleform::RowId id = 0;
    ampleform::PageId page = 0;
    RowKind kind = RowKind::button;
    std::string label; // a heading's text
    std::string tip;
    std::string format;
    // Toggle state, int slider value or choice index.
    std::int32_t initial = 0;
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t step = 0;
    float initial_float = 0;
    float value_float = 0;
    float min_float = 0;
    float max_float = 0;
    float step_float = 0;
    std::vector<std::string> items;             // copied when the row was added
    const char* const* items_pointer = nullptr; // the plug-in's array itself
    ampleform::PageId target = 0;
    bool enabled = true;
    std::optional<std::int32_t> mark;
    AnyCallback callback = nullptr;
    void* callback_ctx = nullptr;
};

// Calls the row's callback as the type its kind registered.
template <typename Callback, typename... Args>
auto call_row(const Row& row, Args... args) {
    return reinterpret_cast<Callback>(row.callback)(row.callback_ctx, args...);
}

class Menu {
  public:
    ampleform::PageId add_page(std::string title);
    // Gives the row its id and keeps it.
    ampleform::RowId add_row(Row row);
    void clear_page(ampleform::PageId page);
    void clear();

    const std::vector<Page>& pages() const { return pages_; }
    const Page* find_page(std::string_view title) const;
    std::vector<Row> rows_of(std::string_view page_title) const;
    // The first row with the label (and of the kind, when one is given): a
    // heading and a row below it may share their text.
    const Row* find_row(std::string_view page_title, std::string_view label,
                        std::optional<RowKind> kind = {}) const;
    Row* row(ampleform::RowId id);

  private:
    // Ids never repeat, and page ids and row ids do not overlap, so a stale or
    // mixed-up id finds nothing.
    ampleform::PageId next_page_ = 1;
    ampleform::RowId next_row_ = 1000;
    std::vector<Page> pages_;
    std::vector<Row> rows_;
};

} // namespace standin
