/*
 * Puts changed bone values into a pose job's buffer and logs the bytes before and after each
 * write. take_turn and take_translation call write only once the bone has a place in the buffer,
 * the log has room and the buffer holds the expected value; otherwise they return false and change
 * nothing. put_back undoes the log.
 */
#include "clothes/job_buffer.h"

namespace ampleform {
namespace {

constexpr float kSameTranslation = 1e-5f;

bool holds(std::uintptr_t address, const std::byte* bytes, std::size_t size) {
    return std::memcmp(reinterpret_cast<const void*>(address), bytes, size) == 0;
}

} // namespace

// Callers must have checked that the log has room. The old bytes are saved before the buffer is
// overwritten, as they exist nowhere else in the log.
template <typename T>
void JobWrites::write(std::size_t offset, const T& value) {
    static_assert(sizeof(T) <= sizeof(Write::before));
    Write& kept = writes_[count_++];
    kept.offset = offset;
    kept.size = sizeof value;
    std::memcpy(kept.before.data(), reinterpret_cast<const void*>(job_.buffer + offset),
                sizeof value);
    std::memcpy(kept.after.data(), &value, sizeof value);
    set_job_value(job_.buffer, offset, value);
}

bool JobWrites::take_turn(std::int32_t bone, const Quat& before, const Quat& turned) {
    const std::optional<std::size_t> at = job_offset(job_.index_map, bone, JobPart::rotation);
    if (!at || count_ == kMostWrites)
        return false;
    const Quat held = job_value<Quat>(job_.buffer, *at);
    // Bit for bit: the job took the game's rotation, not one of its own.
    if (std::memcmp(&held, &before, sizeof held) != 0)
        return false;
    write(*at, turned);
    return true;
}

bool JobWrites::take_translation(std::int32_t bone, const Vec3& current, const Vec3& widened) {
    const std::optional<std::size_t> at = job_offset(job_.index_map, bone, JobPart::translation);
    if (!at || count_ == kMostWrites ||
        !close_to(job_value<Vec3>(job_.buffer, *at), current, kSameTranslation))
        return false;
    write(*at, widened);
    return true;
}

void JobWrites::put_back() const {
    // Going backwards matters when one offset was written twice, A to B to C: C goes back to B,
    // which then matches the first write and goes back to A. Bytes that no longer match the log
    // are left alone.
    for (std::size_t i = count_; i-- > 0;) {
        const Write& kept = writes_[i];
        const std::uintptr_t at = job_.buffer + kept.offset;
        if (holds(at, kept.after.data(), kept.size))
            std::memcpy(reinterpret_cast<void*>(at), kept.before.data(), kept.size);
    }
}

} // namespace ampleform
