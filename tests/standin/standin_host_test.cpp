// The stand-in's own check: the host serves a plug-in DLL as Kindler would, the
// bridge hands natives to the connected game, and the game image carries the
// header fields of its build.
#include "game_image.h"
#include "host.h"
#include "taproot_game.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace standin {
namespace {

using ampleform::HostApi;

// Fixture for the tests that need a running plug-in: gtest builds a new one for each test, so
// rows, pages and log lines don't carry over from one test to the next. Tests that need a host
// before its load, or one whose init is refused, make their own Host instead.
class StandinHost : public ::testing::Test {
  protected:
    // The data folder has to be set before init, because the plug-in asks for it while starting
    // and logs it in its init line. The asserts are fatal, so a failed load or start skips the
    // test body.
    void SetUp() override {
        ASSERT_TRUE(host.load(beside_executable(L"fake_plugin.dll")));
        host.set_data_folder("D:\\game\\data\\");
        ASSERT_EQ(host.init(), 0);
    }

    // Matches a whole line, not a part of one: "int 9" would not find "int 9 ctx 3".
    bool logged(const std::string& text) const {
        return std::ranges::count(host.log_texts(), text) > 0;
    }

    Host host;
};

TEST(StandinHostTable, FillsEverySlotThePluginCallsAndLeavesTheRestNull) {
    // The expected set of filled slots, by offset. A slot the host starts to fill has to be added
    // here, or the walk below reports it.
    const std::vector<std::size_t> filled = {offsetof(HostApi, add_frame_callback),
                                             offsetof(HostApi, create_page),
                                             offsetof(HostApi, add_button),
                                             offsetof(HostApi, add_toggle),
                                             offsetof(HostApi, add_int_slider),
                                             offsetof(HostApi, add_float_slider),
                                             offsetof(HostApi, add_choice),
                                             offsetof(HostApi, add_page_link),
                                             offsetof(HostApi, add_text_row),
                                             offsetof(HostApi, set_int_value),
                                             offsetof(HostApi, set_float_value),
                                             offsetof(HostApi, show_notice),
                                             offsetof(HostApi, log),
                                             offsetof(HostApi, add_event_callback),
                                             offsetof(HostApi, clear_page),
                                             offsetof(HostApi, set_row_enabled),
                                             offsetof(HostApi, get_data_folder),
                                             offsetof(HostApi, get_menu_state),
                                             offsetof(HostApi, add_heading),
                                             offsetof(HostApi, mark_row)};
    Host host;
    const auto* bytes = reinterpret_cast<const std::byte*>(&host.table());
    EXPECT_EQ(host.table().size, 320u);
    EXPECT_EQ(host.table().ctx, &host);
    // Walks the table as raw memory in pointer-sized steps, so slots missing from the list are
    // checked to be null as well. The walk starts at the first callback slot; size and ctx are
    // checked by name above.
    for (std::size_t offset = offsetof(HostApi, add_frame_callback); offset < sizeof(HostApi);
         offset += sizeof(void*)) {
        void* slot = nullptr;
        std::memcpy(&slot, bytes + offset, sizeof slot);
        const bool listed = std::ranges::count(filled, offset) > 0;
        EXPECT_EQ(slot != nullptr, listed) << "slot at 0x" << std::hex << offset;
    }
    // One byte short of the full 320: the host reports whatever size it is told to.
    host.set_table_size(319);
    EXPECT_EQ(host.table().size, 319u);
}

TEST(StandinHostLoad, AFileThatIsNoPluginDoesNotLoad) {
    Host host;
    EXPECT_FALSE(host.load(beside_executable(L"no_such_plugin.dll")));
    EXPECT_FALSE(host.load(beside_executable(L"Taproot.dll")));
    EXPECT_FALSE(host.loaded());
    // With nothing loaded init gives -1, which keeps this case apart from the 1 that a refused
    // data folder gives in the next test.
    EXPECT_EQ(host.init(), -1);
}

// Both inits run on the same loaded copy, so the second also shows that a refused start can be
// followed by another try. The failure flag is cleared first, which leaves the length of the path
// as the cause of the second refusal: 512 characters need 513 bytes with the NUL, against a
// capacity of 512. A refused start leaves no pages behind.
TEST(StandinHostLoad, DataFolderThatFailsOrDoesNotFitIsRefused) {
    Host host;
    ASSERT_TRUE(host.load(beside_executable(L"fake_plugin.dll")));
    host.set_data_folder_fails(true);
    EXPECT_EQ(host.init(), 1);
    EXPECT_EQ(host.data_folder_capacity(), 512u);
    host.set_data_folder_fails(false);
    host.set_data_folder(std::string(512, 'd')); // no room for its NUL
    EXPECT_EQ(host.init(), 1);
    EXPECT_TRUE(host.pages().empty());
}

TEST_F(StandinHost, InfoFillsTheHostsRecord) {
    ampleform::PluginInfo record{};
    EXPECT_EQ(host.info(&record), 0);
    EXPECT_STREQ(record.id, "fake");
}

TEST_F(StandinHost, PagesAndRowsKeepWhatThePluginGave) {
    ASSERT_EQ(host.pages().size(), 2u);
    EXPECT_EQ(host.pages()[0].title, "Fake");
    EXPECT_EQ(host.pages()[1].title, "Fake Target");
    EXPECT_TRUE(logged("init 1 data D:\\game\\data\\"));

    std::vector<std::string> labels;
    // The comparison is of whole vectors, so it fixes the order of the rows as well as their
    // labels: a row added to the fake plug-in's first page has to be added here at the same place.
    for (const Row& row : host.rows_of("Fake")) {
        labels.push_back(row.label);
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Heading", "Button", "Toggle", "Int", "Float", "Choice",
                                        "Link", "Text", "Change Rows", "Log From Threads"}));

    EXPECT_EQ(host.find_row("Fake", "Heading")->kind, RowKind::heading);
    const Row button = *host.find_row("Fake", "Button");
    EXPECT_EQ(button.kind, RowKind::button);
    EXPECT_EQ(button.tip, "presses");
    EXPECT_EQ(button.page, host.find_page("Fake")->id);

    const Row toggle = *host.find_row("Fake", "Toggle");
    EXPECT_EQ(toggle.kind, RowKind::toggle);
    EXPECT_EQ(toggle.initial, 1);
    EXPECT_EQ(toggle.mark, 1);
    ASSERT_EQ(host.mark_calls().size(), 1u);
    EXPECT_EQ(host.mark_calls()[0].row, toggle.id);
    // The mark is optional, so a row that was never marked differs from one marked with 0.
    EXPECT_FALSE(button.mark.has_value());

    const Row int_slider = *host.find_row("Fake", "Int");
    EXPECT_EQ(int_slider.kind, RowKind::int_slider);
    EXPECT_EQ(int_slider.value, 5);
    EXPECT_EQ(int_slider.min, 0);
    EXPECT_EQ(int_slider.max, 10);
    EXPECT_EQ(int_slider.step, 1);
    EXPECT_EQ(int_slider.format, "%d cm");

    const Row float_slider = *host.find_row("Fake", "Float");
    EXPECT_EQ(float_slider.kind, RowKind::float_slider);
    // Exact comparison works here because 0.5, -1, 2 and 0.25 all have exact binary forms; a value
    // such as 0.1 would need the f suffix on both sides to match.
    EXPECT_EQ(float_slider.value_float, 0.5f);
    EXPECT_EQ(float_slider.min_float, -1.0f);
    EXPECT_EQ(float_slider.max_float, 2.0f);
    EXPECT_EQ(float_slider.step_float, 0.25f);
    EXPECT_EQ(float_slider.format, "%.2f");

    const Row choice = *host.find_row("Fake", "Choice");
    EXPECT_EQ(choice.items, (std::vector<std::string>{"Small", "Medium", "Large"}));
    EXPECT_EQ(choice.initial, 1);
    EXPECT_TRUE(Host::items_unchanged(choice));

    EXPECT_EQ(host.find_row("Fake", "Link")->target, host.find_page("Fake Target")->id);
    EXPECT_EQ(host.find_row("Fake", "Text")->kind, RowKind::text_row);
    // "Gone" is a row of the other page, so this pair shows that a lookup stays within the page it
    // names.
    EXPECT_FALSE(host.find_row("Fake", "Gone").has_value());
    EXPECT_TRUE(host.find_row("Fake Target", "Gone").has_value());
}

