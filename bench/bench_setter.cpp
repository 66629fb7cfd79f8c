// Figures for the game's body setter with Ampleform's hook over it, side by
// side with the same calls into the game's own setter: Lucia played at
// "High 1", so the plug-in holds her block in its body table, and the setter
// called at game+0x4F95310 for a control the plug-in holds on her body, for a
// slider's control it leaves alone, for a control no slider drives, and from
// where the game applies a body's own values (a write the hook reports to the
// tick). One game thread with a frame of the plug-in between batches; one
// with the tick running frames on another thread all the while; and 4 and 8
// game threads at once, each on a ped of its own (the first on Lucia), with
// the tick running.
//
// The plug-in stays loaded; batch by batch the setter's first bytes are the
// hook's jump or the game's own bytes, as if the plug-in had never patched
// them, so that both kinds of call meet the same machine a moment apart.
#include "bench_timing.h"
#include "game.h"
#include "host.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
// Batches of one kind and of the other in turn, this many of each a round.
constexpr int kBatches = 32;
constexpr int kRounds = 11;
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
    {"belly fat, held, from where a body is applied", 0xEFC858C0, true, Caller::own_body},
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

enum Kind { unhooked, hooked };

using ampleform::bench::now_seconds;

// What the figures rely on is not so.
[[noreturn]] void fail(const std::string& why) {
    throw std::runtime_error(why);
}

// The setter's first bytes: the hook's patch, taken once it is in, or the
// game's own. Written only while no game thread is on its way through them.
class SetterStart {
  public:
    explicit SetterStart(const standin::Game& game)
        : site_(reinterpret_cast<std::uint8_t*>(game.address(standin::kBodySetterOffset))) {
        std::memcpy(own_.data(), standin::kBodySetterPrologue, own_.size());
    }
    void take_patch() { std::memcpy(patch_.data(), site_, patch_.size()); }
    bool patched() const { return std::memcmp(site_, own_.data(), own_.size()) != 0; }
    void put(Kind kind) const {
        const std::uint8_t* bytes = kind == hooked ? patch_.data() : own_.data();
        DWORD previous = 0;
        VirtualProtect(site_, own_.size(), PAGE_EXECUTE_READWRITE, &previous);
        std::memcpy(site_, bytes, own_.size());
        VirtualProtect(site_, own_.size(), previous, &previous);
        FlushInstructionCache(GetCurrentProcess(), site_, own_.size());
    }

  private:
    std::uint8_t* site_;
    std::array<std::uint8_t, sizeof standin::kBodySetterPrologue> own_{};
    std::array<std::uint8_t, sizeof standin::kBodySetterPrologue> patch_{};
};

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

    // One batch of calls, in seconds: hooked, with the game's own value; else
    // with the value the body holds, as the hook would have put it in, so
    // that the plug-in's tick sees no game writing over its values.
    double batch(const Control& control, Kind kind) const {
        const standin::BodySetter setter = setter_for(control);
        const float value = kind == hooked ? own_value(control)
                                           : game_.ped_body_value(ped_, control.id).value_or(0);
        std::uint64_t sum = 0;
        const double begin = now_seconds();
        for (int i = 0; i < kBatch; ++i)
            sum += setter(block_, control.id, value, fourth_);
        const double seconds = now_seconds() - begin;
        if (sum != std::uint64_t{kBatch})
            fail(std::string(control.what) + ": a call did not write the value");
        return seconds;
    }

    // After a call with the game's value: the plug-in's value in its place
    // when hooked and held on Lucia, else the game's.
    void check(const Control& control, Kind kind) const {
        const float value = own_value(control);
        setter_for(control)(block_, control.id, value, fourth_);
        const float now = game_.ped_body_value(ped_, control.id).value_or(NAN);
        const bool replaced = !(std::fabs(now - value) <= kSameValue);
        if (replaced != (kind == hooked && played_ && control.held)) {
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

// ns per call of each kind.
using Figures = std::array<double, 2>;

// The game threads meeting between two batches: the last to arrive runs
// between() while the others wait, then all go on.
class Turn {
  public:
    Turn(int threads, std::function<void()> between)
        : threads_(threads), between_(std::move(between)) {}

    void arrive_and_wait() {
        const int round = round_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads_) {
            arrived_.store(0, std::memory_order_relaxed);
            between_();
            round_.fetch_add(1, std::memory_order_release);
            return;
        }
        while (round_.load(std::memory_order_acquire) == round)
            std::this_thread::yield();
    }

  private:
    const int threads_;
    const std::function<void()> between_;
    std::atomic<int> arrived_{0};
    std::atomic<int> round_{0};
};

// One round of a scenario for one control: the game threads start together
// and run their batches of each kind in turn; between two batches, with
// every game thread waiting, the setter's start is changed (and a frame of
// the plug-in run when the tick has no thread of its own). Each game
// thread's ns per call, averaged over the threads.
Figures run_round(const Scenario& scenario, const Control& control,
                  const std::vector<SetterCalls>& peds, standin::Host& host,
                  const SetterStart& start) {
    const int threads = scenario.game_threads;
    for (const Kind kind : {unhooked, hooked}) {
        start.put(kind);
        for (int t = 0; t < threads; ++t)
            peds[t].check(control, kind);
    }
    Kind next = unhooked;
    start.put(next);
    Turn turn(threads, [&] {
        next = next == hooked ? unhooked : hooked;
        start.put(next);
        if (!scenario.tick_thread)
            host.run_frames(1, kFrameSeconds);
    });

    const TickThread tick(host, scenario.tick_thread);
    std::vector<Figures> seconds(threads, Figures{});
    std::vector<std::string> failures(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            standin::mark_setter_thread(standin::SetterThread::storm);
            turn.arrive_and_wait();
            for (int batch = 0; batch < 2 * kBatches; ++batch) {
                // Every game thread reads the kind before any changes it.
                const Kind kind = next;
                try {
                    if (failures[t].empty())
                        seconds[t][kind] += peds[t].batch(control, kind);
                } catch (const std::exception& error) {
                    failures[t] = error.what();
                }
                turn.arrive_and_wait();
            }
        });
    }
    for (std::thread& thread : running)
        thread.join();
    start.put(hooked);
    for (const std::string& failure : failures)
        if (!failure.empty())
            fail(failure);
    Figures ns{};
    for (const Figures& each : seconds)
        for (const Kind kind : {unhooked, hooked})
            ns[kind] += each[kind] / kCallsPerRound * 1e9 / threads;
    return ns;
}

