/*
 * Decides once whether the image the bridge names is the expected build, by its header fields and
 * then by the bytes at known sites. The outcome goes into atomics, so other threads can read it
 * while bind stays on one thread. A later fault turns bind's answer to false without changing the
 * state.
 */
#include "game/binding.h"

#include "base/host.h"
#include "game/guarded_memory.h"
#include "game/taproot_bridge.h"

namespace ampleform {
namespace {

// Build 1.0.2.1's PE header, as the binding reads it.
constexpr std::uintptr_t kPeOffsetField = 0x3C;
constexpr std::uint32_t kLowestPeOffset = 64;
constexpr std::uint32_t kHighestPeOffset = 4096;
constexpr std::uintptr_t kTimeDateStampField = 8;
// Counted from the PE signature: 4 bytes of signature, 20 of file header and 56 into the optional
// header make 80, or 0x50.
constexpr std::uintptr_t kSizeOfImageField = 0x50;
constexpr std::uint32_t kBuildTimeDateStamp = 0x6AF783D4;

constexpr const char* kUnreadable = "game image can't be read";
constexpr const char* kOtherBuild = "needs game build 1.0.2.1";
constexpr const char* kRoutinesMoved = "game routines not where 1.0.2.1 has them";

// Null when the image at base is build 1.0.2.1, else why not.
const char* check_image(std::uintptr_t base) {
    std::uint32_t pe_offset = 0;
    std::uint32_t stamp = 0;
    std::uint32_t size = 0;
    // The order matters: the offset must lie within 64 to 4096 before it is used to reach the
    // other two fields.
    if (base == 0 || !read_value(base + kPeOffsetField, pe_offset) || pe_offset < kLowestPeOffset ||
        pe_offset > kHighestPeOffset ||
        !read_value(base + pe_offset + kTimeDateStampField, stamp) ||
        !read_value(base + pe_offset + kSizeOfImageField, size))
        return kUnreadable;
    if (stamp != kBuildTimeDateStamp || size != kImageEnd)
        return kOtherBuild;
    // The header fields don't show code changed in memory, so each site's bytes are compared too.
    for (const GameSite& site : kBindingSites) {
        if (!bytes_are_at(base + site.offset, site.required.data(), site.required.size()))
            return kRoutinesMoved;
    }
    return nullptr;
}

constinit GameBinding g_binding;

} // namespace

bool GameBinding::bind() {
    const BindState state = state_.load(std::memory_order_acquire);
    if (state != BindState::not_tried)
        return state == BindState::bound && !fault_flag();

    // Failed until proven otherwise, so that nothing is ever tried twice.
    state_.store(BindState::failed, std::memory_order_release);
    const auto base = reinterpret_cast<std::uintptr_t>(getGameBase());
    // Stored before the check, so a non-zero base doesn't mean bound. A thread that reads the
    // state as bound also sees this base.
    base_.store(base, std::memory_order_release);

    if (const char* reason = check_image(base)) {
        off_reason_.store(reason, std::memory_order_release);
        log_message("off: %s", reason);
        return false;
    }
    state_.store(BindState::bound, std::memory_order_release);
    log_message("bound to game image %llX", static_cast<unsigned long long>(base));
    return !fault_flag();
}

GameBinding& game_binding() {
    return g_binding;
}

} // namespace ampleform