// One thing a user can do to a row or to the game: act does it and says whether the host carried
// it out, and line is the log line the plug-in's callback must leave as the newest.
struct UserAction {
    const char* name;
    std::function<bool(Host&)> act;
    const char* line;
};

TEST_F(StandinHost, EachRowCallsBackWithItsArgumentsAndContext) {
    // Each callback was registered with its own context number, so a callback handed another row's
    // context shows up as a wrong number in the line. The int slider is moved to -7, below its
    // minimum of 0, and the value must arrive as it is: the host does not clamp. Picking index 0
    // is tested with has_value, since 0 is a valid index.
    const UserAction actions[] = {
        {"press", [](Host& h) { return h.press("Fake", "Button"); }, "button ctx 1"},
        {"flip", [](Host& h) { return h.flip("Fake", "Toggle", false); }, "toggle 0 ctx 2"},
        {"int slider", [](Host& h) { return h.move_int_slider("Fake", "Int", -7); },
         "int -7 ctx 3"},
        {"float slider", [](Host& h) { return h.move_float_slider("Fake", "Float", 1.25f); },
         "float 1.25 ctx 4"},
        {"choice", [](Host& h) { return h.pick("Fake", "Choice", 0).has_value(); },
         "choice 0 ctx 5"},
        {"event", [](Host& h) { return h.fire_event(5) == 1; }, "event ctx 8"},
    };
    for (const UserAction& action : actions) {
        EXPECT_TRUE(action.act(host)) << action.name;
        // Looking at the newest line right after the action requires the callback to run before
        // the action returns.
        EXPECT_EQ(host.log_texts().back(), action.line) << action.name;
    }
    EXPECT_EQ(host.find_row("Fake", "Toggle")->value, 0);
    EXPECT_EQ(host.find_row("Fake", "Int")->value, -7);
    EXPECT_EQ(host.find_row("Fake", "Float")->value_float, 1.25f);
    // The plug-in listens for event 5, as the table above shows; event 4 reaches no callback and
    // counts 0.
    EXPECT_EQ(host.fire_event(4), 0);
}

