// Figures for the game's body setter with Ampleform's hook over it, side by
// side with the same calls before the plug-in was loaded: Lucia played at
// "High 1", so the plug-in holds her block in its body table, and the setter
// called at game+0x4F95310 for a control the plug-in holds on her body, for a
// slider's control it leaves alone and for a control no slider drives.
#include "bench_timing.h"
#include "game.h"
#include "host.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <windows.h>

namespace {

constexpr int kHigh = 2;
constexpr double kFrameSeconds = 0.25;
// Between two frames of the plug-in, which drains the hook's reports, fewer
// calls than its ring holds: the hook records every one, as in the game.
constexpr int kBatch = 4096;
constexpr int kBatches = 256;
constexpr int kRounds = 5;
constexpr int kCallsPerRound = kBatch * kBatches;
constexpr float kSameValue = 1e-4f;

struct Control {
    const char* what;
    std::uint32_t id;
    bool held; // whether the plug-in's value replaces the game's
};

// Her stage moves belly fat; her body at Max adds no chest muscle; the game's
// bodies also hold controls such as 0x5C3A91D2 that no slider drives.
constexpr Control kControls[] = {
    {"belly fat 0xEFC858C0, held", 0xEFC858C0, true},
    {"chest muscle 0xF8CA1901, a slider's, not held", 0xF8CA1901, false},
    {"0x5C3A91D2, no slider's", 0x5C3A91D2, false},
};

using ampleform::bench::now_seconds;

volatile std::uint64_t g_sink;

// What the figures rely on is not so.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// Lucia's ped and the setter as the game's threads call it, with the game's
// own value for each control.
class SetterCalls {
  public:
    SetterCalls(standin::Game& game, standin::PedId lucia)
        : game_(game), lucia_(lucia), block_(game.ped(lucia).chain.block),
          fourth_(reinterpret_cast<std::uintptr_t>(game.ped(lucia).address)),
          setter_(reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset))),
          own_(game.own_body_values(lucia)) {}

    // One round of calls, in nanoseconds per call; between runs after each
    // batch, untimed.
    double ns_per_call(const Control& control, const std::function<void()>& between) {
        const float value = own_value(control);
        const std::uint64_t counted_before = game_.storm_calls();
        double total = 0;
        for (int batch = 0; batch < kBatches; ++batch) {
            std::uint64_t sum = 0;
            const double begin = now_seconds();
            for (int i = 0; i < kBatch; ++i) {
                sum += setter_(block_, control.id, value, fourth_);
            }
            total += now_seconds() - begin;
            g_sink = sum;
            between();
        }
        if (game_.storm_calls() - counted_before < std::uint64_t{kCallsPerRound}) {
            fail("calls did not reach the setter's code");
        }
        return total / kCallsPerRound * 1e9;
    }

    // After a call with the game's value: the plug-in's value in its place
    // when held, else the game's.
    void check(const Control& control, bool hooked) {
        const float value = own_value(control);
        setter_(block_, control.id, value, fourth_);
        const float now = game_.ped_body_value(lucia_, control.id).value_or(NAN);
        const bool replaced = !(std::fabs(now - value) <= kSameValue);
        if (replaced != (hooked && control.held)) {
            fail(std::string(control.what) + (replaced ? ": the game's value was replaced"
                                                       : ": the game's value went through"));
        }
    }

  private:
    float own_value(const Control& control) const {
        const auto own = own_.find(control.id);
        if (own == own_.end()) {
            fail(std::string("Lucia's body has no ") + control.what);
        }
        return own->second;
    }

    standin::Game& game_;
    standin::PedId lucia_;
    std::byte* block_;
    std::uint64_t fourth_;
    standin::BodySetter setter_;
    std::map<std::uint32_t, float> own_;
};

// Loads and starts the plug-in and plays frames until its hook holds Lucia's body.
void start_plugin(standin::Host& host, standin::Game& game, const std::function<void()>& frame) {
    const std::size_t already = host.log_texts().size();
    if (!host.load(standin::beside_executable(L"Ampleform.asi")) || host.init() != 0) {
        fail("Ampleform.asi does not load and start");
    }
    for (int i = 0; i < 3; ++i) {
        frame();
        game.run_frame();
    }
    const std::vector<std::string> lines = host.log_texts();
    const auto logged = [&](const char* line) {
        return std::find(lines.begin() + static_cast<std::ptrdiff_t>(already), lines.end(), line) !=
               lines.end();
    };
    if (!logged("body values go in as the game writes them (setter hooked)") ||
        !logged("Lucia: stage High 1 (vanilla 2, extra 6)")) {
        for (const std::string& line : lines)
            std::fprintf(stderr, "  log: %s\n", line.c_str());
        fail("the setter is not hooked with Lucia at High 1");
    }
}

int run() {
    const ampleform::testing::TempFolder data;
    std::filesystem::create_directory(data.path() / "presets");
    data.write("state.ini", "lucia.vanilla=2\r\nlucia.extra=6\r\n"); // stage 8, "High 1"
    data.write("presets/lucia_14.ini", "lucia.body.belly_fat=80\r\n");

    standin::Game game;
    const standin::PedId lucia =
        game.add_ped({standin::kLuciaModelHash, standin::BodyOf::lucia, kHigh});
    game.set_character_ped(standin::kLucia, lucia);
    game.set_played(lucia);
    // Calls from a storm thread are counted, not noted one by one.
    standin::mark_setter_thread(standin::SetterThread::storm);
    SetterCalls calls(game, lucia);

    standin::Host host;
    host.set_data_folder(data.data_folder());
    const std::function<void()> frame = [&] { host.run_frames(1, kFrameSeconds); };

    // Rounds without and with the plug-in in turn, so that whatever else the
    // machine does weighs on both alike; the fastest round of each counts.
    constexpr std::size_t kCount = std::size(kControls);
    std::array<double, kCount> unhooked;
    std::array<double, kCount> hooked;
    unhooked.fill(1e30);
    hooked.fill(1e30);
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t i = 0; i < kCount; ++i) {
            calls.check(kControls[i], false);
            unhooked[i] = std::min(unhooked[i], calls.ns_per_call(kControls[i], frame));
        }
        start_plugin(host, game, frame);
        for (std::size_t i = 0; i < kCount; ++i) {
            calls.check(kControls[i], true);
            hooked[i] = std::min(hooked[i], calls.ns_per_call(kControls[i], frame));
        }
        host.shutdown();
        host.unload();
    }

    std::printf("Body setter at game+4F95310, Lucia at High 1: %d calls per round, fastest of %d "
                "rounds, with and without the plug-in in turn\n",
                kCallsPerRound, kRounds);
    std::printf("  %-48s %10s %10s %16s\n", "control", "unhooked", "hooked", "hooked/unhooked");
    for (std::size_t i = 0; i < kCount; ++i) {
        std::printf("  %-48s %7.2f ns %7.2f ns %16.2f\n", kControls[i].what, unhooked[i], hooked[i],
                    hooked[i] / unhooked[i]);
    }
    return 0;
}

} // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_setter: %s\n", failure.what());
        return 1;
    }
}
