// The game's pause menu page for the played character, as the game builds and
// draws it on a game thread: the page weight routine, which draws the weight
// from the page's weight record, then the rows through the row routine,
// each drawing the text its hash names (a Stamina row, then the Body Fat row
// with the game's word for the character's fat level). Both routines begin
// with build 1.0.2.1's bytes and go on into working code.
#pragma once

#include "game_image.h"
#include "text_system.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kPageWeightOffset = 0x37589B0;
inline constexpr std::uint8_t kPageWeightStart[] = {0x56, 0x57, 0x53, 0x48, 0x83, 0xEC,
                                                    0x30, 0x83, 0x79, 0x10, 0x00, 0x48,
                                                    0x89, 0xCE, 0x78, 0x44, 0x48, 0x8D};
inline constexpr std::uint64_t kPageWeightGoesOnOffset = 0x37589BE;
inline constexpr std::uint64_t kPauseRowOffset = 0x44CC9A0;
inline constexpr std::uint8_t kPauseRowStart[] = {0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x83, 0x79,
                                                  0x10, 0x00, 0x48, 0x89, 0xCE, 0x78, 0x28};
inline constexpr std::uint64_t kPauseRowGoesOnOffset = 0x44CC9AD;

// The page the game builds: a character's stats page, or one whose chain
// leads elsewhere at one link.
enum class PageKind { stats, other_page, other_data, no_weight_record, other_record_type };

struct PauseScene {
    std::uint32_t pounds = 150;
    int level = 2; // the fat level whose word the Body Fat row shows
    PageKind kind = PageKind::stats;
    bool body_fat_tagged = true; // false: the Body Fat row has another row's tag
};

// What the game drew, and the page's weight record: where it lay (its
// address is one of the words of the page's data) and its pounds once the
// page was built.
struct PauseScreen {
    std::uint32_t weight = 0;
    std::string stamina;
    std::string body_fat;
    std::uintptr_t weight_record = 0;
    std::uint32_t pounds_after = 0;
};

class PauseMenu {
  public:
    PauseMenu(GameImage& image, const TextSystem& texts);
    ~PauseMenu();
    PauseMenu(const PauseMenu&) = delete;
    PauseMenu& operator=(const PauseMenu&) = delete;

    // The page built and drawn on a game thread of its own.
    PauseScreen draw(const PauseScene& scene) const;
    // The same on the calling thread, a game thread that draws pages.
    PauseScreen draw_here(const PauseScene& scene) const { return build_and_draw(scene); }
    // Game threads drawing the page over and over until stopped, each its own
    // page, as the game draws a page on one thread at a time.
    void start_drawing(int threads, const PauseScene& scene);
    void stop_drawing();
    std::uint64_t pages_drawn() const { return pages_drawn_.load(); }

  private:
    using Routine = std::uint64_t (*)(std::byte* argument);

    PauseScreen build_and_draw(const PauseScene& scene) const;
    static std::uint64_t draw_weight(const std::byte* argument, std::byte* drawn,
                                     const PauseMenu* self);
    static std::uint64_t draw_row(std::byte* argument, const PauseMenu* self);

    const TextSystem& texts_;
    Routine weight_routine_;
    Routine row_routine_;
    std::atomic<bool> drawing_{false};
    std::vector<std::thread> drawers_;
    mutable std::atomic<std::uint64_t> pages_drawn_{0};
};

} // namespace standin
