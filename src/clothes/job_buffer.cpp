#include "clothes/job_buffer.h"

namespace ampleform {
namespace {

constexpr float kSameTranslation = 1e-5f;

} // namespace

bool take_turn_into_job(const PoseJobBuffer& job, std::int32_t bone, const Quat& before,
                        const Quat& turned) {
    const std::optional<std::size_t> at = job_offset(job.index_map, bone, JobPart::rotation);
    if (!at)
        return false;
    const Quat held = job_value<Quat>(job.buffer, *at);
    // Bit for bit: the job took the game's rotation, not one of its own.
    if (std::memcmp(&held, &before, sizeof held) != 0)
        return false;
    set_job_value(job.buffer, *at, turned);
    return true;
}

bool take_translation_into_job(const PoseJobBuffer& job, std::int32_t bone, const Vec3& current,
                               const Vec3& widened) {
    const std::optional<std::size_t> at = job_offset(job.index_map, bone, JobPart::translation);
    if (!at || !close_to(job_value<Vec3>(job.buffer, *at), current, kSameTranslation))
        return false;
    set_job_value(job.buffer, *at, widened);
    return true;
}

} // namespace ampleform
