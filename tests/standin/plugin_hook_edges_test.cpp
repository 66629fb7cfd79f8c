// A game thread stopped on the edge of a hook while the plug-in shuts down or
// is unloaded: on the first instruction its call reaches (the hook's gate,
// before anything counts it), or on the first or the last instruction it runs
// in the library. Let go, it never runs code that is gone: a thread the
// teardown doesn't wait for never enters the library, and one inside it is
// waited for.
#include "held_thread.h"
#include "import_table.h"
#include "instruction_trace.h"
#include "level_report.h"
#include "plugin_game_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <windows.h>

namespace ampleform::testing {
namespace {

enum class Hook { setter, level_report, save_watch };
enum class Edge { gate, first_in_library, last_in_library };
enum class Stop { shutdown, unload };

struct EdgeCase {
    const char* name;
    Hook hook;
    Edge edge;
    Stop stop;
};

// Long enough for an unload that doesn't wait to be over; well inside the
// teardown's wait for a thread in a hook.
constexpr DWORD kHeldThroughTheTeardownMs = 300;
constexpr DWORD kCallReturnsMs = 10000;
constexpr std::size_t kJumpTargetAt = 6; // FF 25 00 00 00 00, then the target

// A thread that runs code that is gone faults, and the program must say so:
// left to the system, Wine's debugger would end it with exit code 0.
LONG WINAPI end_program_on_fault(EXCEPTION_POINTERS* fault) {
    std::fprintf(stderr, "fault %08lX at %p on a thread of the test\n",
                 fault->ExceptionRecord->ExceptionCode, fault->ExceptionRecord->ExceptionAddress);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

class HookEdgeTest : public GameTest, public ::testing::WithParamInterface<EdgeCase> {
  protected:
    void SetUp() override {
        SetUnhandledExceptionFilter(&end_program_on_fault);
        GameTest::SetUp();
        report = std::make_unique<standin::LevelReport>(game.image());
        play_lucia(kHigh, 6);
        start();
        frames(3);
        ASSERT_TRUE(logged("body values go in as the game writes them (setter hooked)"));
        ASSERT_TRUE(logged("fat level report hooked (game+447CC90)"));
        block = game.ped(lucia).chain.block;
        file = (data.path() / "edge.txt").wstring();
    }

    // The hooked routine called as the game calls it; true when it did its work.
    std::function<bool()> call_of(Hook hook) {
        switch (hook) {
        case Hook::setter:
            return [this] {
                const auto setter =
                    reinterpret_cast<standin::BodySetter>(game.address(standin::kBodySetterOffset));
                return setter(block, kBellyFat, 0.5f, 0) == 1;
            };
        case Hook::level_report:
            return [this] {
                return report->set_stat(standin::kStatOwners[standin::kLucia], standin::kFatLevelStat, kHigh,
                                        0) == standin::LevelReport::kStored;
            };
        case Hook::save_watch:
            return [this] {
                // Through the executable's import, as the game opens its files.
                const HANDLE opened = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                return opened != INVALID_HANDLE_VALUE && CloseHandle(opened);
            };
        }
        return {};
    }

    // Where the hook sends the routine's callers: its gate.
    std::uintptr_t gate_of(Hook hook) const {
        std::uintptr_t site = 0;
        switch (hook) {
        case Hook::setter:
            site = game.address(standin::kBodySetterOffset);
            break;
        case Hook::level_report:
            site = game.address(standin::kLevelReportThunkOffset);
            break;
        case Hook::save_watch:
            return *standin::imports_of(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW")
                        .at(0);
        }
        std::uintptr_t target = 0;
        std::memcpy(&target, reinterpret_cast<const void*>(site + kJumpTargetAt), sizeof target);
        return target;
    }

    static std::pair<std::uintptr_t, std::uintptr_t> library_code() {
        const HMODULE module = GetModuleHandleW(L"Ampleform.asi");
        const auto base = reinterpret_cast<std::uintptr_t>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
        return {base, base + nt->OptionalHeader.SizeOfImage};
    }

    std::unique_ptr<standin::LevelReport> report;
    std::byte* block = nullptr;
    std::wstring file;
};

TEST_P(HookEdgeTest, ALetGoThreadNeverRunsCodeThatIsGone) {
    const EdgeCase& edge = GetParam();
    const std::function<bool()> call = call_of(edge.hook);
    std::uintptr_t at = gate_of(edge.hook);
    if (edge.edge != Edge::gate) {
        const auto [begin, end] = library_code();
        ASSERT_TRUE(at < begin || at >= end) << "the gate lies outside the library";
        const TracedInstructions traced = trace_instructions(begin, end, [&] { call(); });
        ASSERT_NE(traced.first, 0u) << "the call runs code of the library";
        at = edge.edge == Edge::first_in_library ? traced.first : traced.last;
    }

    std::atomic<bool> worked{false};
    HeldThread held([&] { worked = call(); }, at);
    ASSERT_TRUE(held.held());
    // A thread the teardown must wait for is let go while it waits; one on
    // the gate only once the library's code may be gone.
    const bool waited_for = edge.edge != Edge::gate;
    std::thread letting_go;
    std::atomic<bool> letting_go_runs{false};
    if (waited_for) {
        letting_go = std::thread([&] {
            letting_go_runs = true;
            Sleep(kHeldThroughTheTeardownMs);
            held.release();
        });
        // A thread still starting when the unload begins waits for the
        // loader until the unload is over.
        while (!letting_go_runs.load())
            Sleep(1);
    }
    if (edge.stop == Stop::shutdown)
        host.shutdown();
    host.unload();
    if (letting_go.joinable())
        letting_go.join();
    EXPECT_EQ(GetModuleHandleW(L"Ampleform.asi"), nullptr) << "unloaded, not pinned";
    held.release();
    ASSERT_TRUE(held.finish(kCallReturnsMs));
    EXPECT_TRUE(worked.load()) << "the game's routine did its work";
    const auto lines = host.log_texts();
    EXPECT_FALSE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.starts_with("unload: ");
    })) << "nothing kept this copy in memory";
}

std::string name_of(const ::testing::TestParamInfo<EdgeCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, HookEdgeTest,
    ::testing::Values(
        EdgeCase{"SetterGateAtShutdown", Hook::setter, Edge::gate, Stop::shutdown},
        EdgeCase{"SetterGateAtUnload", Hook::setter, Edge::gate, Stop::unload},
        EdgeCase{"SetterFirstAtShutdown", Hook::setter, Edge::first_in_library, Stop::shutdown},
        EdgeCase{"SetterFirstAtUnload", Hook::setter, Edge::first_in_library, Stop::unload},
        EdgeCase{"SetterLastAtShutdown", Hook::setter, Edge::last_in_library, Stop::shutdown},
        EdgeCase{"SetterLastAtUnload", Hook::setter, Edge::last_in_library, Stop::unload},
        EdgeCase{"LevelReportGateAtShutdown", Hook::level_report, Edge::gate, Stop::shutdown},
        EdgeCase{"LevelReportGateAtUnload", Hook::level_report, Edge::gate, Stop::unload},
        EdgeCase{"LevelReportFirstAtShutdown", Hook::level_report, Edge::first_in_library,
                 Stop::shutdown},
        EdgeCase{"LevelReportFirstAtUnload", Hook::level_report, Edge::first_in_library,
                 Stop::unload},
        EdgeCase{"LevelReportLastAtShutdown", Hook::level_report, Edge::last_in_library,
                 Stop::shutdown},
        EdgeCase{"LevelReportLastAtUnload", Hook::level_report, Edge::last_in_library,
                 Stop::unload},
        EdgeCase{"SaveWatchGateAtShutdown", Hook::save_watch, Edge::gate, Stop::shutdown},
        EdgeCase{"SaveWatchGateAtUnload", Hook::save_watch, Edge::gate, Stop::unload},
        EdgeCase{"SaveWatchFirstAtShutdown", Hook::save_watch, Edge::first_in_library,
                 Stop::shutdown},
        EdgeCase{"SaveWatchFirstAtUnload", Hook::save_watch, Edge::first_in_library, Stop::unload},
        EdgeCase{"SaveWatchLastAtShutdown", Hook::save_watch, Edge::last_in_library,
                 Stop::shutdown},
        EdgeCase{"SaveWatchLastAtUnload", Hook::save_watch, Edge::last_in_library, Stop::unload}),
    name_of);

} // namespace
} // namespace ampleform::testing
