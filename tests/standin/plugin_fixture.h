// Ampleform.asi loaded into the stand-in host with a data folder of its own,
// as the game would have it.
#pragma once

#include "host.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ampleform::testing {

inline constexpr const char* kMain = "Ampleform";
inline constexpr const char* kTools = "Ampleform Tools";
inline constexpr double kFrame = 0.25; // exact in binary, so clock sums are exact

class PluginTest : public ::testing::Test {
  protected:
    PluginTest() { host.set_data_folder(data.data_folder()); }

    void load() { ASSERT_TRUE(host.load(standin::beside_executable(L"Ampleform.asi"))); }

    void start() {
        load();
        ASSERT_EQ(host.init(), 0);
    }

    // Shutdown and unload, as the host does when the game closes the plug-in.
    void stop() {
        host.shutdown();
        host.unload();
    }

    std::string text(const char* page, const char* label, unsigned capacity = 256) {
        const auto drawn = host.draw_text(page, label, capacity);
        EXPECT_TRUE(drawn.has_value()) << label;
        return drawn ? drawn->text : std::string();
    }

    bool logged(const LineMatch& match) const { return has_line(host.log_texts(), match); }
    long count_logged(const LineMatch& match) const { return count_lines(host.log_texts(), match); }
    std::optional<std::string> first_logged(const LineMatch& match) const {
        return first_line(host.log_texts(), match);
    }
    // Where the log stands now, and the lines that match logged since then.
    std::size_t log_mark() const { return host.log_texts().size(); }
    std::vector<std::string> logged_since(std::size_t mark, const LineMatch& match) const {
        const std::vector<std::string> lines = host.log_texts();
        return lines_matching(std::span(lines).subspan(std::min(mark, lines.size())), match);
    }

    TempFolder data;
    standin::Host host;
};

} // namespace ampleform::testing
