/*
 * Keeps pages and rows in two flat vectors in the order they were added, a row naming its page by
 * id. Lookups by title find the page first and then match rows on its id. Pointers handed out lead
 * into the vectors, so adding or clearing can leave them dangling; rows_of gives copies instead.
 */
#include "menu.h"

#include <algorithm>

namespace standin {

ampleform::PageId Menu::add_page(std::string title) {
    pages_.push_back({next_page_, std::move(title)});
    return next_page_++;
}

// The page is not checked: a row with an unknown page id is kept, but only its own id finds it.
ampleform::RowId Menu::add_row(Row row) {
    row.id = next_row_++;
    rows_.push_back(std::move(row));
    return rows_.back().id;
}

void Menu::clear_page(ampleform::PageId page) {
    std::erase_if(rows_, [page](const Row& row) { return row.page == page; });
}

// The id counters run on, so an id from before finds nothing added later.
void Menu::clear() {
    pages_.clear();
    rows_.clear();
}

const Page* Menu::find_page(std::string_view title) const {
    const auto found =
        std::ranges::find_if(pages_, [title](const Page& page) { return page.title == title; });
    return found != pages_.end() ? &*found : nullptr;
}

std::vector<Row> Menu::rows_of(std::string_view page_title) const {
    std::vector<Row> rows;
    if (const Page* page = find_page(page_title)) {
        std::ranges::copy_if(rows_, std::back_inserter(rows),
                             [page](const Row& row) { return row.page == page->id; });
    }
    return rows;
}

const Row* Menu::find_row(std::string_view page_title, std::string_view label,
                          std::optional<RowKind> kind) const {
    const Page* page = find_page(page_title);
    if (page == nullptr) {
        return nullptr;
    }
    const auto found = std::ranges::find_if(rows_, [&](const Row& row) {
        return row.page == page->id && row.label == label && (!kind || row.kind == *kind);
    });
    return found != rows_.end() ? &*found : nullptr;
}

Row* Menu::row(ampleform::RowId id) {
    const auto found = std::ranges::find(rows_, id, &Row::id);
    return found != rows_.end() ? &*found : nullptr;
}

} // namespace standin
