// The clothes fit on the frame tick: which of the peds the tick hands over
// are fitted, when their records are made again, and the pose hook put in
// place for them. A record is made for each fitted skeleton from the
// garments it wears, in one of three tables used in turn, and published for
// the pose hook, which applies it to every pose until the next rebuild.
// The game is reached through a ClothesGame: game memory on the Windows
// side, tables in tests.
#pragma once

#include "base/character.h"
#include "base/shared_value.h"
#include "clothes/fit_entries.h"
#include "clothes/fit_texts.h"
#include "clothes/pose_table.h"
#include "clothes/worn_garments.h"
#include "shapes/max_body.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ampleform {

inline constexpr std::size_t kMostFitted = 8;

// A ped the tick hands over, with its character and the stage it shows.
struct ClothesEntry {
    std::uintptr_t ped;
    Character character;
    int stage;
};

// A fitted ped and its skeleton as last read.
struct FitCandidate {
    std::uintptr_t ped = 0;
    std::uintptr_t pose_object = 0;
    std::uint32_t transform_count = 0;
    std::uint32_t bone_count = 0;
    std::uint64_t skeleton_hash = 0;
    Character character = Character::none;
    int stage = -1;

    // The same ped with the same skeleton at the same stage.
    bool same_as(const FitCandidate& other) const {
        return ped == other.ped && pose_object == other.pose_object &&
               bone_count == other.bone_count && skeleton_hash == other.skeleton_hash &&
               character == other.character && stage == other.stage;
    }
};

// What the fit asks of the game.
class ClothesGame {
  public:
    virtual ~ClothesGame() = default;
    // The pose hook is in place and calls this copy.
    virtual bool pose_hook_ready() = 0;
    // Empty when it is in place now, else why not: a text that lasts.
    virtual const char* install_pose_hook() = 0;
    // The ped's skeleton; none when the ped or any of its bounds can't be read.
    virtual std::optional<FitCandidate> read_candidate(std::uintptr_t ped) = 0;
    // The skeleton's pieces and bones for a rebuild; none when it can no longer be read.
    virtual std::unique_ptr<FitSkeleton> skeleton(const FitCandidate& candidate) = 0;
    virtual WornGarments worn_garments(const FitCandidate& candidate, FitSkeleton& skeleton) = 0;
    // The fitted skeletons changed: the copies of the poses go on only for
    // the kept ones, the skeletons fitted before and now with the same hash
    // and bone count.
    virtual void refresh_copy_slots(std::span<const std::uintptr_t> kept) = 0;
};

// What the fit reads of the plug-in's settings in a frame.
struct FitSettings {
    Character played = Character::none;
    bool clothes_fit = true;
    bool belly_physics = true;
    bool arms_avoid_hips = true;
    int change_counter = 0;
    PerCharacter<std::shared_ptr<const MaxBody>> bodies;
    PerCharacter<int> muscle{};
};

class ClothesFit {
  public:
    ClothesFit(PoseTables& tables, FitCounters& counters, std::span<FitState> states)
        : tables_(tables), counters_(counters), states_(states) {}
    ClothesFit(const ClothesFit&) = delete;
    ClothesFit& operator=(const ClothesFit&) = delete;

    // Once a frame on the tick's thread, now on the plug-in clock, with the
    // played ped first, then the played character's other peds, then the
    // other character's; also with none.
    void fit_clothes(std::span<const ClothesEntry> list, const FitSettings& settings, double now,
                     ClothesGame& game);
    // Nothing published, nothing remembered: the fit starts afresh.
    void stop_clothes_fit();

    // Percent of the love handles the ped's garments hold in; 0 for none.
    float love_hold_in(std::uintptr_t ped) const;
    // What the played character wears, as the last rebuild found it; null for nothing.
    const WornGarments* page_garments() const {
        return page_garments_ ? &*page_garments_ : nullptr;
    }
    FitNow fit_now(bool switched_on) const;

  private:
    // The played character's shoulder width and arms out for its stage, and
    // the change counter they go with.
    struct Figures {
        float shoulder_width_cm = 0;
        float arms_out_deg = 0;
        float counter = -1; // -1: stopped
        bool operator==(const Figures&) const = default;
    };

    bool pose_hook_ready(double now, ClothesGame& game);
    void keep_figures(const Figures& figures);
    void check_candidates(std::span<const ClothesEntry> fitted, const FitSettings& settings,
                          const Figures& figures, double now, ClothesGame& game);
    std::vector<FitCandidate> candidates(std::span<const ClothesEntry> list, ClothesGame& game);
    void rebuild(const std::vector<FitCandidate>& candidates, const FitSettings& settings,
                 ClothesGame& game);
    void log_character_lines(const FitSettings& settings, double now);

    PoseTables& tables_;
    FitCounters& counters_;
    std::span<FitState> states_;
    double last_rebuild_ = -1e30;
    double next_check_ = 0;
    double next_full_rebuild_ = 0;
    std::vector<FitCandidate> previous_;
    Figures figures_;
    // The figures as the row reads them.
    Shared<float> shown_shoulder_width_{0};
    Shared<float> shown_arms_out_{0};
    Shared<bool> stopped_{true};
    double hook_retry_ = 0;
    int hook_attempts_ = 0;
    // Empty while the fit may run; set once, never cleared.
    std::atomic<const char*> off_reason_{""};
    bool fault_logged_ = false;
    // A skeleton lacking bones for the arms' push is logged once.
    bool arms_off_hips_logged_ = false;
    double summary_due_ = -1;
    std::map<std::uintptr_t, float> love_;
    std::optional<WornGarments> page_garments_;
    // From the latest rebuild: each fitted character's garments and stage,
    // the records made and their entries.
    PerCharacter<std::optional<WornGarments>> worn_;
    PerCharacter<int> stage_{};
    int records_ = 0;
    int bones_ = 0;
    PerCharacter<std::string> summaries_;
};

} // namespace ampleform
