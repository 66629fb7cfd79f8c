/*
 * Checks save_file_open, which turns a file open, given as path, access bits and creation
 * disposition, into a read or a write of a save slot, or into nothing. A single parameterized test
 * runs over tables of OpenCase values, one table each for reads, writes and the forms a path can
 * take.
 */
#include "persist/save_file_open.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace ampleform {
namespace {

// CreateFileW's access bits and creation dispositions.
constexpr std::uint32_t kGenericRead = 0x80000000;
constexpr std::uint32_t kGenericWrite = 0x40000000;
constexpr std::uint32_t kGenericAll = 0x10000000;
constexpr std::uint32_t kReadData = 0x1;
constexpr std::uint32_t kReadAttributes = 0x80;
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;
constexpr std::uint32_t kOpenAlways = 4;
constexpr std::uint32_t kTruncateExisting = 5;

struct OpenCase {
    const wchar_t* path;
    std::uint32_t access;
    std::uint32_t disposition;
    // Without a value, the open must be reported as concerning no slot.
    std::optional<SaveFileOpen> expected;
};

// GoogleTest finds this through the argument's namespace and prints a failing case with it.
// Narrowing each character loses nothing for the plain ASCII paths used here.
void PrintTo(const OpenCase& open_case, std::ostream* out) {
    for (const wchar_t* c = open_case.path; *c != 0; ++c)
        *out << static_cast<char>(*c);
    *out << " access " << std::hex << open_case.access << " disposition " << open_case.disposition;
}

constexpr std::optional<SaveFileOpen> read_of(std::int32_t slot) {
    return SaveFileOpen{true, slot};
}
constexpr std::optional<SaveFileOpen> write_of(std::int32_t slot) {
    return SaveFileOpen{false, slot};
}
constexpr std::optional<SaveFileOpen> ignored = std::nullopt;

class SaveFileOpenCases : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SaveFileOpenCases, SayWhatTheOpenMeansForTheSlots) {
    const OpenCase& c = GetParam();
    const std::optional<SaveFileOpen> open = save_file_open(c.path, c.access, c.disposition);
    // Stops the test when only one side has a value, so the dereference of the expected one below
    // is valid.
    ASSERT_EQ(open.has_value(), c.expected.has_value());
    if (open) {
        EXPECT_EQ(open->read, c.expected->read);
        EXPECT_EQ(open->slot, c.expected->slot);
    }
}

// A read counts only for the file named exactly 0, so 1, 00, 0.bak and the bare folder give
// nothing. The access must cover the file's data: generic read, generic all and the read-data bit
// do, while attributes alone or no access do not. Slots run from SARC0000 to SARC9999.
INSTANTIATE_TEST_SUITE_P(
    MainFileRead, SaveFileOpenCases,
    ::testing::Values(
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kGenericRead, kOpenExisting, read_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kGenericAll, kOpenExisting, read_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kReadData, kOpenAlways, read_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kReadAttributes, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", 0, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012\\1", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012\\00", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0.bak", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"\\saves\\SARC0000\\0", kGenericRead, kOpenExisting, read_of(0)},
        OpenCase{L"D:\\games\\saves\\SARC9999\\0", kGenericRead, kOpenExisting, read_of(9999)}));

// A write counts for info as well as 0, and even for the slot folder's own path. It wins over a
// read when both bits are set. Create new and create always make a write whatever the access, but
// truncate existing with read access gives nothing.
INSTANTIATE_TEST_SUITE_P(
    WriteOfAnyFile, SaveFileOpenCases,
    ::testing::Values(
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kGenericWrite, kOpenExisting, write_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\info", kGenericWrite, kOpenExisting, write_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", kGenericRead | kGenericWrite, kOpenExisting,
                 write_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\info", kGenericRead, kCreateAlways, write_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\0", 0, kCreateNew, write_of(12)},
        OpenCase{L"C:\\x\\saves\\SARC0012\\info", kGenericRead, kTruncateExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC0012", kGenericWrite, kOpenAlways, write_of(12)}));

// Four digits after SARC make the slot: SARC12345 gives 1234, while 012 and 12a4 give nothing. The
// saves folder must come before the slot folder, with other folders allowed between, and case
// matters in both names. Either slash may follow the slot folder, but different slashes on the two
// sides of saves are refused.
INSTANTIATE_TEST_SUITE_P(
    SlotFolder, SaveFileOpenCases,
    ::testing::Values(
        OpenCase{L"C:/x/saves/SARC0003/0", kGenericRead, kOpenExisting, read_of(3)},
        OpenCase{L"C:/x/saves/SARC0005\\0", kGenericRead, kOpenExisting, read_of(5)},
        OpenCase{L"C:\\x\\saves\\SARC0005/0", kGenericRead, kOpenExisting, read_of(5)},
        OpenCase{L"C:\\x/saves\\SARC0005\\0", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\saves\\old\\SARC0007\\0", kGenericRead, kOpenExisting, read_of(7)},
        OpenCase{L"C:\\x\\saves\\SARC12345\\0", kGenericWrite, kOpenExisting, write_of(1234)},
        OpenCase{L"C:\\x\\saves\\SARC012\\0", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\SARC012\\0", kGenericWrite, kCreateAlways, ignored},
        OpenCase{L"C:\\x\\saves\\SARC12a4\\0", kGenericWrite, kCreateAlways, ignored},
        OpenCase{L"C:\\x\\saves\\SARC", kGenericWrite, kCreateAlways, ignored},
        OpenCase{L"C:\\x\\Saves\\SARC0012\\0", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saves\\sarc0012\\0", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\SARC0001\\saves\\0", kGenericRead, kOpenExisting, ignored},
        OpenCase{L"C:\\x\\saved\\SARC0012\\0", kGenericWrite, kCreateAlways, ignored},
        OpenCase{L"", kGenericWrite, kCreateAlways, ignored}));

} // namespace
} // namespace ampleform
