/*
 * Builds face files byte by byte and checks what read_face_file makes of them. RecordBytes
 * describes one record, record_bytes turns it into bytes, file_of puts the magic ahead of the
 * records, and read_bytes hands the result to the reader from memory. Most tests start from eight
 * valid records and change or cut one thing; the last one reads a real file in a temporary folder.
 */
#include "faces/face_file.h"
#include "support/temp_folder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ampleform {
namespace {

// A record as it is to be written, right or wrong: nothing here ties size, count and the number of
// displacements together, so a test can make them disagree.
struct RecordBytes {
    RecordBytes(std::uint32_t size, std::uint32_t count, std::uint64_t first_vertex = 0,
                std::uint64_t hash = 0, std::vector<std::int16_t> displacements = {})
        : size(size), count(count), first_vertex(first_vertex), hash(hash),
          displacements(std::move(displacements)) {}

    std::uint32_t size;
    std::uint32_t count;
    std::uint64_t first_vertex;
    std::uint64_t hash;
    // Values written as displacements; count x 9 of them when left empty.
    std::vector<std::int16_t> displacements;
};

template <typename T>
void append(std::string& bytes, const T& value) {
    // Appending each value by itself keeps struct padding out of the file: a record's header is 4
    // + 4 + 8 + 8 = 24 bytes.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string record_bytes(const RecordBytes& record) {
    std::string bytes;
    append(bytes, record.size);
    append(bytes, record.count);
    append(bytes, record.first_vertex);
    append(bytes, record.hash);
    std::vector<std::int16_t> values = record.displacements;
    // One vertex gets -30, -23 and so on up to 26. The unsigned sum wraps for the first five
    // values and the cast brings them back to negative ones; for large counts the cast wraps too,
    // which does no harm as the values only fill space.
    if (values.empty())
        for (std::uint32_t i = 0; i < record.count * 9; ++i)
            values.push_back(static_cast<std::int16_t>(i * 7 - 30));
    for (const std::int16_t value : values)
        append(bytes, value);
    return bytes;
}

// Eight records of sizes and counts that differ, each naming its entry.
std::vector<RecordBytes> eight_records() {
    std::vector<RecordBytes> records;
    // Each size just holds its count: entry 0 has size 40 for 1 vertex, entry 7 has size 97 for 8.
    // The entry % 3 adds up to two spare bytes, so sizes need not be multiples of 8.
    for (std::uint32_t entry = 0; entry < kFaceEntries; ++entry)
        records.emplace_back(40 + 8 * entry + entry % 3, 1 + entry, 0x1000 + entry, 0xF00 + entry);
    return records;
}

std::string file_of(const std::vector<RecordBytes>& records) {
    // The records follow the magic back to back, with no table of offsets, so a wrong count in one
    // shifts where the next is read.
    std::string bytes = "AFFACE02";
    for (const RecordBytes& record : records)
        bytes += record_bytes(record);
    return bytes;
}

FaceFileRead read_bytes(const std::string& bytes, FaceRecords& records) {
    // The span only borrows the string's bytes, which outlive the source because the read ends
    // within this call.
    MemoryFaceSource source(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return read_face_file(source, records);
}

// For tests that ask only for the outcome; the records read are dropped.
FaceFileRead read_bytes(const std::string& bytes) {
    FaceRecords records;
    return read_bytes(bytes, records);
}

TEST(FaceFileTest, ReadsEveryRecordInEntryOrder) {
    FaceRecords records;
    ASSERT_EQ(read_bytes(file_of(eight_records()), records), FaceFileRead::loaded);
    for (std::uint32_t entry = 0; entry < kFaceEntries; ++entry) {
        const FaceRecord& record = records[entry];
        EXPECT_EQ(record.size, 40 + 8 * entry + entry % 3);
        EXPECT_EQ(record.count, 1 + entry);
        EXPECT_EQ(record.first_vertex, 0x1000 + entry);
        EXPECT_EQ(record.hash, 0xF00 + entry);
        // Three sliders times x, y and z make nine values a vertex.
        EXPECT_EQ(record.displacements.size(), std::size_t{record.count} * 9);
    }
}

// Cheeks, jaw and chin each hold x, y and z of every vertex, in that order.
TEST(FaceFileTest, EachSliderHasItsBlockOfDisplacements) {
    std::vector<RecordBytes> records = eight_records();
    // Two vertices give each slider 2 x 3 = 6 values, so the jaw's block is values 6 to 11. The
    // tens digit tells the blocks apart: 0 for cheeks, 1 for jaw, 2 for chin.
    records[0] = RecordBytes(48, 2, 1, 2,
                             {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26});
    FaceRecords read;
    ASSERT_EQ(read_bytes(file_of(records), read), FaceFileRead::loaded);
    const auto jaw = read[0].displacements_of(FaceSlider::jaw);
    EXPECT_EQ(std::vector<std::int16_t>(jaw.begin(), jaw.end()),
              (std::vector<std::int16_t>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(read[0].displacements_of(FaceSlider::cheeks)[0], 1);
    EXPECT_EQ(read[0].displacements_of(FaceSlider::chin)[5], 26);
}

TEST(FaceFileTest, WhatFollowsTheEighthRecordIsNotRead) {
    EXPECT_EQ(read_bytes(file_of(eight_records()) + "more bytes of no record"),
              FaceFileRead::loaded);
}

struct DamageCase {
    const char* what;
    std::function<void(std::vector<RecordBytes>&)> damage;
    FaceFileRead read;
};

// The size limits fit 32 bytes plus 8 for each vertex: 71 holds 4, as 5 would need 72, and 262144
// holds 32764. The count of 30000 is within its size, but the file ends long before its 270000
// values. The displacement is dropped from the last record because in an earlier one the next
// record's bytes would fill the gap.
const DamageCase kDamageCases[] = {
    {"size 40 with one vertex", [](auto& r) { r[3] = RecordBytes(40, 1); }, FaceFileRead::loaded},
    {"size 39", [](auto& r) { r[3] = RecordBytes(39, 1); }, FaceFileRead::damaged},
    {"size 262144 with its most vertices", [](auto& r) { r[7] = RecordBytes(262144, 32764); },
     FaceFileRead::loaded},
    {"size 262145", [](auto& r) { r[7] = RecordBytes(262145, 1); }, FaceFileRead::damaged},
    {"size 0xFFFFFFFF", [](auto& r) { r[0] = RecordBytes(0xFFFFFFFF, 1); }, FaceFileRead::damaged},
    {"no vertices", [](auto& r) { r[2] = RecordBytes(64, 0); }, FaceFileRead::damaged},
    {"the most vertices the size holds", [](auto& r) { r[5] = RecordBytes(71, 4); },
     FaceFileRead::loaded},
    {"one vertex more than the size holds", [](auto& r) { r[5] = RecordBytes(71, 5); },
     FaceFileRead::damaged},
    {"a count that points far past the file's end",
     [](auto& r) { r[1] = RecordBytes(262144, 30000, 0, 0, {1}); }, FaceFileRead::damaged},
    {"the last record a displacement short",
     [](auto& r) { r[7].displacements.assign(r[7].count * 9 - 1, 5); }, FaceFileRead::damaged},
    {"seven records", [](auto& r) { r.pop_back(); }, FaceFileRead::damaged},
    {"no records", [](auto& r) { r.clear(); }, FaceFileRead::damaged},
};

TEST(FaceFileTest, ARecordOutOfItsBoundsOrCutShortIsDamage) {
    for (const DamageCase& test : kDamageCases) {
        // Built anew for each case, so that one case's damage does not reach the next.
        std::vector<RecordBytes> records = eight_records();
        test.damage(records);
        EXPECT_EQ(read_bytes(file_of(records)), test.read) << test.what;
    }
}

TEST(FaceFileTest, AFileWithoutTheMagicIsNotThere) {
    const std::string whole = file_of(eight_records());
    EXPECT_EQ(read_bytes(""), FaceFileRead::not_there);
    EXPECT_EQ(read_bytes("AFFACE0"), FaceFileRead::not_there);
    // The rest of the file is valid here, so the magic alone decides.
    EXPECT_EQ(read_bytes("AFFACE01" + whole.substr(8)), FaceFileRead::not_there);
    EXPECT_EQ(read_bytes("affaceo2" + whole.substr(8)), FaceFileRead::not_there);
}

// However the file is cut, the read fails: not there up to the magic's end,
// damaged after it.
TEST(FaceFileTest, AFileCutAtAnyLengthIsNeverLoaded) {
    const std::string whole = file_of(eight_records());
    // Lengths 0 to 7 lack part of the magic; length 8 has all of it but no record, which is
    // already damage. The whole length is left out, as that file loads.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const FaceFileRead expected =
            length < kFaceMagicSize ? FaceFileRead::not_there : FaceFileRead::damaged;
        ASSERT_EQ(read_bytes(whole.substr(0, length)), expected) << length;
    }
}

TEST(FaceFileTest, ReadsTheFileAtAPath) {
    testing::TempFolder folder;
    FaceRecords records;
    EXPECT_EQ(read_face_file(folder.file(kFaceFileName), records), FaceFileRead::not_there);
    folder.write(kFaceFileName, file_of(eight_records()));
    ASSERT_EQ(read_face_file(folder.file(kFaceFileName), records), FaceFileRead::loaded);
    EXPECT_EQ(records[7].count, 8u);
    const std::string whole = file_of(eight_records());
    // The missing byte cuts the last displacement in half.
    folder.write(kFaceFileName, whole.substr(0, whole.size() - 1));
    EXPECT_EQ(read_face_file(folder.file(kFaceFileName), records), FaceFileRead::damaged);
}

} // namespace
} // namespace ampleform
