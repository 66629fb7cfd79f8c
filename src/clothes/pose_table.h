// What the clothes fit on the tick publishes for the pose hook: for each
// skeleton it shapes, a record of bone entries that the hook applies to every
// pose of that skeleton on the game's threads, right after the game posed it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ampleform {

inline constexpr std::size_t kMaxFitRecords = 8;
inline constexpr std::size_t kMaxFitEntries = 1024;

// Metres for translations.
struct Vec3 {
    float x, y, z;
    bool operator==(const Vec3&) const = default;
};

// One bone of a record. No member initialisers: three tables of them live
// for the process as zeroed storage; make_move_entry makes an entry.
struct FitEntry {
    // The entry's move counts as skin going in.
    bool skin;
    bool translation_written;
    bool scale_written;
    // How much of the bone's move away from rest is added (above 0) or taken back.
    float gain;
    // The largest change of each scale component.
    float scale_limit;
    std::int32_t bone;
    // The bone in the skeleton's bind data.
    Vec3 rest_translation;
    Vec3 rest_scale;
    // What the game gave the bone as last seen, and what the move step wrote
    // last; valid while the flag above is set.
    Vec3 source_translation;
    Vec3 written_translation;
    Vec3 source_scale;
    Vec3 written_scale;
};

FitEntry make_move_entry(std::int32_t bone, float gain, float scale_limit, bool skin,
                         const Vec3& rest_translation, const Vec3& rest_scale);

// One shaped skeleton: the pose object it is for, what that object must
// still hold for the record to apply, and its entries.
struct FitRecord {
    std::uintptr_t pose_object;
    std::uint64_t skeleton_hash;
    std::int32_t bone_count;
    std::int32_t entry_count;
    std::array<FitEntry, kMaxFitEntries> entries;

    bool full() const { return entry_count >= static_cast<std::int32_t>(kMaxFitEntries); }
    void add(const FitEntry& entry) { entries[static_cast<std::size_t>(entry_count++)] = entry; }
    std::span<FitEntry> in_use() { return {entries.data(), static_cast<std::size_t>(entry_count)}; }
    std::span<const FitEntry> in_use() const {
        return {entries.data(), static_cast<std::size_t>(entry_count)};
    }
};

struct PoseTable {
    std::int32_t count;
    std::array<FitRecord, kMaxFitRecords> records;

    std::span<FitRecord> in_use() { return {records.data(), static_cast<std::size_t>(count)}; }
    std::span<const FitRecord> in_use() const {
        return {records.data(), static_cast<std::size_t>(count)};
    }
};

// Three tables filled in turn, so that the one being filled was published two
// rebuilds ago (at least 0.2 seconds): no pose can still be reading it. The
// newest is published with one atomic store; null means nothing to do.
class PoseTables {
  public:
    // The table to fill next, emptied.
    PoseTable& take_next();
    void publish(PoseTable& table) { published_.store(&table, std::memory_order_release); }
    void unpublish() { published_.store(nullptr, std::memory_order_release); }
    // For the pose hook: the entries of the published table are the poses'.
    PoseTable* published() const { return published_.load(std::memory_order_acquire); }

    // A fault while posing: nothing is published any more, and the fit stays
    // off until the game is restarted.
    void fault_while_posing() {
        published_.exchange(nullptr, std::memory_order_acq_rel);
        faulted_.store(true, std::memory_order_release);
    }
    bool faulted_while_posing() const { return faulted_.load(std::memory_order_acquire); }

  private:
    std::array<PoseTable, 3> tables_;
    std::size_t next_ = 0;
    std::atomic<PoseTable*> published_{nullptr};
    std::atomic<bool> faulted_{false};
};

// What the poses report, read by the summary line and the Clothes Fit Now row.
struct FitCounters {
    // Metres, from the latest pose of the published table's first record.
    std::atomic<float> moved_off{0};
    std::atomic<float> skin_in{0};
    std::atomic<std::uint32_t> arms_in_frame{0};
    std::atomic<std::uint32_t> in_copies{0};
    std::atomic<std::uint32_t> turned{0};
    // Metres; the largest since the summary line took it back to 0.
    std::atomic<float> belly_swing{0};
    std::atomic<std::uint32_t> shared_owners{0};
    // Set by a fault inside a copy of a pose; copies are left alone after it.
    std::atomic<bool> copies_faulted{false};
};

// The process's tables and counters, which the pose hook reads.
PoseTables& pose_tables();
FitCounters& fit_counters();

} // namespace ampleform
