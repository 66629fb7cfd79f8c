/*
 * Changes what the pause menu shows while the game's own routines build it. The weight hook
 * recognises the character from the page's pounds, writes the stage's weight for the length of the
 * routine and leaves the character in g_menu. The row hook takes that character at the next Body
 * Fat row and points the row at a text with the stage's name. Both end up calling the game's
 * routine through their stub. Logging and giving the row texts back are left to the tick, which
 * shares g_menu with the hooks.
 */
#include "gameui/pause_hooks.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/offsets.h"
#include "gameui/page_weight.h"
#include "gameui/pause_menu_watch.h"
#include "gameui/row_texts.h"
#include "gameui/stage_texts.h"
#include "gameui/text_lookup.h"
#include "gameui/weight_entries.h"
#include "platform/kept_memory.h"
#include "platform/last_error.h"
#include "shapes/stage_weights.h"

#include <atomic>

namespace ampleform {
namespace {

constexpr std::uint8_t kNoOperation = 0x90;

using PauseRoutine = std::uint64_t (*)(std::uintptr_t argument);

// What the hook bodies share with each other and the tick.
struct PauseMenu {
    // Whose page the weight routine built last; taken by the next Body Fat row.
    std::atomic<Character> page_character{Character::none};
    // Filled by the weight hook and logged by pause_menu_step, so the hook itself writes no log
    // line.
    WeightEntries weights;
    RowTexts rows;
    // The stage names the rows are pointed at; made once, kept for the process.
    std::atomic<const char*> names{nullptr};
    std::atomic<const StageModel*> stages{nullptr};
    std::atomic<const Switches*> switches{nullptr};
};

PauseMenu g_menu;
PauseMenuWatch g_watch;
constinit CodeHook g_row_hook{kPauseRowSite, kNoOperation, true, "the row hook is still in use"};
constinit CodeHook g_weight_hook{kPauseWeightSite, kNoOperation, true,
                                 "the text hook is still in use"};

PauseRoutine stub_of(const CodeHook& hook) {
    return reinterpret_cast<PauseRoutine>(hook.stub());
}

// A weight entry with the page's data as it is; a page of another kind has
// shown -1 and what was found in place of the weight record's tag.
void record_page(std::uintptr_t data, std::int32_t shown, std::int32_t new_weight) {
    // With no entry to be had, the page just goes unlogged. An entry is marked filled last, once
    // its bytes are in place.
    WeightEntry* entry = g_menu.weights.take(shown, new_weight);
    if (entry == nullptr)
        return;
    // A failed read may have copied part of the data, so the record is cleared as a whole.
    if (!safe_read(data, entry->record.data(), entry->record.size()))
        entry->record.fill(0);
    g_menu.weights.filled(entry);
}

void record_other_page(std::uintptr_t data, std::uint32_t found) {
    record_page(data, -1, static_cast<std::int32_t>(found));
}

// Where the game's weight goes back once the routine has shown the stage's.
struct ShownWeight {
    // Stays 0 when nothing was written, which tells the hook body that there is nothing to put
    // back.
    std::uintptr_t pounds_at = 0;
    std::uint32_t game_pounds = 0;
};

// Follows the page from the routine's argument to its weight record; reads
// whose weight it is and, when the stage's differs, writes it in its place.
ShownWeight show_stage_weight(std::uintptr_t argument) {
    std::uintptr_t page = 0;
    std::uint32_t page_kind = 0;
    std::uintptr_t data = 0;
    // Each read uses the address the one before it found, so the order can't change. A page of
    // another kind ends here without an entry.
    if (!read_pointer(argument, page) || !read_value(page + kPageKindField, page_kind) ||
        page_kind != kStatsPageKind || !read_pointer(page + kPageDataField, data))
        return {};
    std::uint32_t data_kind = 0;
    std::uintptr_t record = 0;
    std::uintptr_t type = 0;
    std::uint32_t tag = 0;
    // On a stats page a break in this chain is recorded, with 0 in place of the tag.
    if (!read_value(data + kPageDataKindField, data_kind) || data_kind != kWeightDataKind ||
        !read_pointer(data + kPageDataWeightField, record) ||
        !read_pointer(record + kWeightRecordTypeField, type) ||
        !read_value(type + kRecordTypeTagField, tag)) {
        record_other_page(data, 0);
        return {};
    }
    std::uint32_t pounds = 0;
    if (tag != kWeightRecordTag || !read_value(record + kWeightRecordPoundsField, pounds)) {
        record_other_page(data, tag);
        return {};
    }

    const Character character = page_character(pounds);
    // Stored even when it is none, so that a character left by an earlier page isn't given to this
    // page's row. The switches don't matter here, since the row hook checks them itself.
    g_menu.page_character.store(character, std::memory_order_release);
    std::int32_t shown = static_cast<std::int32_t>(pounds);
    const StageModel& stages = *g_menu.stages.load(std::memory_order_acquire);
    // If any of these conditions fails, shown stays the game's number and the comparison below
    // skips the write.
    if (g_menu.switches.load(std::memory_order_acquire)->enabled && character != Character::none &&
        stages.records[character].vanilla != kUnknown)
        shown = stage_weight(pounds, stage_weight_factor(character, stages.stage_of(character)));

    // Recorded before the write is tried, so the entry holds the weight meant to be shown, whether
    // or not the write succeeds.
    record_page(data, static_cast<std::int32_t>(pounds), shown);
    const auto new_pounds = static_cast<std::uint32_t>(shown);
    const std::uintptr_t pounds_at = record + kWeightRecordPoundsField;
    // An address to restore is returned only after a successful write of a different number.
    if (new_pounds == pounds || !write_value(pounds_at, new_pounds))
        return {};
    return {pounds_at, pounds};
}

// Reached through the hook's gate.
std::uint64_t weight_hook_body(std::uintptr_t argument) {
    ShownWeight shown;
    // Once the hook is no longer in place, the call goes straight to the stub. The inner scope
    // closes before that call, so the kept last error covers only our own work and not the game's
    // routine.
    if (g_weight_hook.in_place()) {
        const platform::LastErrorKept last_error;
        shown = show_stage_weight(argument);
    }
    const std::uint64_t result = stub_of(g_weight_hook)(argument);
    // Depends on what was written and not on in_place, so the game's weight goes back even when
    // the hook is removed while the routine runs.
    if (shown.pounds_at != 0) {
        const platform::LastErrorKept last_error;
        write_value(shown.pounds_at, shown.game_pounds);
    }
    return result;
}

// The Body Fat row of the page whose character the weight hook found:
// pointed at that character's row text, which holds the stage's name.
void name_body_fat_row(std::uintptr_t argument) {
    std::uintptr_t row = 0;
    std::uintptr_t hash_at = 0;
    std::uint32_t tag = 0;
    if (!read_pointer(argument, row) || !read_pointer(row, hash_at) ||
        !read_value(hash_at - kRowTagBefore, tag) || tag != kBodyFatRowTag)
        return;
    // Taken only after the row has proved to be Body Fat, so other rows leave the character
    // waiting. The exchange puts none in its place, so two calls can't both use the same page.
    const Character character =
        g_menu.page_character.exchange(Character::none, std::memory_order_acq_rel);
    if (character == Character::none)
        return;
    const Switches& switches = *g_menu.switches.load(std::memory_order_acquire);
    const int stage = g_menu.stages.load(std::memory_order_acquire)->stage_of(character);
    const char* names = g_menu.names.load(std::memory_order_acquire);
    // The stage is checked at both ends because it becomes an offset into the names buffer: stage
    // 2 starts 2 * kStageNameSize characters in.
    if (!switches.stage_names || !switches.enabled || stage < 0 || stage >= kStageCount ||
        text_lookup_state() != TextLookupState::found || names == nullptr)
        return;
    const auto name = reinterpret_cast<std::uintptr_t>(names + stage * kStageNameSize);
    // The text is pointed at the name before the row gets that text's hash. If this fails, the row
    // keeps its own hash and shows the game's wording.
    if (!g_menu.rows.set_row_text(game_texts(), character, name))
        return;
    write_value(hash_at, kRowTexts[character]);
    g_menu.rows.note_row_named(character);
}

// Reached through the hook's gate.
std::uint64_t row_hook_body(std::uintptr_t argument) {
    // A plain load spares rows with no character waiting the guarded reads; the exchange in
    // name_body_fat_row decides who gets the character.
    if (g_row_hook.in_place() &&
        g_menu.page_character.load(std::memory_order_acquire) != Character::none) {
        const platform::LastErrorKept last_error;
        name_body_fat_row(argument);
    }
    return stub_of(g_row_hook)(argument);
}

bool make_names_buffer() {
    if (g_menu.names.load(std::memory_order_acquire) != nullptr)
        return true;
    auto* names = static_cast<char*>(platform::make_kept_memory(kNamesBufferSize));
    if (names == nullptr)
        return false;
    // The buffer is filled and made known to rows before its pointer is published, so a hook that
    // sees the pointer also sees finished names.
    fill_names_buffer(std::span<char, kNamesBufferSize>(names, kNamesBufferSize));
    g_menu.rows.use_names(reinterpret_cast<std::uintptr_t>(names), kNamesBufferSize);
    g_menu.names.store(names, std::memory_order_release);
    return true;
}

bool install_row_hook() {
    if (g_row_hook.in_place())
        return true;
    // The names come first because the hook can be entered as soon as it is installed. If the
    // install fails, the buffer stays and a later call uses it again.
    return make_names_buffer() &&
           g_row_hook.install(game_address(kPauseRowSite.offset),
                              reinterpret_cast<std::uintptr_t>(&row_hook_body)) == HookResult::done;
}

} // namespace

void install_pause_hooks(const StageModel& stages, const Switches& switches) {
    // Both pointers are set before either hook goes in, since the hook bodies use them without a
    // null test. The objects must therefore outlive the hooks.
    g_menu.stages.store(&stages, std::memory_order_release);
    g_menu.switches.store(&switches, std::memory_order_release);
    // A row hook that fails is only logged; the weight hook is still tried, as it works without
    // it.
    if (!install_row_hook())
        log_message("pause menu: game+%X isn't what 1.0.2.1 has: Body Fat stays the game's",
                    static_cast<unsigned>(kPauseRowSite.offset));
    if (g_weight_hook.install(game_address(kPauseWeightSite.offset),
                              reinterpret_cast<std::uintptr_t>(&weight_hook_body)) !=
        HookResult::done)
        log_message("the page's weight: game+%X isn't what 1.0.2.1 has: the pause menu shows the "
                    "game's weight",
                    static_cast<unsigned>(kPauseWeightSite.offset));
}

void pause_menu_step(double clock) {
    g_watch.log_weight_entries(g_menu.weights);
    // The count of rows named goes in with the clock, so the watch can tell when the last naming
    // is long enough ago.
    if (g_watch.rows_due_back(g_menu.rows.rows_named(), clock))
        give_row_texts_back();
}

void give_row_texts_back() {
    // take_replaced is asked first, so a character whose text wasn't replaced causes no call into
    // the game; a name of 0 asks for the game's text.
    for (const Character character : kCharacters)
        if (g_menu.rows.take_replaced(character))
            g_menu.rows.set_row_text(game_texts(), character, 0);
}

HookRemoval remove_pause_weight_hook() {
    return g_weight_hook.remove();
}

HookRemoval remove_pause_row_hook() {
    return g_row_hook.remove();
}

} // namespace ampleform
