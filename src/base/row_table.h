// A table with one row for each value of a small enum, in the enum's order,
// indexed by the value: its row is row_of(value), found next to the enum.
#pragma once

#include <array>
#include <cstddef>

namespace ampleform {

template <typename Key, std::size_t Rows, typename T>
struct RowTable {
    std::array<T, Rows> rows{};

    constexpr T& operator[](Key key) { return rows[row_of(key)]; }
    constexpr const T& operator[](Key key) const { return rows[row_of(key)]; }
    constexpr auto begin() { return rows.begin(); }
    constexpr auto end() { return rows.end(); }
    constexpr auto begin() const { return rows.begin(); }
    constexpr auto end() const { return rows.end(); }
    bool operator==(const RowTable&) const = default;
};

} // namespace ampleform