// Loads and starts the plug-in and plays frames until its hook holds Lucia's body.
void start_plugin(standin::Host& host, standin::Game& game) {
    if (!host.load(standin::beside_executable(L"Ampleform.asi")) || host.init() != 0)
        fail("Ampleform.asi does not load and start");
    for (int i = 0; i < 3; ++i) {
        host.run_frames(1, kFrameSeconds);
        game.run_frame();
    }
    const std::vector<std::string> lines = host.log_texts();
    const auto logged = [&](const char* line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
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
        peds.emplace_back(game, game.add_ped({kBystanderModel, standin::BodyOf::jason, kHigh}),
                          false);
    // Calls from a storm thread are counted, not noted one by one.
    standin::mark_setter_thread(standin::SetterThread::storm);

    standin::Host host;
    host.set_data_folder(data.data_folder());
    SetterStart start(game);
    start_plugin(host, game);
    if (!start.patched())
        fail("the setter's first bytes are the game's: no hook");
    start.take_patch();

    std::vector<double> figures[kScenarioCount][kControlCount][2];
    const std::uint64_t calls_before = game.storm_calls();
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t s = 0; s < kScenarioCount; ++s)
            for (std::size_t c = 0; c < kControlCount; ++c) {
                const Figures ns = run_round(kScenarios[s], kControls[c], peds, host, start);
                for (const Kind kind : {unhooked, hooked})
                    figures[s][c][kind].push_back(ns[kind]);
            }
    std::uint64_t timed_calls = 0;
    for (const Scenario& scenario : kScenarios)
        timed_calls += 2 * std::uint64_t{kCallsPerRound} * scenario.game_threads;
    if (game.storm_calls() - calls_before < timed_calls * kControlCount * kRounds)
        fail("calls did not reach the setter's code");
    host.shutdown();
    host.unload();

    std::printf("Body setter at game+4F95310, Lucia played at High 1: ns per call on each game "
                "thread, %d calls of each kind per thread and round, median [min, max] of %d "
                "rounds; batch by batch the setter starts with the hook's jump or with the game's "
                "own bytes; hooked/unhooked is of the medians\n",
                kCallsPerRound, kRounds);
    for (std::size_t s = 0; s < kScenarioCount; ++s) {
        const Scenario& scenario = kScenarios[s];
        std::printf("\n%s", scenario.what);
        if (scenario.goal > 0)
            std::printf(" (goal: hooked/unhooked at most %.1f, but for the writes reported)",
                        scenario.goal);
        std::printf("\n  %-46s %-24s %-24s %s\n", "control", "unhooked", "hooked",
                    "hooked/unhooked");
        for (std::size_t c = 0; c < kControlCount; ++c) {
            const ampleform::bench::Rounds without =
                ampleform::bench::rounds_of(figures[s][c][unhooked]);
            const ampleform::bench::Rounds with =
                ampleform::bench::rounds_of(figures[s][c][hooked]);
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
