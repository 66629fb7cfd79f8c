// What the plug-in has shown and written up to one moment of the demo, as the
// user and the game see it, and the changes between two such moments.
#pragma once

#include "game.h"
#include "host.h"
#include "shown_body.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace standin::demo {

struct ShownRow {
    std::string label;
    std::string shown; // a text row's text as drawn, a toggle's state, a choice's item...
};

struct ShownPage {
    std::string title;
    std::vector<ShownRow> rows;
};

struct Snapshot {
    std::vector<std::string> log;
    std::vector<std::string> notices;
    std::vector<ShownPage> pages;
    std::map<std::string, std::string> files; // path in the data folder, bytes
    BodyValues body;                          // the played ped's shown controls
    std::vector<std::string> setter_callers;  // who made each call into the body setter
    std::vector<std::string> natives_run;     // each native run, named
};

// Draws every text row of every page, as the host does when it shows the menu.
Snapshot take_snapshot(Host& host, const std::filesystem::path& data_folder, const Game& game,
                       PedId played);

// One line per change, each led by what changed: log, notice, page, row, file,
// body, setter or native (the last two once per caller or native, with how
// often it came).
std::vector<std::string> changes_between(const Snapshot& before, const Snapshot& after);

struct FileLine {
    std::string_view text;
    std::string_view end; // "CR LF", "LF", or "" for a last line without one
};

// The file's lines, each with its line end named.
std::vector<FileLine> file_lines(std::string_view bytes);

} // namespace standin::demo
