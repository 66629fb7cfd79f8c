/*
 * Reads the face records in one forward pass from a source that is either memory or an open file.
 * read_face_file checks the magic, then has read_record check each head before it takes the
 * displacements behind it. The first record that fails ends the read, and the byte offset kept
 * along the way serves only the note about it. Callers may use the records only when the result is
 * loaded.
 */
#include "faces/face_file.h"

#include "faces/face_data.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace ampleform {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the file's numbers are read as the machine keeps them");

// How the file lays a record out before its displacements.
struct RecordHead {
    std::uint32_t size;
    std::uint32_t count;
    std::uint64_t first_vertex;
    std::uint64_t hash;
};
// The head is read straight into the struct, so padding would shift its fields: 4 + 4 + 8 + 8 = 24
// bytes.
static_assert(sizeof(RecordHead) == 24);

// Needs a size of at least the 32-byte header, or the subtraction wraps around. A size of 40 gives
// (40 - 32) / 8 = 1 vertex.
std::uint32_t most_vertices(std::uint32_t size) {
    return (size - kFaceVerticesField) / kPackedVertexSize;
}

enum class RecordRead { taken, cut_short, size_out_of_bounds, count_out_of_bounds };

RecordRead read_record(FaceFileSource& source, RecordHead& head, FaceRecord& record) {
    if (!source.read(&head, sizeof head))
        return RecordRead::cut_short;
    // Size before count, because the count's bound is worked out from the size; and both before
    // the resize, so that a damaged head can't ask for a huge block of memory.
    if (head.size < kSmallestFaceData || head.size > kLargestFaceData)
        return RecordRead::size_out_of_bounds;
    if (head.count < 1 || head.count > most_vertices(head.size))
        return RecordRead::count_out_of_bounds;
    record.size = head.size;
    record.count = head.count;
    record.first_vertex = head.first_vertex;
    record.hash = head.hash;
    // Three axes for each of three sliders: 100 vertices make 900 values, or 1800 bytes.
    record.displacements.resize(std::size_t{head.count} * 3 * kFaceSliders);
    return source.read(record.displacements.data(),
                       record.displacements.size() * sizeof(std::int16_t))
               ? RecordRead::taken
               : RecordRead::cut_short;
}

std::size_t record_bytes(const FaceRecord& record) {
    return sizeof(RecordHead) + record.displacements.size() * sizeof(std::int16_t);
}

void note_damaged(ReadNotes& notes, int entry, std::size_t offset, RecordRead read,
                  const RecordHead& head) {
    char why[96];
    if (read == RecordRead::size_out_of_bounds)
        std::snprintf(why, sizeof why, "size %u is not within %u..%u",
                      static_cast<unsigned>(head.size), static_cast<unsigned>(kSmallestFaceData),
                      static_cast<unsigned>(kLargestFaceData));
    else if (read == RecordRead::count_out_of_bounds)
        std::snprintf(why, sizeof why, "count %u is not within 1..%u",
                      static_cast<unsigned>(head.count),
                      static_cast<unsigned>(most_vertices(head.size)));
    else
        std::snprintf(why, sizeof why, "cut short");
    char note[192];
    // The entry number gives character and detail: entry 5 is reported as record 6, Lucia, detail
    // 1.
    std::snprintf(note, sizeof note,
                  "record %d (%s, detail %d) at byte %zu: %s: damaged, faces keep their own shape",
                  entry + 1,
                  character_name(entry < kFaceDetails ? Character::jason : Character::lucia),
                  entry % kFaceDetails, offset, why);
    notes.about_file(note);
}

} // namespace

bool MemoryFaceSource::read(void* out, std::size_t length) {
    // A read that asks for too much takes nothing and leaves the remaining bytes as they were.
    if (length > bytes_.size())
        return false;
    std::memcpy(out, bytes_.data(), length);
    bytes_ = bytes_.subspan(length);
    return true;
}

bool FileFaceSource::read(void* out, std::size_t length) {
    // Unlike the memory source, a short read here may already have used up the last bytes of the
    // file.
    return std::fread(out, 1, length, file_) == length;
}

FaceFileRead read_face_file(FaceFileSource& source, FaceRecords& records, ReadNotes* notes) {
    std::array<char, kFaceMagicSize> magic;
    if (!source.read(magic.data(), magic.size()) || magic != kFaceMagic) {
        if (notes != nullptr)
            notes->about_file("does not start with AFFACE02: faces keep their own shape");
        return FaceFileRead::not_there;
    }
    std::size_t offset = kFaceMagicSize;
    for (int entry = 0; entry < kFaceEntries; ++entry) {
        RecordHead head{};
        const RecordRead read = read_record(source, head, records[entry]);
        if (read != RecordRead::taken) {
            if (notes != nullptr)
                note_damaged(*notes, entry, offset, read, head);
            return FaceFileRead::damaged;
        }
        // Moved on only past a whole record, so a note gives the byte where the damaged one
        // starts. The first starts at 8; with 100 vertices it takes 24 + 1824 - 24 = 1824 bytes,
        // and the second starts at 1832.
        offset += record_bytes(records[entry]);
    }
    char after = 0;
    // Tried only when someone wants the notes; extra bytes don't change the result.
    if (notes != nullptr && source.read(&after, 1))
        notes->about_file("bytes after the eighth record, which the plug-in does not read");
    return FaceFileRead::loaded;
}

FaceFileRead read_face_file(const std::string& path, FaceRecords& records, ReadNotes* notes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        if (notes != nullptr)
            notes->about_file("cannot be opened: faces keep their own shape");
        return FaceFileRead::not_there;
    }
    FileFaceSource source(file);
    const FaceFileRead read = read_face_file(source, records, notes);
    // The source only borrows the file, so it is closed here, whatever the read came to.
    std::fclose(file);
    return read;
}

} // namespace ampleform
