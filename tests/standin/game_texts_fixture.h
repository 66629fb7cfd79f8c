// Ampleform.asi in the stand-in game with its text system, pause menu and
// Fitness app: Lucia played at High, her body at Max weighing 300 pounds.
#pragma once

#include "fitness_app.h"
#include "pause_menu.h"
#include "plugin_game_fixture.h"
#include "text_system.h"

namespace ampleform::testing {

inline constexpr std::uint32_t kLuciasPounds = 150;
// Half of her weight at Max on top of half the game's number, at "High 1".
inline constexpr std::uint32_t kLuciasHigh1Pounds = 225;

class GameTextsTest : public GameTest {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(data.path() / "presets");
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\nlucia.stats.weight=300\r\n");
    }

    // Lucia at "High 1": High with six stages added.
    void play_high_1() {
        play_lucia(kHigh, 6);
        start();
        frames(2);
    }
    standin::PauseScreen pause_page() const { return menu.draw({kLuciasPounds, kHigh}); }
    std::string fitness_line() const { return fitness.draw_body_line(kHigh); }
    std::string row_text() const { return texts.text(standin::kRowTexts[standin::kLucia]); }

    standin::TextSystem texts{game.image()};
    standin::PauseMenu menu{game.image(), texts};
    standin::FitnessApp fitness{texts};
};

} // namespace ampleform::testing