TEST_F(StandinHost, AChoiceShowsTheIndexThePluginKept) {
    // The choice has three items, so 7 is past the last index, 2. The callback still gets the 7,
    // as its log line shows, and the row then shows the 2 that pick returns.
    EXPECT_EQ(host.pick("Fake", "Choice", 7), 2);
    EXPECT_TRUE(logged("choice 7 ctx 5"));
    EXPECT_EQ(host.find_row("Fake", "Choice")->value, 2);
}

TEST_F(StandinHost, RowsThatAreMissingOfAnotherKindOrDisabledCannotBeUsed) {
    // The count is compared at the end, so a refused action that still reached a callback would
    // show as an extra line. This holds because the "Change Rows" button logs nothing itself; a
    // log line added to its callback would break the last check.
    const auto lines = host.log().size();
    EXPECT_FALSE(host.press("Fake", "No Such Row"));
    EXPECT_FALSE(host.press("No Such Page", "Button"));
    EXPECT_FALSE(host.press("Fake", "Toggle"));
    EXPECT_FALSE(host.draw_text("Fake", "Button", 16).has_value());
    ASSERT_TRUE(host.press("Fake", "Change Rows"));
    EXPECT_FALSE(host.find_row("Fake", "Toggle")->enabled);
    EXPECT_FALSE(host.flip("Fake", "Toggle", false));
    EXPECT_EQ(host.log().size(), lines);
}

TEST_F(StandinHost, TextRowsAreDrawnWithinTheCapacityGiven) {
    struct Case {
        std::uint32_t capacity;
        const char* text;
        bool terminated;
    };
    // The text has 10 characters, so 11 is the smallest capacity that holds it whole with its NUL.
    // 5 leaves room for 4 characters and the NUL, and 1 for the NUL alone. At 0 nothing may be
    // written, not even a NUL, so the text counts as unterminated.
    const Case cases[] = {{64, "text ctx 6", true},
                          {11, "text ctx 6", true},
                          {5, "text", true},
                          {1, "", true},
                          {0, "", false}};
    for (const Case& drawn_case : cases) {
        const auto drawn = host.draw_text("Fake", "Text", drawn_case.capacity);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_EQ(drawn->text, drawn_case.text) << drawn_case.capacity;
        EXPECT_EQ(drawn->terminated, drawn_case.terminated) << drawn_case.capacity;
        EXPECT_FALSE(drawn->overrun) << drawn_case.capacity;
    }
}

