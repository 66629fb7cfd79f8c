// Feeds arbitrary bytes to the faces.bin reader, from memory. Besides staying
// clean under the sanitizers, a file read whole must hold only records within
// their bounds, must read the same with anything after it, and is damaged
// without its last byte.
#include "faces/face_data.h"
#include "faces/face_file.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A record's size, count, first vertex and hash.
constexpr std::size_t kRecordHeadSize = 24;

ampleform::FaceFileRead read(std::span<const std::uint8_t> bytes, ampleform::FaceRecords& records) {
    ampleform::MemoryFaceSource source(bytes);
    return ampleform::read_face_file(source, records);
}

bool within_bounds(const ampleform::FaceRecord& record) {
    return record.size >= ampleform::kSmallestFaceData &&
           record.size <= ampleform::kLargestFaceData && record.count >= 1 &&
           ampleform::face_data_size(record.count) <= record.size &&
           record.displacements.size() == std::size_t{record.count} * 9;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    ampleform::FaceRecords records;
    if (read(bytes, records) != ampleform::FaceFileRead::loaded)
        return 0;
    for (const ampleform::FaceRecord& record : records)
        if (!within_bounds(record))
            std::abort();

    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0x5A);
    ampleform::FaceRecords again;
    if (read(longer, again) != ampleform::FaceFileRead::loaded)
        std::abort();
    for (std::size_t entry = 0; entry < records.size(); ++entry)
        if (again[entry].displacements != records[entry].displacements ||
            again[entry].hash != records[entry].hash)
            std::abort();
    // The records' own bytes, cut by one, are short of the last record.
    std::size_t used = ampleform::kFaceMagicSize;
    for (const ampleform::FaceRecord& record : records)
        used += kRecordHeadSize + record.displacements.size() * sizeof(std::int16_t);
    if (read(bytes.first(used - 1), again) != ampleform::FaceFileRead::damaged)
        std::abort();
    return 0;
}
