/*
 * Keeps the table of fit records that the poses read in step with the characters on screen and the
 * settings. fit_clothes is called repeatedly with the current time: it stops the fit when it is
 * switched off or has faulted, makes sure the pose hook is in, then lets check_candidates decide
 * whether rebuild must run. A rebuild fills a fresh table, carries over what matching records
 * held, and publishes it at the end. The figures, counters and off reason are atomics that fit_now
 * reads for display.
 */
#include "clothes/clothes_fit.h"

#include "base/host.h"
#include "clothes/arm_entries.h"
#include "clothes/arm_push_setup.h"
#include "clothes/belly_setup.h"
#include "shapes/body_value_rules.h"

#include <algorithm>
#include <cstring>

namespace ampleform {
namespace {

constexpr int kFirstFittedStage = 4; // "Chubby 1"
constexpr double kCheckInterval = 0.25;
constexpr double kFullRebuildInterval = 3.0;
constexpr double kLeastRebuildGap = 0.1;
constexpr double kHookRetryDelay = 5.0;
constexpr int kHookAttempts = 4;
constexpr double kSummaryDelay = 1.5;
// What the reasons share that another attempt may help.
constexpr const char* kThreadStayedInside = "stayed inside";

// Order and length count too: the same candidates listed in another order are a change and lead to
// a rebuild.
bool same_candidates(const std::vector<FitCandidate>& a, const std::vector<FitCandidate>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FitCandidate& x, const FitCandidate& y) { return x.same_as(y); });
}

// The address alone does not identify a skeleton; the hash and bone count must match as well
// before its old record is used.
const FitRecord* record_in(const PoseTable* table, const FitRecord& fresh) {
    if (table == nullptr)
        return nullptr;
    for (const FitRecord& record : table->in_use())
        if (record.pose_object == fresh.pose_object &&
            record.skeleton_hash == fresh.skeleton_hash && record.bone_count == fresh.bone_count)
            return &record;
    return nullptr;
}

// The gap the arms keep off the hips, when they are pushed at all.
std::optional<float> arm_gap_cm(const FitSettings& settings, Character character, int stage) {
    const MaxBody& body = *settings.bodies[character];
    if (!settings.arms_avoid_hips || stage < kFirstFittedStage || !body.loaded)
        return std::nullopt;
    // Any muscle above zero selects the other gap; the amount itself makes no difference.
    const float gap =
        settings.muscle[character] > 0 ? body.arm_gap_with_muscle : body.arm_gap_no_muscle;
    if (gap == kArmGapNeverPushed)
        return std::nullopt;
    return gap;
}

// The skeletons fitted before and now, unchanged.
std::vector<std::uintptr_t> kept_skeletons(const std::vector<FitCandidate>& before,
                                           const std::vector<FitCandidate>& now) {
    std::vector<std::uintptr_t> kept;
    for (const FitCandidate& candidate : now) {
        const bool was_fitted =
            std::any_of(before.begin(), before.end(), [&](const FitCandidate& earlier) {
                // Character and stage are left out, so a skeleton whose stage alone changed still
                // counts as kept.
                return earlier.pose_object == candidate.pose_object &&
                       earlier.skeleton_hash == candidate.skeleton_hash &&
                       earlier.bone_count == candidate.bone_count;
            });
        if (was_fitted)
            kept.push_back(candidate.pose_object);
    }
    return kept;
}

// The skeletons a rebuild must not take a state from: those it fits now and
// those the poses may still be working on.
std::vector<std::uintptr_t> skeletons_in_use(const std::vector<FitCandidate>& candidates,
                                             const PoseTable* published) {
    // Addresses may appear twice, once as a candidate and once from the published table; the list
    // only marks what is taken.
    std::vector<std::uintptr_t> in_use;
    for (const FitCandidate& candidate : candidates)
        in_use.push_back(candidate.pose_object);
    if (published != nullptr)
        for (const FitRecord& record : published->in_use())
            in_use.push_back(record.pose_object);
    return in_use;
}