TEST_F(StandinHost, FramesPassTheirSecondsAndSeeTheMenuState) {
    host.run_frames(2, 0.125);
    host.set_menu_state(1);
    host.run_frames(1, 0.5);
    // Kept in a variable so that both iterators below belong to the same vector. Only its last
    // three lines are compared, since the start of the plug-in has logged before them.
    const auto log = host.log_texts();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector(log.end() - 3, log.end()),
              (std::vector<std::string>{"frame 0.125 menu 0 ctx 7", "frame 0.125 menu 0 ctx 7",
                                        "frame 0.5 menu 1 ctx 7"}));
}

TEST_F(StandinHost, ThePluginsChangesReachTheRows) {
    // One press of "Change Rows" sets both sliders, disables the toggle, shows a notice and clears
    // the second page. Clearing takes a page's rows but not the page, which can still be found
    // afterwards.
    const ampleform::RowId toggle = host.find_row("Fake", "Toggle")->id;
    ASSERT_TRUE(host.press("Fake", "Change Rows"));
    EXPECT_EQ(host.find_row("Fake", "Int")->value, 9);
    EXPECT_EQ(host.find_row("Fake", "Float")->value_float, 1.5f);
    ASSERT_EQ(host.enable_calls().size(), 1u);
    EXPECT_EQ(host.enable_calls()[0].row, toggle);
    EXPECT_EQ(host.enable_calls()[0].value, 0);
    EXPECT_EQ(host.notices(), std::vector<std::string>{"rows changed"});
    EXPECT_EQ(host.cleared_pages(), std::vector{host.find_page("Fake Target")->id});
    EXPECT_TRUE(host.rows_of("Fake Target").empty());
    EXPECT_FALSE(logged("int 9 ctx 3"));

    // By default a value set by the plug-in changes the row without calling the row's callback,
    // hence no "int 9" line so far. With the echo on, the same press brings the callbacks back in
    // while the plug-in is still setting values.
    host.set_echo_value_sets(true);
    ASSERT_TRUE(host.press("Fake", "Change Rows"));
    EXPECT_TRUE(logged("int 9 ctx 3"));
    EXPECT_TRUE(logged("float 1.5 ctx 4"));
}

TEST_F(StandinHost, TheLogTakesLinesFromManyThreadsAtOnce) {
    ASSERT_TRUE(host.press("Fake", "Log From Threads"));
    // The exact count catches lost lines as well as doubled ones. It is taken as soon as press
    // returns, so the button's callback must have waited for its threads.
    EXPECT_EQ(std::ranges::count(host.log_texts(), "from a thread"), 800);
}

// A host that shut the plug-in down calls none of its callbacks again; a
// start of the same copy builds its pages anew in place of the old ones.
TEST_F(StandinHost, ShutdownForgetsTheCallbacksAndAStartAgainThePages) {
    host.shutdown();
    EXPECT_EQ(host.frame_callback_count(), 0u);
    EXPECT_EQ(host.pages().size(), 2u) << "still there to draw";
    // Counted after the shutdown, which logs a line of its own.
    const auto lines = host.log().size();
    host.run_frames(1, 0.1);
    EXPECT_EQ(host.fire_event(5), 0);
    EXPECT_EQ(host.log().size(), lines);

    ASSERT_EQ(host.init(), 0);
    // Two pages and not four: the new start replaced the old pages.
    EXPECT_EQ(host.pages().size(), 2u);
    EXPECT_EQ(host.frame_callback_count(), 1u);
    const auto started = host.log().size();
    // One frame callback is registered again by now, yet late frames must leave the log as it is:
    // they do not run the callback of the new start.
    host.run_late_frames(1, 0.1);
    EXPECT_EQ(host.log().size(), started) << "the old callbacks are gone with the new start";
    EXPECT_EQ(host.fire_event(5), 1);
}

