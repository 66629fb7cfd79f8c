// Ampleform.asi in the stand-in host, running against the stand-in game:
// Lucia played, her ped's body built by the game at her level.
#pragma once

#include "game.h"
#include "plugin_fixture.h"
#include "stages/stage_names.h"

#include <cstdio>
#include <filesystem>
#include <thread>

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
        std::filesystem::create_directory(data.path() / "presets");
        data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n");
    }
    void TearDown() override {
        host.shutdown();
        host.unload();
    }

    void play_lucia(int vanilla, int extra) {
        data.write("state.ini", "lucia.vanilla=" + std::to_string(vanilla) +
                                    "\r\nlucia.extra=" + std::to_string(extra) + "\r\n");
        lucia = game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, vanilla});
        game.set_character_ped(standin::kLucia, lucia);
        game.set_played(lucia);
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
