/*
 * Tells from one file open whether a save slot is written or perhaps loaded. slot_after_sarc gets
 * the slot from the path, and without one the open is ignored. Access and disposition then decide,
 * with writing tested before reading.
 */
#include "persist/save_file_open.h"

#include <algorithm>

namespace ampleform {
namespace {

constexpr std::uint32_t kGenericWrite = 0x40000000;
// Generic read, generic all or read data.
constexpr std::uint32_t kReadAccess = 0x90000001;
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::size_t kSlotDigits = 4;

std::optional<std::int32_t> slot_after_sarc(std::wstring_view path) {
    std::size_t saves = path.find(L"\\saves\\");
    if (saves == std::wstring_view::npos)
        saves = path.find(L"/saves/");
    if (saves == std::wstring_view::npos)
        return std::nullopt;
    // Searched from the saves folder on, so a "SARC" earlier in the path does not count.
    const std::size_t sarc = path.find(L"SARC", saves);
    if (sarc == std::wstring_view::npos)
        return std::nullopt;
    const std::wstring_view digits = path.substr(sarc + 4, kSlotDigits);
    // A tail cut short by the path's end is refused as well. "SARC0012" gives slot 12.
    if (digits.size() < kSlotDigits ||
        !std::ranges::all_of(digits, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    std::int32_t slot = 0;
    for (wchar_t digit : digits)
        slot = slot * 10 + (digit - L'0');
    return slot;
}

std::wstring_view file_name(std::wstring_view path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

} // namespace

std::optional<SaveFileOpen> save_file_open(std::wstring_view path, std::uint32_t access,
                                           std::uint32_t disposition) {
    const std::optional<std::int32_t> slot = slot_after_sarc(path);
    if (!slot)
        return std::nullopt;
    // An open for both reading and writing counts as a write, as does one that creates the file,
    // whatever its access.
    if ((access & kGenericWrite) != 0 || disposition == kCreateNew || disposition == kCreateAlways)
        return SaveFileOpen{false, *slot};
    if ((access & kReadAccess) != 0 && file_name(path) == L"0")
        return SaveFileOpen{true, *slot};
    return std::nullopt;
}

} // namespace ampleform
