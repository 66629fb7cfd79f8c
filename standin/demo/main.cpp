// ampleform_demo: Ampleform.asi in the stand-in game, as a player would meet
// it. The prepared data folders are copied into a fresh data folder, the
// plug-in is loaded and started, the Tools page is used for a while, the
// plug-in is shut down, and what it showed and wrote is printed.
#include "data_folder_copy.h"
#include "demo_game.h"
#include "report.h"
#include "scenario.h"
#include "taproot_game.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace standin::demo {
namespace {

constexpr const char* kTools = "Ampleform Tools";
constexpr const char* kStateFile = "state.ini";

std::string in_quotes(std::string_view text) {
    return std::string(1, '"').append(text).append(1, '"');
}

// The index of the item on a choice row; fails the step when it is not offered.
std::int32_t item_index(const Host& host, const char* page, const char* label,
                        const std::string& item) {
    const auto row = host.find_row(page, label);
    require(row.has_value(), in_quotes(page) + " has no " + in_quotes(label) + " row");
    const auto found = std::ranges::find(row->items, item);
    require(found != row->items.end(), in_quotes(label) + " offers no " + in_quotes(item));
    return static_cast<std::int32_t>(found - row->items.begin());
}

void press(Host& host, const char* page, const char* label) {
    require(host.press(page, label), in_quotes(page) + " has no " + in_quotes(label) + " button");
}

void flip(Host& host, const char* page, const char* label, bool on) {
    require(host.flip(page, label, on),
            in_quotes(page) + " has no " + in_quotes(label) + " toggle");
}

void pick(Host& host, const char* page, const char* label, const std::string& item) {
    require(host.pick(page, label, item_index(host, page, label, item)).has_value(),
            in_quotes(label) + " cannot be picked");
}

void print_header(const std::wstring& plugin, const DataFolderCopy& data,
                  const std::vector<std::filesystem::path>& sources) {
    std::cout << "Ampleform in the stand-in game\n"
              << "    plug-in      " << std::filesystem::path(plugin).string() << '\n'
              << "    game image   " << getGameBase() << ", as getGameBase gives it\n"
              << "    data folder  " << data.host_form() << '\n'
              << "    copied from ";
    for (const auto& source : sources) {
        std::cout << ' ' << source.string();
    }
    std::cout << "\n\n";
}

int play(const std::vector<std::filesystem::path>& sources) {
    const DataFolderCopy data(sources);
    const DemoGame game; // before the plug-in, which finds the game when it starts
    Host host;
    host.set_data_folder(data.host_form());
    const std::wstring plugin = beside_executable(L"Ampleform.asi");
    print_header(plugin, data, sources);

    Scenario scenario(host, game, data.path(), std::cout);
    ampleform::PluginInfo identity{};
    scenario.step("load Ampleform.asi and ask for its identity", [&] {
        require(host.load(plugin), "Ampleform.asi does not load as a Kindler plug-in");
        const int result = host.info(&identity);
        require(result == 0, "kindler_addon_info returned " + std::to_string(result));
    });
    scenario.step("start it", [&] {
        const int result = host.init();
        require(result == 0, "kindler_addon_init returned " + std::to_string(result));
    });
    scenario.step("play four frames", [&] { scenario.run_frames(4); });
    scenario.step("press \"Gain One Stage\" on the Tools page, then play four frames", [&] {
        press(host, kTools, "Gain One Stage");
        scenario.run_frames(4);
    });
    scenario.step("flip \"Preview\" on at \"High 2\", then play four frames", [&] {
        flip(host, kTools, "Preview", true);
        pick(host, kTools, "Preview Stage", "High 2");
        scenario.run_frames(4);
    });
    scenario.step("play twelve frames, longer than the 2 s between two state writes",
                  [&] { scenario.run_frames(12); });
    const std::vector<ShownPage> pages = scenario.now().pages; // the menu goes with the plug-in
    scenario.step("shut it down and unload it", [&] {
        host.shutdown();
        host.unload();
    });

    print_identity(identity, std::cout);
    print_entries("Log, in order", scenario.now().log, std::cout);
    print_entries("Notices", scenario.now().notices, std::cout);
    print_pages(pages, std::cout);
    print_text_file(kStateFile, scenario.now().files, std::cout);
    return 0;
}

} // namespace
} // namespace standin::demo

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: ampleform_demo DATA_FOLDER...\n"
                     "Copies the folders' contents, in order, into a fresh data folder and "
                     "plays a stretch of game with Ampleform.asi in the stand-in.\n";
        return 2;
    }
    try {
        return standin::demo::play({argv + 1, argv + argc});
    } catch (const std::exception& failure) {
        std::cout.flush();
        std::cerr << "ampleform_demo: " << failure.what() << '\n';
        return 1;
    }
}