// The arms' amounts of the character's body at the candidate's stage.
void set_arm_amounts(FitRecord& record, const MaxBody& body, int stage) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    const float fraction = stage_fraction(stage);
    // The body's width is in centimetres and the record's in metres: a fraction of 0.5 and a width
    // of 4 give 0.02. The arms' angle goes from degrees to the radians arm_turn expects.
    record.shoulder_width = fraction * body.shoulder_width * 0.01f;
    record.arms_out = fraction * body.arms_out * kRadiansPerDegree;
}

float belly_percent(const FitSettings& settings, Character character, int stage) {
    const MaxBody& body = *settings.bodies[character];
    // A zero here makes setup_belly return before it adds any follow entry, which is how the
    // switch turns the swing off.
    if (!settings.belly_physics || stage < kFirstFittedStage || !body.loaded)
        return 0;
    return stage_fraction(stage) * body.belly_swing;
}

// The belly of the character's body at the candidate's stage; the defaults
// where the body has none or the stage grows none.
BellyValues belly_values(const FitSettings& settings, Character character, int stage) {
    const MaxBody& body = *settings.bodies[character];
    if (stage < kFirstFittedStage || !body.loaded)
        return {};
    return {belly_percent(settings, character, stage), body.belly_softness, body.belly_settling};
}

} // namespace

void ClothesFit::fit_clothes(std::span<const ClothesEntry> list, const FitSettings& settings,
                             double now, ClothesGame& game) {
    // Checked before anything else, so that no later step can publish a table again after a fault.
    // The message is logged once, while the stop is repeated on each call.
    if (tables_.faulted_while_posing()) {
        if (!fault_logged_)
            log_message("clothes: a fault while posing: clothes size and shoulder width are off "
                        "until restart");
        fault_logged_ = true;
        stop_clothes_fit();
        return;
    }

    // The change counter is part of the figures, so a changed setting makes them differ even when
    // width and angle stay the same.
    Figures figures{0, 0, static_cast<float>(settings.change_counter)};
    if (settings.played != Character::none) {
        // If the played character is listed more than once, the last fitting entry sets the
        // figures; with none they stay zero.
        for (const ClothesEntry& entry : list) {
            if (entry.character != settings.played || entry.stage < kFirstFittedStage)
                continue;
            const MaxBody& body = *settings.bodies[entry.character];
            figures.shoulder_width_cm = stage_fraction(entry.stage) * body.shoulder_width;
            figures.arms_out_deg = stage_fraction(entry.stage) * body.arms_out;
        }
    }

    std::vector<ClothesEntry> fitted;
    for (const ClothesEntry& entry : list)
        if (entry.character != Character::none && entry.stage >= kFirstFittedStage)
            fitted.push_back(entry);
    if (!settings.clothes_fit || fitted.empty()) {
        stop_clothes_fit();
        return;
    }
    // A stored reason is final: nothing here clears it, so the hook is not tried again after that.
    if (off_reason_.load(std::memory_order_acquire)[0] != '\0' || !pose_hook_ready(now, game))
        return;

    // Changed figures skip the quarter-second wait, so a new setting is looked at on the next
    // call.
    if (now >= next_check_ || figures != figures_)
        check_candidates(fitted, settings, figures, now, game);
    if (summary_due_ > 0 && now >= summary_due_) {
        log_message("%s", fit_summary_line(counters_).c_str());
        summary_due_ = -1;
    }
}

// The candidates looked at again; the records made anew every 3 seconds, or
// when a candidate or the played character's figures changed, but never
// within 0.1 seconds of the last time.
void ClothesFit::check_candidates(std::span<const ClothesEntry> fitted, const FitSettings& settings,
                                  const Figures& figures, double now, ClothesGame& game) {
    next_check_ = now + kCheckInterval;
    const std::vector<FitCandidate> found = candidates(fitted, game);
    // The periodic rebuild goes ahead even if nothing seems to have changed; it also picks up what
    // the comparison below doesn't look at, such as the garments worn.
    if (now >= next_full_rebuild_)
        next_full_rebuild_ = now + kFullRebuildInterval;
    else if (same_candidates(found, previous_) && figures == figures_)
        return;
    // previous_ and figures_ are left as they were, so a change found too early, say 0.05 seconds
    // after a rebuild, still counts as a change at a later check.
    if (now - last_rebuild_ < kLeastRebuildGap)
        return;
    last_rebuild_ = now;
    rebuild(found, settings, game);
    // Must run before previous_ is replaced, because it compares the old number of candidates with
    // the new number of records.
    log_character_lines(settings, now);
    keep_figures(figures);
    // Also needs the old previous_, to tell the skeletons that were fitted before from those that
    // are new.
    if (!same_candidates(found, previous_))
        game.refresh_copy_slots(kept_skeletons(previous_, found));
    previous_ = found;
}

