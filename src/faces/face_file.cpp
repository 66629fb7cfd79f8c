#include "faces/face_file.h"

#include "faces/face_data.h"

#include <bit>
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
static_assert(sizeof(RecordHead) == 24);

bool within_bounds(const RecordHead& head) {
    if (head.size < kSmallestFaceData || head.size > kLargestFaceData)
        return false;
    const std::uint32_t most_vertices = (head.size - kFaceVerticesField) / kPackedVertexSize;
    return head.count >= 1 && head.count <= most_vertices;
}

bool read_record(FaceFileSource& source, FaceRecord& record) {
    RecordHead head;
    if (!source.read(&head, sizeof head) || !within_bounds(head))
        return false;
    record.size = head.size;
    record.count = head.count;
    record.first_vertex = head.first_vertex;
    record.hash = head.hash;
    record.displacements.resize(std::size_t{head.count} * 3 * kFaceSliders);
    return source.read(record.displacements.data(),
                       record.displacements.size() * sizeof(std::int16_t));
}

} // namespace

bool MemoryFaceSource::read(void* out, std::size_t length) {
    if (length > bytes_.size())
        return false;
    std::memcpy(out, bytes_.data(), length);
    bytes_ = bytes_.subspan(length);
    return true;
}

bool FileFaceSource::read(void* out, std::size_t length) {
    return std::fread(out, 1, length, file_) == length;
}

FaceFileRead read_face_file(FaceFileSource& source, FaceRecords& records) {
    std::array<char, kFaceMagicSize> magic;
    if (!source.read(magic.data(), magic.size()) || magic != kFaceMagic)
        return FaceFileRead::not_there;
    for (FaceRecord& record : records)
        if (!read_record(source, record))
            return FaceFileRead::damaged;
    return FaceFileRead::loaded;
}

FaceFileRead read_face_file(const std::string& path, FaceRecords& records) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return FaceFileRead::not_there;
    FileFaceSource source(file);
    const FaceFileRead read = read_face_file(source, records);
    std::fclose(file);
    return read;
}

} // namespace ampleform
