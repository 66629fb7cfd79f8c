// The stall fallback: while the frame tick stands still (the game is paused)
// the game goes on posing its characters, most of all the peds its pause menu
// builds of Jason and Lucia. The pose hook then runs this on the game's
// threads, one at a time and now and then: it finds the
// characters' peds the tick does not follow and writes their stage's body
// straight into their value arrays. It calls no game code, allocates
// nothing, takes no lock and logs nothing; the tick logs what it did.
#pragma once

#include "base/character.h"
#include "base/shared_value.h"
#include "peds/followed_peds.h"
#include "peds/numbered_controls.h"
#include "peds/ped_game.h"
#include "peds/ped_record.h"
#include "shapes/max_body.h"
#include "stages/stage_model.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace ampleform {

// What the fallback reads of the game, without calling game code.
class StallGame : public PoolReads {
  public:
    // Bound to the game image and no game call has faulted.
    virtual bool usable() = 0;
    // The address lies inside the game's image.
    virtual bool in_game_image(std::uint64_t address) = 0;
    // The ped's body control block, its entity found in the game's
    // registries; 0 when any step fails.
    virtual std::uintptr_t body_block_from_tables(std::uintptr_t ped) = 0;
    virtual bool read_controls(std::uintptr_t block, NumberedControls& controls) = 0;
    virtual std::optional<float> read_value(std::uintptr_t address) = 0;
    virtual bool write_value(std::uintptr_t address, float value) = 0;
};

// What the fallback reads of the tick's. The tick owns it and changes it only
// while it holds the busy flag, so the fallback never sees it change.
struct StallScene {
    const Shared<std::uint64_t>* last_tick_ms = nullptr;
    const Shared<bool>* enabled = nullptr;
    const PedRecord* played = nullptr;
    const FollowedPeds* followed = nullptr;
    const StageModel* stages = nullptr;
    // Each character's body at Max as the tick last took it.
    PerCharacter<std::shared_ptr<const MaxBody>> bodies;
};

// A ped the fallback shapes: the game's own values and what was written, by
// control number. It runs too seldom for the game's overwrites to leave a
// control to the game, so it counts none.
struct StallRecord {
    std::uintptr_t ped = 0;
    std::uintptr_t model = 0;
    std::uintptr_t block = 0;
    std::array<float, kMostSliderControls> own{};
    std::bitset<kMostSliderControls> own_held;
    std::array<float, kMostSliderControls> written{};
    std::bitset<kMostSliderControls> written_held;
};

class StallFallback {
  public:
    static constexpr std::uint64_t kStallMs = 500;
    static constexpr std::uint64_t kRunIntervalMs = 100;
    static constexpr std::size_t kMostRecords = 16;
    static constexpr std::size_t kMostSeen = 64;
    static constexpr int kTickWaits = 200;

    // The tick's, for the life of the process.
    void connect(const StallScene* scene) { scene_.store(scene, std::memory_order_release); }

    // On every pose, before the pose's own work: runs the fallback when the
    // tick has stood still long enough, Enabled is on, the game is usable,
    // the next run is due and no other thread runs it.
    void run_if_due(std::uint64_t now_ms, StallGame& game);

    // The tick's start: takes the busy flag, waiting 1 ms at a time while a
    // run holds it (a bounded number of times), and empties the records once
    // it has it. The tick holds the flag for its whole frame, so that no run reads
    // what the frame changes; false when the flag stayed taken.
    template <typename Sleep>
    bool hold_for_tick(Sleep&& sleep_1ms) {
        for (int wait = 0;; ++wait) {
            std::uint8_t clear = 0;
            if (busy_.compare_exchange_strong(clear, kTickHolds, std::memory_order_acq_rel)) {
                record_count_ = 0;
                return true;
            }
            if (wait == kTickWaits)
                return false;
            sleep_1ms();
        }
    }
    void release_from_tick() { busy_.store(0, std::memory_order_release); }

    // Every record added so far.
    std::uint32_t shaped() const { return shaped_.load(std::memory_order_relaxed); }
    std::size_t record_count() const { return record_count_; }
    const StallRecord& record(std::size_t index) const { return records_[index]; }

  private:
    static constexpr std::uint8_t kRunHolds = 1;
    static constexpr std::uint8_t kTickHolds = 2;

    struct SeenPed {
        std::uintptr_t ped = 0;
        std::uintptr_t block = 0;
    };

    bool stalled(std::uint64_t now_ms, const StallScene& scene) const;
    void run(const StallScene& scene, StallGame& game);
    void consider(std::uintptr_t ped, Character character, const StallScene& scene,
                  StallGame& game);
    bool seen_before(const SeenPed& pair) const;
    StallRecord* record_for(std::uintptr_t ped, std::uintptr_t model, std::uintptr_t block);

    std::atomic<const StallScene*> scene_{nullptr};
    std::atomic<std::uint8_t> busy_{0};
    std::atomic<std::uint64_t> next_run_ms_{0};
    std::atomic<std::uint32_t> shaped_{0};

    std::array<StallRecord, kMostRecords> records_{};
    std::size_t record_count_ = 0;
    std::array<SeenPed, kMostSeen> seen_{};
    std::size_t seen_count_ = 0;
    std::array<SeenPed, kMostSeen> seen_before_{};
    std::size_t seen_before_count_ = 0;
    NumberedControls controls_;
};

// The body values of the record's character at the stage written straight
// into the value array: a control that holds its value already is taken as
// written, any other is written when it reads as a finite value.
void apply_body_values_direct(StallRecord& record, const NumberedControls& controls, int stage,
                              const StageRecord& stages, const MaxBody& max_body, StallGame& game);

} // namespace ampleform
