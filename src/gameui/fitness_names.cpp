/*
 * Keeps the game's Fitness line pointing either at a prepared copy that names the stage or at the
 * game's own text. Each step first exchanges the entry's pointer, which also notes the game's
 * current line. When the prepared lines no longer fit that line, a new set is built and a second
 * exchange shows it.
 */
#include "gameui/fitness_names.h"

#include "base/host.h"
#include "game/layout.h"

#include <array>
#include <cstring>

namespace ampleform {
namespace {

constexpr double kStepInterval = 1.0;

} // namespace

// Takes note of a line of the game's the entry holds, and wants the stage's
// line while the lines in use were made from the game's line as it is now,
// else the game's line.
class FitnessNames::Choice final : public TextChoice {
  public:
    Choice(FitnessNames& names, GameTextTable& table, int stage)
        : names_(names), table_(table), stage_(stage) {}

    std::uintptr_t choose(std::uintptr_t current) override {
        // Our own line must not be noted as the game's, or there would be no original to give
        // back. An entry can hold ours only after a game line was seen, so game_line_ is set by
        // then.
        if (!names_.is_ours(current)) {
            names_.game_line_ = current;
            table_.read_text(current, names_.game_copy_);
        }
        return stage_ != kUnknown && names_.lines_fit() ? names_.line_of(stage_)
                                                        : names_.game_line_;
    }

  private:
    FitnessNames& names_;
    GameTextTable& table_;
    int stage_;
};

bool FitnessNames::due(double clock) {
    if (clock < next_step_)
        return false;
    // Counted from this call and not from the missed deadline, so steps don't pile up after a
    // pause: one at 10.25 makes the next due at 11.25.
    next_step_ = clock + kStepInterval;
    return true;
}

bool FitnessNames::step(GameTextTable& table, KeptBlocks& blocks, int stage) {
    if (stage < 0 || stage >= kStageCount)
        stage = kUnknown;
    const Exchange seen = exchange(table, stage);
    if (seen == Exchange::faulted)
        return game_call_failed();
    if (seen == Exchange::no_line || game_copy_[0] == '\0' || lines_fit())
        return true;

    // Reached only with a game line the lines don't fit, so the exchange above left the entry at
    // the game's own text. Building, allocating and logging happen between exchanges, outside the
    // game's text lock.
    std::array<char, kFitnessTextsSize> lines;
    if (!build_fitness_texts(game_copy_, lines)) {
        log_message("Fitness app: body line \"%s\" has no ~3~: left as it is", game_copy_);
        return false;
    }
    char* block = blocks.make(lines.size());
    if (block == nullptr) {
        log_message("Fitness app: no memory for the stage lines: body line \"%s\" left as it is",
                    game_copy_);
        return false;
    }
    std::memcpy(block, lines.data(), lines.size());
    lines_ = reinterpret_cast<std::uintptr_t>(block);
    // From here lines_fit is true, which lets the next exchange choose a stage line.
    std::memcpy(base_, game_copy_, sizeof base_);
    log_message("Fitness app: body line \"%s\" shows the stage in place of ~3~", base_);

    if (stage != kUnknown && exchange(table, stage) == Exchange::faulted)
        return game_call_failed();
    return true;
}

bool FitnessNames::game_call_failed() {
    log_message("Fitness app names: a game call failed: the game's text stays");
    return false;
}

bool FitnessNames::give_back(GameTextTable& table) {
    return exchange(table, kUnknown) == Exchange::line;
}

FitnessNames::Exchange FitnessNames::exchange(GameTextTable& table, int stage) {
    Choice choice(*this, table, stage);
    switch (table.change_text(kFitnessBodyLineText, choice)) {
    case TextChange::done:
        return Exchange::line;
    case TextChange::no_entry:
        return Exchange::no_line;
    case TextChange::faulted:
        break;
    }
    return Exchange::faulted;
}

bool FitnessNames::is_ours(std::uintptr_t text) const {
    // The lower bound is tested first so that the subtraction can't wrap.
    return lines_ != 0 && text >= lines_ && text - lines_ < kFitnessTextsSize;
}

bool FitnessNames::lines_fit() const {
    // Compares the words and not the pointer, so the same line at a new address keeps the lines
    // already made.
    return lines_ != 0 && std::strcmp(game_copy_, base_) == 0;
}

std::uintptr_t FitnessNames::line_of(int stage) const {
    return lines_ + static_cast<std::uintptr_t>(stage) * kFitnessTextSize;
}

} // namespace ampleform
