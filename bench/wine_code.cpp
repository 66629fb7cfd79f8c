/*
 * Gathers machine code from Wine's DLL files and asks ntdll for Wine's version. wine_code walks
 * the numbered folder variables, reads the DLLs of each folder in sorted order and appends what
 * text_section cuts out of them until the limit is reached. The header parsing goes through
 * read_at, so a truncated or foreign file yields an empty section and is skipped instead of ending
 * the run.
 */
#include "wine_code.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <windows.h>

namespace ampleform::bench {
namespace {

constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kOptionalHeader64 = 0x20B;
constexpr std::size_t kSectionHeaderSize = 40;

// The first test keeps the subtraction from wrapping: in a file of 64 bytes, four bytes at 62 fail
// because only 2 are left. The bytes are copied because a field in the file need not be aligned
// for its type.
template <typename T>
bool read_at(std::span<const std::uint8_t> file, std::size_t at, T& out) {
    if (at > file.size() || file.size() - at < sizeof out)
        return false;
    std::memcpy(&out, file.data() + at, sizeof out);
    return true;
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    // A file that cannot be opened gives no bytes, which text_section then turns into an empty
    // section.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wine names its folders in the form of the kernel's object names.
std::filesystem::path dos_path(std::string name) {
    constexpr std::string_view kObjectPrefix = "\\??\\";
    if (name.starts_with(kObjectPrefix))
        name.erase(0, kObjectPrefix.size());
    return name;
}

// The .text section of a 64-bit PE file's bytes; empty when it is none or
// has none.
std::span<const std::uint8_t> text_section(std::span<const std::uint8_t> file) {
    std::uint32_t pe_offset = 0;
    std::uint32_t signature = 0;
    std::uint16_t machine = 0;
    std::uint16_t sections = 0;
    std::uint16_t optional_size = 0;
    std::uint16_t magic = 0;
    // The order matters, as each read relies on the ones before it: the offset found at 0x3C
    // places the signature, and the header fields count from there. Evaluation stops at the first
    // read or test that fails.
    if (!read_at(file, 0x3C, pe_offset) || !read_at(file, pe_offset, signature) ||
        signature != 0x00004550 || !read_at(file, pe_offset + 4, machine) ||
        machine != kMachineX64 || !read_at(file, pe_offset + 6, sections) ||
        !read_at(file, pe_offset + 20, optional_size) || !read_at(file, pe_offset + 24, magic) ||
        magic != kOptionalHeader64)
        return {};
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header: 0x80 + 24 + 0xF0 gives 0x188. Widening the offset first does the sum in std::size_t.
    const std::size_t table = std::size_t{pe_offset} + 24 + optional_size;
    for (std::size_t i = 0; i < sections; ++i) {
        const std::size_t header = table + i * kSectionHeaderSize;
        char name[8];
        std::uint32_t virtual_size = 0;
        std::uint32_t raw_size = 0;
        std::uint32_t raw_offset = 0;
        if (!read_at(file, header, name) || !read_at(file, header + 8, virtual_size) ||
            !read_at(file, header + 16, raw_size) || !read_at(file, header + 20, raw_offset))
            return {};
        // All eight bytes are compared, since a name that fills the field has no terminator;
        // .text$mn is therefore no match.
        if (std::memcmp(name, ".text\0\0\0", sizeof name) != 0)
            continue;
        // The raw data is padded to the file alignment; the code ends at the
        // section's virtual size.
        const std::size_t size = std::min(virtual_size, raw_size);
        if (raw_offset > file.size() || file.size() - raw_offset < size)
            return {};
        // A view into the caller's bytes, valid only as long as they are.
        return file.subspan(raw_offset, size);
    }
    return {};
}

} // namespace

CodeSample wine_code(std::size_t limit) {
    CodeSample sample;
    // The first number without a variable ends the walk, so folders named after a gap are not
    // visited.
    for (int n = 0;; ++n) {
        const std::string variable = "WINEDLLDIR" + std::to_string(n);
        const char* folder_name = std::getenv(variable.c_str());
        if (folder_name == nullptr)
            break;
        const std::filesystem::path folder = dos_path(folder_name) / "x86_64-windows";
        // With an error code, a folder that cannot be opened gives an empty listing instead of an
        // exception, and the walk goes on to the next one.
        std::error_code error;
        std::vector<std::filesystem::path> dlls;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".dll")
                dlls.push_back(entry.path());
        }
        // The same bytes in the same order on every run.
        std::sort(dlls.begin(), dlls.end());
        for (const auto& dll : dlls) {
            const std::vector<std::uint8_t> file = file_bytes(dll);
            const std::span<const std::uint8_t> code = text_section(file);
            if (code.empty())
                continue;
            // Cannot wrap, because the sample never grows past limit. With a limit of 100 and 90
            // bytes held, a section of 30 adds its first 10 and the sample is returned.
            const std::size_t room = limit - sample.bytes.size();
            sample.bytes.insert(sample.bytes.end(), code.begin(),
                                code.begin() + std::min(code.size(), room));
            ++sample.dlls;
            sample.folder = folder.string();
            if (sample.bytes.size() == limit)
                return sample;
        }
    }
    return sample;
}

std::string wine_version() {
    using VersionCall = const char* (*)();
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not, so a null pointer here means
    // there is no Wine.
    const auto call = ntdll == nullptr ? nullptr
                                       : reinterpret_cast<VersionCall>(reinterpret_cast<void*>(
                                             GetProcAddress(ntdll, "wine_get_version")));
    return call == nullptr ? "" : call();
}

} // namespace ampleform::bench
