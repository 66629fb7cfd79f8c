// Figures for the game's body setter with Ampleform's hook over it, side by
// side with the same calls before the plug-in was loaded: Lucia played at
// "High 1", so the plug-in holds her block in its body table, and the setter
// called at game+0x4F95310 for a control the plug-in holds on her body, for a
// slider's control it leaves alone, for a control no slider drives, and from
// where the game applies a body's own values (a call the hook reports to the
// tick). One game thread with a frame of the plug-in between batches; one
// with the tick running frames on another thread all the while; and 4 and 8
// game threads at once, each on a ped of its own (the first on Lucia), with
// the tick running.
#include "bench_timing.h"
#include "game.h"
#include "host.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace {

constexpr int kHigh = 2;
constexpr double kFrameSeconds = 1.0 / 60;
// Between two frames of the plug-in, which drains the hook's reports, fewer
// calls than its ring holds.
constexpr int kBatch = 4096;
constexpr int kBatches = 96;
constexpr int kRounds = 7;
constexpr int kCallsPerRound = kBatch * kBatches;
constexpr float kSameValue = 1e-4f;
constexpr std::uint32_t kBystanderModel = 0x5EEDB0D1;

// How the setter is reached: called directly, as most of the game's code
// does, or from where the game applies a body's own values.
enum class Caller { direct, own_body };

struct Control {
    const char* what;
    std::uint32_t id;
    bool held; // whether the plug-in's value replaces the game's on Lucia
    Caller caller;
};

// Her stage moves belly fat; her body at Max adds no chest muscle; the game's
// bodies also hold controls such as 0x5C3A91D2 that no slider drives.
constexpr Control kControls[] = {
    {"belly fat 0xEFC858C0, held", 0xEFC858C0, true, Caller::direct},
    {"chest muscle 0xF8CA1901, a slider's, not held", 0xF8CA1901, false, Caller::direct},
    {"0x5C3A91D2, no slider's", 0x5C3A91D2, false, Caller::direct},
    {"belly fat, held, the game applying a body", 0xEFC858C0, true, Caller::own_body},
};
constexpr std::size_t kControlCount = std::size(kControls);

struct Scenario {
    const char* what;
    int game_threads;
    bool tick_thread; // else a frame of the plug-in runs between batches
    double goal;      // hooked/unhooked at most, 0 for none
};

constexpr Scenario kScenarios[] = {
    {"1 game thread, a frame between batches", 1, false, 1.3},
    {"1 game thread, the tick running on another thread", 1, true, 1.3},
    {"4 game threads on peds of their own, the tick running", 4, true, 1.5},
    {"8 game threads on peds of their own, the tick running", 8, true, 0},
};
constexpr std::size_t kScenarioCount = std::size(kScenarios);
constexpr int kMostThreads = 8;

using ampleform::bench::now_seconds;

// What the figures rely on is not so.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// One game thread's ped and the setter as the game's threads call it, with
// the game's own value for each control.
class SetterCalls {
  public:
    SetterCalls(standin::Game& game, standin::PedId ped, bool played)
        : game_(game), ped_(ped), played_(played), block_(game.ped(ped).chain.block),
          fourth_(reinterpret_cast<std::uintptr_t>(game.ped(ped).address)),
          direct_(reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset))),
          own_body_(reinterpret_cast<standin::BodySetter>(
              game.address(standin::kOwnValuesCallSite - standin::kCallSiteLeadIn))),
          own_(game.own_body_values(ped)) {}

    // One round of calls on the calling thread, in nanoseconds per call;
    // between runs after each batch, untimed.
    double ns_per_call(const Control& control, const std::function<void()>& between) const {
        const standin::BodySetter setter = setter_for(control);
        const float value = own_value(control);
        double total = 0;
        for (int batch = 0; batch < kBatches; ++batch) {
            std::uint64_t sum = 0;
            const double begin = now_seconds();
            for (int i = 0; i < kBatch; ++i)
                sum += setter(block_, control.id, value, fourth_);
            total += now_seconds() - begin;
            if (sum != std::uint64_t{kBatch})
                fail(std::string(control.what) + ": a call did not write the value");
            if (between)
                between();
        }
        return total / kCallsPerRound * 1e9;
    }

    // After a call with the game's value: the plug-in's value in its place
    // when held on Lucia, else the game's.
    void check(const Control& control, bool hooked) const {
        const float value = own_value(control);
        setter_for(control)(block_, control.id, value, fourth_);
        const float now = game_.ped_body_value(ped_, control.id).value_or(NAN);
        const bool replaced = !(std::fabs(now - value) <= kSameValue);
        if (replaced != (hooked && played_ && control.held)) {
            fail(std::string(control.what) + (replaced ? ": the game's value was replaced"
                                                       : ": the game's value went through"));
        }
    }

  private:
    standin::BodySetter setter_for(const Control& control) const {
        return control.caller == Caller::direct ? direct_ : own_body_;
    }

    float own_value(const Control& control) const {
        const auto own = own_.find(control.id);
        if (own == own_.end())
            fail(std::string("the ped's body has no ") + control.what);
        return own->second;
    }

    standin::Game& game_;
    standin::PedId ped_;
    bool played_;
    std::byte* block_;
    std::uint64_t fourth_;
    standin::BodySetter direct_;
    standin::BodySetter own_body_;
    std::map<std::uint32_t, float> own_;
};

