/*
 * Finds the game's text routines by byte patterns in its image and uses them to read or swap the
 * text address of a table entry. find starts from one anchor routine and follows the displacements
 * in it to the lock object, the lock's routines and, through a wrapper, the lookup. change_text
 * then enters the game's lock, lets change_locked look up the entry and ask the TextChoice what to
 * store, and leaves the lock. It uses routines_ without checking the state, so find must have
 * succeeded before.
 */
#include "gameui/text_lookup.h"

#include "base/host.h"
#include "game/binding.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/signature.h"
#include "gameui/game_text.h"

#include <optional>

namespace ampleform {
namespace {

// The routine the others are found from: it takes the text lock, looks a text
// up through the wrapper and leaves the lock.
constexpr const char* kAnchor =
    "56 57 53 48 83 EC 30 48 8D 3D ?? ?? ?? ?? 89 CE 48 89 F9 E8 ?? ?? ?? "
    "?? 48 B8 00 00 00 00 FF FF FF FF";
// Where the anchor names them: each a 32-bit displacement.
constexpr std::uintptr_t kAnchorLockObject = 10;
// Offsets count the anchor's bytes from 0: the E8 call opcode is byte 19, so its displacement
// starts at 20.
constexpr std::uintptr_t kAnchorLockEnter = 20;
// This offset and the next lie past the 34 bytes kAnchor matches, so only the pattern check in
// routine_at confirms them.
constexpr std::uintptr_t kAnchorLookupWrapper = 48;
constexpr std::uintptr_t kAnchorLockLeave = 62;
constexpr std::uintptr_t kWrapperLookup = 13;

constexpr const char* kLockEnter = "41 57 41 56 56 57 55 53 48 83 EC 28 8B 69 1C 48";
constexpr const char* kLookupWrapper = "56 57 53 48 83 EC 40 45 31 C9 31 F6 E8 ?? ?? ?? ??";
constexpr const char* kLockLeave = "48 8B 01 FF 49 10 75 ?? 49 B8 00 00 00 00 FF FF";
constexpr const char* kLookup = "41 57 41 56 41 55 41 54 56 57 55 53 48 83 EC 78 C5 F9 7F 74 24 60";
// A routine whose address the owner of every game's text holds.
constexpr const char* kOwnerMark = "48 8B 41 08 C5 F8 57 C0 49 89 40 18 C4 C1 78 11 00 66 41 C7 40 "
                                   "10 00 00 48 83 79 08 00 0F 95 C0 C3";

// The lookup's third argument.
constexpr std::uint64_t kLookupFlag = 1;

TextLookup g_lookup;

// The routine the displacement at address names, when it starts with pattern.
std::uintptr_t routine_at(std::uintptr_t displacement, const char* pattern) {
    // A displacement that can't be followed, or leads to other code, gives 0, which find counts as
    // not found.
    const auto target = relative_target(displacement);
    return target && matches_at(*target, pattern) ? *target : 0;
}

bool read_game_memory(std::uintptr_t address, void* out, std::size_t length) {
    return address > kLowestPointer && safe_read(address, out, length);
}

} // namespace

bool TextLookup::find() {
    TextLookupState expected = TextLookupState::not_tried;
    // Only the caller that moves the state off not_tried searches. The state reads failed during
    // the search, so a call from another thread meanwhile returns false instead of waiting.
    if (!state_.compare_exchange_strong(expected, TextLookupState::failed,
                                        std::memory_order_acq_rel))
        return expected == TextLookupState::found;

    const auto anchor = find_unique(kAnchor);
    Routines found;
    if (anchor) {
        found.lock_object = relative_target(*anchor + kAnchorLockObject).value_or(0);
        found.lock_enter = routine_at(*anchor + kAnchorLockEnter, kLockEnter);
        found.lock_leave = routine_at(*anchor + kAnchorLockLeave, kLockLeave);
        const std::uintptr_t wrapper = routine_at(*anchor + kAnchorLookupWrapper, kLookupWrapper);
        if (wrapper != 0)
            found.lookup = routine_at(wrapper + kWrapperLookup, kLookup);
        found.owner_mark = find_unique(kOwnerMark).value_or(0);
    }
    // One missing piece fails the whole search. The state already says failed, so nothing needs
    // undoing and routines_ stays empty.
    if (found.lock_object == 0 || found.lock_enter == 0 || found.lock_leave == 0 ||
        found.lookup == 0 || found.owner_mark == 0) {
        log_message("Fitness app names: the game's text lookup wasn't found (text at game+%llX): "
                    "names stay the game's",
                    static_cast<unsigned long long>(anchor ? *anchor - game_base() : 0));
        return false;
    }
    routines_ = found;
    // Set before the state, so a thread that sees found there also gets true from was_found.
    found_.store(true, std::memory_order_release);
    state_.store(TextLookupState::found, std::memory_order_release);
    return true;
}

TextChange TextLookup::change_text(std::uint32_t hash, TextChoice& choice) {
    // When entering faults, the leave routine isn't called and the choice isn't asked.
    if (!try_call_guarded(routines_.lock_enter, routines_.lock_object))
        return TextChange::faulted;
    const TextChange change = change_locked(hash, choice);
    // Runs whatever change_locked returned, a fault included, so the game's lock isn't kept. A
    // fault here is reported even if the text was already changed.
    if (!try_call_guarded(routines_.lock_leave, routines_.lock_object))
        return TextChange::faulted;
    return change;
}

TextChange TextLookup::change_locked(std::uint32_t hash, TextChoice& choice) const {
    const std::uint64_t key = kTextLookupKey;
    const auto entry = try_call_guarded(routines_.lookup, reinterpret_cast<std::uintptr_t>(&key),
                                        hash, kLookupFlag, 0);
    if (!entry)
        return TextChange::faulted;
    std::uintptr_t owner = 0;
    std::uintptr_t mark = 0;
    std::uintptr_t text = 0;
    // Each read needs the one before it: the entry gives the owner, and the owner gives the mark.
    // Another mark or a null text ends with no_entry before the choice is asked.
    if (!read_pointer(*entry + kTextEntryOwnerField, owner) ||
        !read_value(owner + kTextOwnerMarkField, mark) || mark != routines_.owner_mark ||
        !read_value(*entry + kTextEntryTextField, text) || text == 0)
        return TextChange::no_entry;
    const std::uintptr_t wanted = choice.choose(text);
    // An unchanged address isn't written and still counts as done.
    if (wanted != text && !write_value(*entry + kTextEntryTextField, wanted))
        return TextChange::faulted;
    return TextChange::done;
}

void TextLookup::read_text(std::uintptr_t address, std::span<char> out) {
    read_game_text(read_game_memory, address, out);
}

TextLookup& text_lookup() {
    return g_lookup;
}

} // namespace ampleform