// The hook is tried again 5 seconds after a game thread stood inside the
// routine, 4 times in all; any other reason ends the fit until restart.
bool ClothesFit::pose_hook_ready(double now, ClothesGame& game) {
    if (game.pose_hook_ready())
        return true;
    if (now < hook_retry_)
        return false;
    const char* reason = game.install_pose_hook();
    // An empty reason means the hook went in.
    if (reason[0] == '\0')
        return true;
    ++hook_attempts_;
    if (hook_attempts_ < kHookAttempts && std::strstr(reason, kThreadStayedInside) != nullptr) {
        hook_retry_ = now + kHookRetryDelay;
        return false;
    }
    // The release store pairs with the acquire loads in fit_clothes and fit_now. Only the pointer
    // is kept, so the text must outlive this call.
    off_reason_.store(reason, std::memory_order_release);
    log_message("clothes size and shoulder width can't run: %s", reason);
    return false;
}

std::vector<FitCandidate> ClothesFit::candidates(std::span<const ClothesEntry> list,
                                                 ClothesGame& game) {
    std::vector<FitCandidate> found;
    for (const ClothesEntry& entry : list) {
        // This limit also bounds rebuild, which takes one record for each candidate without a
        // check of its own.
        if (found.size() == kMostFitted)
            break;
        if (std::optional<FitCandidate> candidate = game.read_candidate(entry.ped)) {
            candidate->character = entry.character;
            candidate->stage = entry.stage;
            found.push_back(*candidate);
        }
    }
    return found;
}

// Makes a record for each candidate in a table the poses don't read yet, and gathers the
// per-character results used by the log and by love_hold_in. The steps build on each other: the
// arm amounts come before the arm entries, the garments before the garment and skin entries, and
// the state before the belly.
void ClothesFit::rebuild(const std::vector<FitCandidate>& candidates, const FitSettings& settings,
                         ClothesGame& game) {
    PoseTable& table = tables_.take_next();
    const PoseTable* before = tables_.published();
    // Collected before any state is assigned, so that a state the published table may still be
    // using isn't handed to another skeleton.
    const std::vector<std::uintptr_t> in_use = skeletons_in_use(candidates, before);
    love_.clear();
    page_garments_.reset();
    worn_ = {};
    bones_ = 0;
    for (const FitCandidate& candidate : candidates) {
        // The record is counted before its skeleton is asked for, so a candidate without one keeps
        // a record that has been begun but gets no entries here.
        FitRecord& record = table.records[static_cast<std::size_t>(table.count++)];
        record.begin(candidate.pose_object, candidate.skeleton_hash,
                     static_cast<std::int32_t>(candidate.bone_count));
        const std::unique_ptr<FitSkeleton> skeleton = game.skeleton(candidate);
        if (skeleton == nullptr)
            continue;
        set_arm_amounts(record, *settings.bodies[candidate.character], candidate.stage);
        const float gap =
            arm_gap_cm(settings, candidate.character, candidate.stage).value_or(kArmGapOff);
        // Setup runs for each candidate, even with the gap off; only the message is limited to
        // once.
        if (!setup_arm_push(*skeleton, record, gap, candidate.character) &&
            !arms_off_hips_logged_) {
            log_message("arms off the hips: %s's skeleton has not all the bones for it",
                        character_name(candidate.character));
            arms_off_hips_logged_ = true;
        }
        table.active = table.active || moves_arms(record);
        if (moves_arms(record))
            make_arm_entries(record, *skeleton);
        const WornGarments worn = game.worn_garments(candidate, *skeleton);
        // Kept by character, so with two skeletons of the same character the later one provides
        // the garments and stage that are logged.
        worn_[candidate.character] = worn;
        stage_[candidate.character] = candidate.stage;
        if (candidate.character == settings.played)
            page_garments_ = worn;
        if (worn.love > 0)
            love_[candidate.ped] = worn.love;
        add_garment_entries(*skeleton, worn, record);
        add_skin_entries(*skeleton, worn, record);
        if (record.shoulder_width != 0)
            make_shoulder_entries(*skeleton, record);
        // Comes before setup_belly, which makes no follow entries for a record without a state.
        record.state = assign_fit_state(states_, candidate.pose_object, in_use);
        setup_belly(*skeleton, belly_values(settings, candidate.character, candidate.stage),
                    record);
        // Done once the new record has all its entries. A skeleton that wasn't in the old table
        // has nothing to carry over.
        if (const FitRecord* previous = record_in(before, record))
            carry_over(*previous, record);
        bones_ += record.entry_count;
    }
    records_ = table.count;
    // Published only when every record is filled, so a pose never picks up a half-built table.
    tables_.publish(table);
}

