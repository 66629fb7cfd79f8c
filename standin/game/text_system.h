// The game's text system: a table of texts by 32-bit hash, each entry an
// owner and a pointer to its text, and the routines the game reaches it
// through: a lock taken around every lookup (re-entrant, its state in a lock
// object in the image's data), the lookup itself, a wrapper that looks up and
// reads the entry's text, and the routine the game's screens call with a
// hash: it takes the lock, looks the text up through the wrapper and leaves
// the lock. Every owner of a game's text holds the address of a small routine
// of the game's, which marks it as one. None of these routines has a fixed
// place in the plug-in's table: it finds them by their code.
#pragma once

#include "game_image.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <windows.h>

namespace standin {

// Where the stand-in puts the routines and the lock object.
inline constexpr std::uint64_t kTextAnchorOffset = 0x2A1C340;
inline constexpr std::uint64_t kTextWrapperOffset = 0x2A1C400;
inline constexpr std::uint64_t kTextLookupOffset = 0x2A1D1A0;
inline constexpr std::uint64_t kTextLockEnterOffset = 0x2A1E010;
inline constexpr std::uint64_t kTextLockLeaveOffset = 0x2A1E0C0;
inline constexpr std::uint64_t kTextOwnerMarkOffset = 0x2A1F230;
inline constexpr std::uint64_t kTextLockObjectOffset = 0x8A31F40;
// Where a second copy of the anchor's code goes when a test asks for one.
inline constexpr std::uint64_t kTextAnchorCopyOffset = 0x2B05000;
// How many of the anchor's first bytes a search for it reads.
inline constexpr std::size_t kTextAnchorSignatureSize = 34;

// The game's texts the plug-in changes.
inline constexpr std::uint32_t kFitnessBodyLineText = 0x2F2D47F5;
inline constexpr std::uint32_t kRowTexts[2] = {0xFDBAFF06, 0x0EDC8CBE}; // kJason, kLucia
// The game's words for its fat levels, Low to Max.
inline constexpr std::uint32_t kLevelWordTexts[4] = {0x51A0C3E1, 0x7D22B604, 0x1C9E5F77,
                                                     0xA4E0937B};
inline constexpr std::uint32_t kStaminaText = 0x66F3A802;

enum class TextRoutine { lock_enter, lookup, lock_leave };

// How often the anchor's code is found in the image: as build 1.0.2.1 has
// it, a second copy elsewhere, or written as another build encodes its
// instructions (it works the same).
enum class AnchorCode { once, twice, never };

class TextSystem {
  public:
    explicit TextSystem(GameImage& image);
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // From now on the game's text for hash, as after a change of language:
    // a new copy, which the entry points at (under the game's lock).
    void set_text(std::uint32_t hash, std::string_view text);
    // What the entry points at now; 0 and "" without an entry.
    std::uintptr_t text_pointer(std::uint32_t hash) const;
    std::string text(std::uint32_t hash) const;
    // The game's way to a text, on the calling thread: through the anchor
    // routine, under the lock. "" when there is none.
    std::string look_up(std::uint32_t hash) const;

    // The entry's owner stops being one of the game's text owners.
    void give_foreign_owner(std::uint32_t hash);
    // A routine that faults: the lock's enter before it takes the lock, the
    // leave after it let go, the lookup before it looks.
    void set_faults(TextRoutine routine, bool faults);
    void set_anchor_code(AnchorCode code);

    // Lookups by a thread that didn't hold the lock, and times it was taken.
    int unlocked_lookups() const { return unlocked_lookups_.load(); }
    int locks_taken() const { return locks_taken_.load(); }

  private:
    using LockRoutine = void (*)(std::byte* lock_object);
    using AnchorRoutine = const char* (*)(std::uint32_t hash);

    static void enter_part(std::byte* lock_object, std::uint32_t owner_seen);
    static void leave_part(TextSystem* self);
    static std::byte* lookup_part(const std::uint64_t* key, std::uint32_t hash, std::uint64_t flag,
                                  std::uint64_t fourth, TextSystem* self);

    std::byte* allocate(std::size_t size);
    std::byte* entry(std::uint32_t hash) const;
    bool faults(TextRoutine routine) const {
        return faults_[static_cast<std::size_t>(routine)].load();
    }
    void fault() const;

    GameImage& image_;
    std::byte* memory_;
    std::size_t used_;
    std::byte* lock_object_;
    std::byte* owner_;
    LockRoutine lock_enter_;
    LockRoutine lock_leave_;
    AnchorRoutine anchor_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    mutable std::mutex table_mutex_;
    std::map<std::uint32_t, std::byte*> entries_;
    std::array<std::atomic<bool>, 3> faults_{};
    std::atomic<int> unlocked_lookups_{0};
    std::atomic<int> locks_taken_{0};
};

} // namespace standin
