// Feeds arbitrary file opens to the test of which are save-slot activity: the
// first four bytes are the desired access, the next four the creation
// disposition, the rest the path in 16-bit units. A slot found is a slot
// number; a write is an open for writing or creating; a read is an open for
// reading of a file named "0"; and neither a letter put before the path nor
// access bits the test does not look at change the answer.
#include "persist/save_file_open.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kReadAccess = 0x90000001;

using Answer = std::optional<ampleform::SaveFileOpen>;

bool same(const Answer& a, const Answer& b) {
    return a.has_value() == b.has_value() && (!a || (a->read == b->read && a->slot == b->slot));
}

bool names_file_zero(const std::wstring& path) {
    return path.size() >= 2 && path.back() == L'0' &&
           (path[path.size() - 2] == L'\\' || path[path.size() - 2] == L'/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t numbers[2] = {};
    if (size < sizeof numbers)
        return 0;
    std::memcpy(numbers, data, sizeof numbers);
    const auto [access, disposition] = numbers;
    std::wstring path;
    for (std::size_t at = sizeof numbers; at + 1 < size; at += 2)
        path += static_cast<wchar_t>(data[at] | data[at + 1] << 8);

    const Answer answer = ampleform::save_file_open(path, access, disposition);
    if (answer) {
        const bool opens_to_write =
            (access & kGenericWrite) != 0 || disposition == 1 || disposition == 2;
        const bool valid_read =
            !opens_to_write && (access & kReadAccess) != 0 && names_file_zero(path);
        if (answer->slot < 0 || answer->slot > 9999 ||
            (answer->read ? !valid_read : !opens_to_write))
            std::abort();
    }
    const std::uint32_t other_bits = ~(kGenericWrite | kReadAccess);
    if (!same(ampleform::save_file_open(L"x" + path, access, disposition), answer) ||
        !same(ampleform::save_file_open(path, access ^ (disposition & other_bits), disposition),
              answer))
        std::abort();
    return 0;
}
