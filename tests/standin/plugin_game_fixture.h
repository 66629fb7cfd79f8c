// Ampleform.asi in the stand-in host, running against the stand-in game:
// Lucia played, her ped's body built by the game at her level.
#pragma once

#include "game.h"
#include "plugin_fixture.h"
#include "stages/stage_names.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <windows.h>

namespace ampleform::testing {

inline constexpr std::uint32_t kBellyFat = 0xEFC858C0;
inline constexpr std::uint32_t kNeckFat = 0x334633C1;
inline constexpr std::uint32_t kChestMuscle = 0xF8CA1901;

inline std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

class GameTest : public PluginTest {
  protected:
    // Lucia's body at Max: belly fat 80, so her belly control reaches 1.2.
    void SetUp() override {
        // Each test's game is a game process of its own, without an earlier
        // test's pose stubs in its environment.
        for (const char* stub :
             {"AMPLEFORM_POSE_HOOK", "AMPLEFORM_POSEJOB_HOOK", "AMPLEFORM_COPYJOB_HOOK"})
            SetEnvironmentVariableA(stub, nullptr);
        std::filesystem::create_directory(data.path() / "presets");
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n");
    }
    void TearDown() override {
        host.shutdown();
        host.unload();
    }

    // The character's ped, its body built by the game at the level.
    // A ped of the stand-in's character (standin::kJason or standin::kLucia).
    standin::PedId add_character_ped(int character, int level) {
        const bool jason = character == standin::kJason;
        const standin::PedId ped =
            game.add_ped({jason ? standin::kJasonModelHash : standin::kLuciaModelHash,
                          jason ? standin::BodyOf::jason : standin::BodyOf::lucia, level});
        game.set_character_ped(character, ped);
        return ped;
    }

    // Lucia played at the game's level with stages added, as state.ini has
    // them after the lines given before hers.
    void play_lucia(int vanilla, int extra, const std::string& state_before = "") {
        data.write("state.ini", state_before + "lucia.vanilla=" + std::to_string(vanilla) +
                                    "\r\nlucia.extra=" + std::to_string(extra) + "\r\n");
        lucia = add_character_ped(standin::kLucia, vanilla);
        game.set_played(lucia);
    }

    // The scene most tests begin with: Lucia played at High with stages
    // added, and the plug-in started.
    void start_with_lucia_at_high(int extra) {
        play_lucia(kHigh, extra);
        start();
    }

    // One frame of the plug-in, then one of the game applying its bodies.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            host.run_frames(1, kFrame);
            game.run_frame();
        }
    }

    float body(std::uint32_t id) { return game.ped_body_value(lucia, id).value_or(-99.0f); }

    standin::Game game;
    standin::PedId lucia = standin::kNoPed;
};

} // namespace ampleform::testing
