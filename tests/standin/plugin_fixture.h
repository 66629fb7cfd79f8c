// Ampleform.asi loaded into the stand-in host with a data folder of its own,
// as the game would have it.
#pragma once

#include "host.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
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

    bool logged(const std::string& line) const {
        const auto lines = host.log_texts();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    TempFolder data;
    standin::Host host;
};

} // namespace ampleform::testing
