// faces.bin: for each character and face detail, which face data the game
// has for it and how far each of its vertices moves for each face slider.
// Read once, never written by the plug-in.
#pragma once

#include "base/character.h"
#include "persist/read_notes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ampleform {

inline constexpr char kFaceFileName[] = "faces.bin";
inline constexpr std::size_t kFaceMagicSize = 8;
inline constexpr std::array<char, kFaceMagicSize> kFaceMagic = {'A', 'F', 'F', 'A',
                                                                'C', 'E', '0', '2'};

// The face details of a character, from the finest.
inline constexpr int kFaceDetails = 4;
// Entries of the file and of the face table, Jason's details before Lucia's.
inline constexpr int kFaceEntries = kCharacterCount * kFaceDetails;

// The face sliders whose displacements the file holds, in its order.
enum class FaceSlider { cheeks, jaw, chin };
inline constexpr int kFaceSliders = 3;

// The bounds a record's size keeps.
inline constexpr std::uint32_t kSmallestFaceData = 40;
inline constexpr std::uint32_t kLargestFaceData = 0x40000;

struct FaceRecord {
    // The game's face data for the entry: its byte size and vertex count.
    std::uint32_t size = 0;
    std::uint32_t count = 0;
    // The face data's first packed vertex: which face a game block holds.
    std::uint64_t first_vertex = 0;
    // face_data_hash of the game's own face data.
    std::uint64_t hash = 0;
    // count x 3 values (x, y, z of each vertex) for each slider in turn, in
    // millionths of a metre at 100 percent.
    std::vector<std::int16_t> displacements;

    std::span<const std::int16_t> displacements_of(FaceSlider slider) const {
        const std::size_t block = std::size_t{count} * 3;
        return std::span(displacements).subspan(static_cast<std::size_t>(slider) * block, block);
    }
};

using FaceRecords = std::array<FaceRecord, kFaceEntries>;

enum class FaceFileRead {
    loaded,
    // No file, too short for the magic, or another magic.
    not_there,
    // A record cut short or out of its bounds.
    damaged,
};

// Where the file's bytes come from, in order.
class FaceFileSource {
  public:
    virtual ~FaceFileSource() = default;
    // The next length bytes; false when fewer are left.
    virtual bool read(void* out, std::size_t length) = 0;
};

class MemoryFaceSource final : public FaceFileSource {
  public:
    explicit MemoryFaceSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool read(void* out, std::size_t length) override;

  private:
    std::span<const std::uint8_t> bytes_;
};

class FileFaceSource final : public FaceFileSource {
  public:
    explicit FileFaceSource(std::FILE* file) : file_(file) {}
    bool read(void* out, std::size_t length) override;

  private:
    std::FILE* file_;
};

// The magic and the eight records; nothing after them is read. records may
// hold some of them filled when the read is damaged. notes, when given, say
// why the file is not loaded, and whether bytes follow the eighth record.
FaceFileRead read_face_file(FaceFileSource& source, FaceRecords& records,
                            ReadNotes* notes = nullptr);
// The same from the file at path.
FaceFileRead read_face_file(const std::string& path, FaceRecords& records,
                            ReadNotes* notes = nullptr);

} // namespace ampleform
