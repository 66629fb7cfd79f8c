// The buffers the game's pose jobs and copy jobs write poses into: floats at
// the offsets a job's index map gives for each bone, its translation (three
// floats) and its rotation (four). The pose hook and the copies' hooks read
// and write them in place, on the game's threads, inside their fault guards.
#pragma once

#include "clothes/fit_math.h"
#include "game/layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ampleform {

enum class JobPart { translation, rotation };

// Where in a job buffer, in bytes, the bone's part lies; none when the map
// says the bone is not in the buffer.
inline std::optional<std::size_t> job_offset(std::uintptr_t index_map, std::int32_t bone,
                                             JobPart part) {
    if (bone < 0)
        return std::nullopt;
    std::uint16_t floats;
    std::memcpy(
        &floats,
        reinterpret_cast<const void*>(
            index_map + static_cast<std::size_t>(bone) * kIndexMapEntrySize +
            (part == JobPart::translation ? kIndexMapTranslationField : kIndexMapRotationField)),
        sizeof floats);
    if ((floats & kNotInJobBuffer) != 0)
        return std::nullopt;
    return std::size_t{floats} * sizeof(float);
}

// A translation (Vec3) or a rotation (Quat) in a job buffer.
template <typename T>
T job_value(std::uintptr_t buffer, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(buffer + offset), sizeof value);
    return value;
}
template <typename T>
void set_job_value(std::uintptr_t buffer, std::size_t offset, const T& value) {
    std::memcpy(reinterpret_cast<void*>(buffer + offset), &value, sizeof value);
}
static_assert(sizeof(Vec3) == 3 * sizeof(float) && sizeof(Quat) == 4 * sizeof(float));

// Each component of a within tolerance of b's.
inline bool close_to(const Vec3& a, const Vec3& b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}

// The pose job a pose is being computed for, as the stack walk found it: the
// job's buffer and its index map.
struct PoseJobBuffer {
    std::uintptr_t buffer = 0;
    std::uintptr_t index_map = 0;
};

// The arm steps' writes into the buffer of the job a pose is computed for,
// each kept with the bytes it replaced, so that after a fault while posing
// the buffer gets back what the game wrote there.
class JobWrites {
  public:
    explicit JobWrites(const PoseJobBuffer& job) : job_(job) {}

    // The bone's turn goes into the buffer too, where it still holds exactly
    // the rotation the pose had before it.
    bool take_turn(std::int32_t bone, const Quat& before, const Quat& turned);
    // The bone's widened joint goes into the buffer too, where it holds the
    // translation the pose has (within 1e-5 on each axis).
    bool take_translation(std::int32_t bone, const Vec3& current, const Vec3& widened);
    // Each write the buffer still holds gets back what it replaced, the
    // latest first.
    void put_back() const;

  private:
    struct Write {
        std::size_t offset = 0;
        std::size_t size = 0;
        std::array<std::byte, sizeof(Quat)> before{};
        std::array<std::byte, sizeof(Quat)> after{};
    };
    // A turn and a joint for each arm.
    static constexpr std::size_t kMostWrites = 4;

    template <typename T>
    void write(std::size_t offset, const T& value);

    PoseJobBuffer job_;
    std::array<Write, kMostWrites> writes_{};
    std::size_t count_ = 0;
};

} // namespace ampleform
