/*
 * Moves whole files between disk and memory. A write sends its bytes through the function in
 * g_disk, closes the stream and only then lets the platform layer move the new file over the old
 * one. StandInDisk swaps that function for the whole process, and its destructor puts
 * write_to_disk back, not whatever was set before.
 */
#include "persist/whole_file.h"

#include "platform/files.h"

#include <atomic>

namespace ampleform {
namespace {

std::atomic<DiskWrite> g_disk{&write_to_disk};

} // namespace

std::optional<std::string> read_whole_file(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    constexpr std::size_t kChunk = 16384;
    std::string bytes;
    std::size_t got = 0;
    // A short read ends the loop, at the end of the file or on an error. A file of exactly 16384
    // bytes takes a second pass that gets 0.
    do {
        const std::size_t old_size = bytes.size();
        bytes.resize(old_size + kChunk);
        got = std::fread(bytes.data() + old_size, 1, kChunk, file);
        bytes.resize(old_size + got);
    } while (got == kChunk);
    const bool read_whole = std::ferror(file) == 0;
    std::fclose(file);
    if (!read_whole)
        return std::nullopt;
    return bytes;
}

bool write_whole_file(const std::string& path, std::string_view text) {
    const std::string temporary = path + ".new";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    // Kept rather than returned at once, so the stream is closed after a failure too.
    const bool on_disk = g_disk.load(std::memory_order_acquire)(file, text);
    // A full disk may only show when the last buffer goes out on closing.
    const bool closed = std::fclose(file) == 0;
    return on_disk && closed && platform::replace_file(temporary, path);
}

bool write_to_disk(std::FILE* file, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
           platform::flush_to_disk(file);
}

StandInDisk::StandInDisk(DiskWrite disk) {
    g_disk.store(disk, std::memory_order_release);
}

StandInDisk::~StandInDisk() {
    g_disk.store(&write_to_disk, std::memory_order_release);
}

} // namespace ampleform