// Frames of the plug-in, one after another, on a thread of their own while
// the object lives.
class TickThread {
  public:
    TickThread(standin::Host& host, bool run) {
        if (run)
            thread_ = std::thread([this, &host] {
                while (!stop_.load())
                    host.run_frames(1, kFrameSeconds);
            });
    }
    ~TickThread() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One round of a scenario for one control: each game thread's ns per call,
// averaged over the threads, which start together.
double run_scenario(const Scenario& scenario, const Control& control,
                    const std::vector<SetterCalls>& peds, standin::Host& host, bool hooked) {
    for (int t = 0; t < scenario.game_threads; ++t)
        peds[t].check(control, hooked);
    const std::function<void()> frame = [&] { host.run_frames(1, kFrameSeconds); };
    if (scenario.game_threads == 1 && !scenario.tick_thread)
        return peds[0].ns_per_call(control, frame);

    const TickThread tick(host, scenario.tick_thread);
    std::vector<double> each(scenario.game_threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::string failure;
    for (int t = 0; t < scenario.game_threads; ++t) {
        threads.emplace_back([&, t] {
            standin::mark_setter_thread(standin::SetterThread::storm);
            ++ready;
            while (ready.load() < scenario.game_threads) {
            }
            try {
                each[t] = peds[t].ns_per_call(control, {});
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    if (!failure.empty())
        fail(failure);
    double sum = 0;
    for (double ns : each)
        sum += ns;
    return sum / scenario.game_threads;
}

// Loads and starts the plug-in and plays frames until its hook holds Lucia's body.
void start_plugin(standin::Host& host, standin::Game& game) {
    const std::size_t already = host.log_texts().size();
    if (!host.load(standin::beside_executable(L"Ampleform.asi")) || host.init() != 0)
        fail("Ampleform.asi does not load and start");
    for (int i = 0; i < 3; ++i) {
        host.run_frames(1, kFrameSeconds);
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
    std::vector<SetterCalls> peds{SetterCalls(game, lucia, true)};
    // Peds nobody follows, with bodies of the same controls.
    for (int t = 1; t < kMostThreads; ++t)
        peds.emplace_back(game, game.add_ped({kBystanderModel, standin::BodyOf::lucia, kHigh}),
                          false);
    // Calls from a storm thread are counted, not noted one by one.
    standin::mark_setter_thread(standin::SetterThread::storm);

    standin::Host host;
    host.set_data_folder(data.data_folder());

    // Rounds without and with the plug-in in turn, so that whatever else the
    // machine does weighs on both alike.
    std::vector<double> unhooked[kScenarioCount][kControlCount];
    std::vector<double> hooked[kScenarioCount][kControlCount];
    const auto measure_all = [&](bool with_plugin,
                                 std::vector<double>(&into)[kScenarioCount][kControlCount]) {
        for (std::size_t s = 0; s < kScenarioCount; ++s)
            for (std::size_t c = 0; c < kControlCount; ++c)
                into[s][c].push_back(
                    run_scenario(kScenarios[s], kControls[c], peds, host, with_plugin));
    };
    const std::uint64_t calls_before = game.storm_calls();
    for (int round = 0; round < kRounds; ++round) {
        measure_all(false, unhooked);
        start_plugin(host, game);
        measure_all(true, hooked);
        host.shutdown();
        host.unload();
    }
    std::uint64_t timed_calls = 0;
    for (const Scenario& scenario : kScenarios)
        timed_calls += std::uint64_t{kCallsPerRound} * scenario.game_threads;
    if (game.storm_calls() - calls_before < timed_calls * kControlCount * kRounds * 2)
        fail("calls did not reach the setter's code");

    std::printf("Body setter at game+4F95310, Lucia played at High 1: ns per call on each game "
                "thread, %d calls per thread and round, median [min, max] of %d rounds, with and "
                "without the plug-in in turn; hooked/unhooked is of the medians\n",
                kCallsPerRound, kRounds);
    for (std::size_t s = 0; s < kScenarioCount; ++s) {
        const Scenario& scenario = kScenarios[s];
        std::printf("\n%s", scenario.what);
        if (scenario.goal > 0)
            std::printf(" (goal: hooked/unhooked at most %.1f)", scenario.goal);
        std::printf("\n  %-46s %-24s %-24s %s\n", "control", "unhooked", "hooked",
                    "hooked/unhooked");
        for (std::size_t c = 0; c < kControlCount; ++c) {
            const ampleform::bench::Rounds without = ampleform::bench::rounds_of(unhooked[s][c]);
            const ampleform::bench::Rounds with = ampleform::bench::rounds_of(hooked[s][c]);
            char without_text[64], with_text[64];
            std::snprintf(without_text, sizeof without_text, "%.1f [%.1f, %.1f]", without.median,
                          without.min, without.max);
            std::snprintf(with_text, sizeof with_text, "%.1f [%.1f, %.1f]", with.median, with.min,
                          with.max);
            std::printf("  %-46s %-24s %-24s %.2f\n", kControls[c].what, without_text, with_text,
                        with.median / without.median);
        }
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