TEST_F(StandinHost, UnloadForgetsTheCopyAndALoadStartsAFreshOne) {
    host.shutdown();
    host.unload();
    // Asks the system and not the host: a reference to the DLL left open anywhere in the process
    // would keep it mapped, and the load below would then get the old copy with its old state.
    EXPECT_EQ(GetModuleHandleW(L"fake_plugin.dll"), nullptr);
    EXPECT_TRUE(host.pages().empty());
    EXPECT_EQ(host.frame_callback_count(), 0u);
    EXPECT_TRUE(host.mark_calls().empty());
    // The log outlives the unload, unlike the pages and mark calls. That is why the init line is
    // expected twice further down, once from SetUp and once from the fresh copy.
    EXPECT_TRUE(logged("shutdown"));
    const auto lines = host.log().size();
    host.run_frames(1, 0.1);
    EXPECT_EQ(host.fire_event(5), 0);
    EXPECT_EQ(host.log().size(), lines);

    ASSERT_TRUE(host.load(beside_executable(L"fake_plugin.dll")));
    ASSERT_EQ(host.init(), 0);
    // A copy that was really unloaded counts its inits from 1 again.
    EXPECT_EQ(std::ranges::count(host.log_texts(), "init 1 data D:\\game\\data\\"), 2);
    EXPECT_EQ(host.pages().size(), 2u);
    EXPECT_EQ(host.frame_callback_count(), 1u);
    EXPECT_TRUE(host.press("Fake", "Button"));
}

// What answer_native saw last; the test hands it over as the game's context pointer.
struct NativeCall {
    std::uint64_t hash = 0;
    std::vector<std::uint64_t> args;
};

// Answers one native with its first argument and the argument count.
void answer_native(void* ctx, std::uint64_t hash, const std::uint64_t* args, int count,
                   std::uint64_t result[4]) {
    static_cast<NativeCall*>(ctx)->hash = hash;
    // Replaces the arguments of the call before, so a call without arguments leaves the list
    // empty.
    static_cast<NativeCall*>(ctx)->args.assign(args, args + count);
    // For other hashes the result is left untouched, so what the caller then reads is what the
    // bridge put there beforehand.
    if (hash == 0x6471F11FF69D8A77) {
        result[0] = count > 0 ? args[0] : 0;
        result[1] = static_cast<std::uint64_t>(count);
    }
}

TEST(StandinBridge, DispatchesANativeWithItsArgumentsToTheConnectedGame) {
    NativeCall seen;
    int base_marker = 0;
    const TaprootGame game{&base_marker, answer_native, &seen};
    taproot_standin_connect(&game);
    EXPECT_EQ(getGameBase(), &base_marker);

    nativeInit(0x6471F11FF69D8A77);
    // The high half is set so that an argument cut to 32 bits on its way would arrive as 1 and
    // fail the comparison.
    nativePush64(0xFFFFFFFF00000001);
    nativePush64(2);
    const std::uint64_t* result = nativeCall();
    EXPECT_EQ(seen.hash, 0x6471F11FF69D8A77u);
    EXPECT_EQ(seen.args, (std::vector<std::uint64_t>{0xFFFFFFFF00000001, 2}));
    EXPECT_EQ(result[0], 0xFFFFFFFF00000001u);
    EXPECT_EQ(result[1], 2u);

    // A second call without pushes must not inherit anything: the two earlier arguments are gone,
    // and all four result words are zero although the call before filled two of them.
    nativeInit(0x1234);
    result = nativeCall();
    EXPECT_EQ(seen.hash, 0x1234u);
    EXPECT_TRUE(seen.args.empty());
    EXPECT_EQ(std::vector(result, result + 4), std::vector<std::uint64_t>(4, 0));

    // Connecting null disconnects the game, which also keeps its pointers to this test's locals
    // from staying in use afterwards. A native call still returns a result that can be read: the
    // game would have answered 5 here, and the 0 shows that it was not asked.
    taproot_standin_connect(nullptr);
    EXPECT_EQ(getGameBase(), nullptr);
    nativeInit(0x6471F11FF69D8A77);
    nativePush64(5);
    result = nativeCall();
    EXPECT_EQ(result[0], 0u);
}

std::uint32_t u32_at(const GameImage& image, std::uint64_t offset) {
    std::uint32_t value = 0;
    // Copied bytewise because the offset may be odd, as with the header at 63 or 4097.
    std::memcpy(&value, image.at(offset), sizeof value);
    return value;
}