void ClothesFit::log_character_lines(const FitSettings& settings, double now) {
    for (const Character character : kCharacters) {
        const std::optional<WornGarments>& worn = worn_[character];
        if (!worn) {
            // Forgetting the line means a character who goes away and comes back is logged again,
            // even with the same clothes.
            summaries_[character].clear();
            continue;
        }
        const int stage = stage_[character];
        const MaxBody& body = *settings.bodies[character];
        const float fraction = stage_fraction(stage);
        const std::string line =
            character_fit_line({character_name(character), stage, fraction * body.shoulder_width,
                                fraction * body.arms_out, arm_gap_cm(settings, character, stage),
                                belly_percent(settings, character, stage), &*worn});
        // Skips the log when neither the text nor the number of skeletons changed; otherwise the
        // periodic rebuild would repeat the line every three seconds.
        if (line == summaries_[character] && std::ssize(previous_) == records_)
            continue;
        summaries_[character] = line;
        log_message("clothes: %s (%d skeleton%s, %d bones)", line.c_str(), records_,
                    records_ == 1 ? "" : "s", bones_);
        // Puts the counters' summary off for 1.5 seconds, so that poses have run with the new
        // table by then.
        summary_due_ = now + kSummaryDelay;
    }
}

// Takes the table away from the poses first, then forgets everything a later start compares
// against. With the candidates and summaries emptied, that start rebuilds and logs as if for the
// first time. It may be called again while already stopped.
void ClothesFit::stop_clothes_fit() {
    tables_.unpublish();
    previous_.clear();
    keep_figures(Figures{});
    for (std::string& summary : summaries_)
        summary.clear();
    page_garments_.reset();
    love_.clear();
    counters_.moved_off.exchange(0, std::memory_order_relaxed);
    counters_.skin_in.exchange(0, std::memory_order_relaxed);
    summary_due_ = -1;
}

// A ped without an entry gets 0, the same as one whose garments hold nothing, because rebuild
// stores only values above zero.
float ClothesFit::love_hold_in(std::uintptr_t ped) const {
    const auto found = love_.find(ped);
    return found != love_.end() ? found->second : 0.0f;
}

void ClothesFit::keep_figures(const Figures& figures) {
    figures_ = figures;
    shown_shoulder_width_.store(figures.shoulder_width_cm);
    shown_arms_out_.store(figures.arms_out_deg);
    // A counter of -1 marks the stopped state, the figures stop_clothes_fit passes in; the exact
    // comparison works because -1 is a whole number a float holds exactly.
    stopped_.store(figures.counter == -1);
}

// Each value is loaded on its own, so a result taken during an update can mix old and new figures.
FitNow ClothesFit::fit_now(bool switched_on) const {
    return {off_reason_.load(std::memory_order_acquire),
            tables_.faulted_while_posing(),
            stopped_.load(),
            switched_on,
            counters_.moved_off.load(std::memory_order_relaxed),
            counters_.skin_in.load(std::memory_order_relaxed),
            shown_shoulder_width_.load(),
            shown_arms_out_.load()};
}

} // namespace ampleform