TEST(StandinGameImage, HeaderFieldsAreWhereTheOffsetPointsEvenOutOfRange) {
    // The offsets cover a usual header, one right behind the 64-byte DOS header, one that overlaps
    // the last byte of the offset field (63 is 0x3F, and the field takes 0x3C to 0x3F), one at the
    // start of the second page and one that is not aligned.
    for (const std::uint32_t pe : {0x80u, 64u, 63u, 4096u, 4097u}) {
        const GameImage image(ImageHeader{.pe_offset = pe});
        EXPECT_EQ(u32_at(image, kPeOffsetField), pe);
        if (pe >= 0x40) { // a lower offset puts the signature over e_lfanew
            EXPECT_EQ(std::memcmp(image.at(pe), "PE\0\0", 4), 0) << pe;
        }
        EXPECT_EQ(u32_at(image, pe + kTimeDateStampField), kBuildTimeDateStamp) << pe;
        EXPECT_EQ(u32_at(image, pe + kSizeOfImageField), kImageSize) << pe;
    }
}

TEST(StandinGameImage, AnotherBuildHasItsOwnStampAndSize) {
    const GameImage image(ImageHeader{.time_date_stamp = 0x12345678, .size_of_image = 0x1000});
    // The image above leaves pe_offset at its default, so the same default says where its fields
    // are.
    const std::uint32_t pe = ImageHeader{}.pe_offset;
    EXPECT_EQ(u32_at(image, pe + kTimeDateStampField), 0x12345678u);
    EXPECT_EQ(u32_at(image, pe + kSizeOfImageField), 0x1000u);
}

// With the header placed near the 4 GB mark there is nowhere to put its fields, so building the
// image must skip them and still store the offset itself.
TEST(StandinGameImage, AHeaderOffsetPastTheImageLeavesOnlyTheOffset) {
    const GameImage image(ImageHeader{.pe_offset = 0xFFFFFFF0});
    EXPECT_EQ(u32_at(image, kPeOffsetField), 0xFFFFFFF0u);
}

MEMORY_BASIC_INFORMATION region_at(const void* address) {
    // Zeroed first, so that a failed query leaves a State of 0, which equals none of the MEM_
    // values the tests compare with.
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(address, &region, sizeof region);
    return region;
}

TEST(StandinGameImage, ReservesTheWholeImageAndReleasesIt) {
    void* base = nullptr;
    {
        const GameImage image;
        base = image.base();
        // The last byte reporting the image's base as its allocation base shows that one
        // reservation spans the whole image. That page is reserved but not committed, while the
        // first page, with the header, is committed read-only.
        const auto last = region_at(image.at(kImageSize - 1));
        EXPECT_EQ(last.AllocationBase, base);
        EXPECT_EQ(last.State, static_cast<DWORD>(MEM_RESERVE));
        EXPECT_EQ(region_at(image.at(0)).Protect, static_cast<DWORD>(PAGE_READONLY));
    }
    EXPECT_EQ(region_at(base).State, static_cast<DWORD>(MEM_FREE));
}

TEST(StandinGameImage, WritesCommitNewPagesAndKeepCodePagesExecutable) {
    GameImage image;
    const std::uint8_t code[] = {0x48, 0x83, 0xEC, 0x28, 0xC3};
    image.commit(0x4D9F000, 0x1000, PAGE_EXECUTE_READ);
    // Two of the five bytes land at the end of page 0x4D9F000 and three at the start of 0x4DA0000.
    // The first page must have its execute protection back after the write, the second gets
    // committed as read-write, and the page after it, which the write does not touch, stays
    // reserved.
    image.write(0x4D9FFFE, code); // runs into the next, uncommitted page
    EXPECT_EQ(std::memcmp(image.at(0x4D9FFFE), code, sizeof code), 0);
    EXPECT_EQ(region_at(image.at(0x4D9F000)).Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(region_at(image.at(0x4DA0000)).Protect, static_cast<DWORD>(PAGE_READWRITE));
    EXPECT_EQ(region_at(image.at(0x4DA1000)).State, static_cast<DWORD>(MEM_RESERVE));
}

} // namespace
} // namespace standin
