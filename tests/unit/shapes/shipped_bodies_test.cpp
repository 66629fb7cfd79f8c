/*
 * Reads the body files under the defaults folder of the source tree and holds them to the rules
 * the pages and the writer follow. The helpers list the files, build their paths and turn the
 * first part of a key into a character. One test then goes through the raw lines and compares each
 * with the range of its setting and with what load_body_file returns. Another loads each file,
 * writes it again and compares the bytes. The last looks at the list a player would choose from.
 */
#include "persist/settings_reader.h"
#include "shapes/base_body.h"
#include "shapes/data_path.h"
#include "shapes/ready_made_bodies.h"
#include "shapes/shape_file.h"
#include "stages/stage_names.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ampleform {
namespace {

// The data folder as the source tree holds it, ending in a separator.
const std::string kShippedData = AMPLEFORM_SHIPPED_DATA;

// Returns bare file names, since shipped_path puts the folder in front again. A missing folder
// makes directory_iterator throw, which fails the test that asked.
std::vector<std::string> shipped_files() {
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(data_path(kShippedData, "defaults")))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes failures come in the same order on every
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

std::string shipped_path(const std::string& file) {
    return data_path(kShippedData, "defaults\\" + file);
}

// A word that matches no character gives Character::none, which the caller has to check before
// using the result.
Character character_of_word(const std::string& word) {
    for (Character character : kCharacters)
        if (word == character_word(character))
            return character;
    return Character::none;
}

// What the page can show: an offered body slider in whole percent, or a
// setting within its page range and step.
void expect_page_value(Character character, const std::string& key, float value) {
    SCOPED_TRACE(std::string(character_name(character)) + " " + key);
    if (const RangeRow* range = range_of(key)) {
        EXPECT_GE(value, range->page_min);
        EXPECT_LE(value, range->page_max);
        // fmod counts steps from 0, not from page_min: with a step of 0.5, 2.5 leaves 0 and
        // passes, while 2.25 leaves 0.25 and fails.
        EXPECT_EQ(std::fmod(value, range->page_step), 0.0f);
        return;
    }
    // One named range supplies both begin and end, and keeps row valid until the last check.
    const auto rows = slider_rows();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const SliderRow& r) { return key == r.key; });
    // Stops before the end iterator is read below. ASSERT leaves only this helper, so the caller
    // goes on with the next line of the file.
    ASSERT_NE(row, rows.end()) << "not a setting key";
    EXPECT_TRUE(has_control(character, row->first)) << "not offered to the character";
    EXPECT_GE(value, lowest_body_value(character, *row));
    EXPECT_LE(value, kHighestBodyValue);
    EXPECT_EQ(value, std::round(value));
}

TEST(ShippedBodies, TheTwoDefaultBodiesLoad) {
    EXPECT_TRUE(load_body_file(shipped_path("jason_default.ini"), Character::jason).ok);
    EXPECT_TRUE(load_body_file(shipped_path("lucia_apple.ini"), Character::lucia).ok);
}

TEST(ShippedBodies, EveryValueIsOneThePagesCanSet) {
    const std::vector<std::string> files = shipped_files();
    // With no files the loop would check nothing and the test would still pass.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(file.ends_with(".ini"));
        bool opened = false;
        const SettingsMap lines = read_settings_file(shipped_path(file), &opened);
        ASSERT_TRUE(opened);
        for (const auto& [key, text] : lines) {
            if (key == "name")
                continue;
            // Only the first dot splits the key: the character's word stands before it, and a rest
            // such as stats.weight keeps its own dot.
            const std::size_t dot = key.find('.');
            ASSERT_NE(dot, std::string::npos) << key;
            const Character character = character_of_word(key.substr(0, dot));
            ASSERT_NE(character, Character::none) << key;
            const std::string setting = key.substr(dot + 1);
            const float value = parse_real(text);
            expect_page_value(character, setting, value);
            const LoadedBody loaded = load_body_file(shipped_path(file), character);
            ASSERT_TRUE(loaded.ok);
            // Exact equality: loading may neither clamp nor round a shipped value. A setting
            // dropped on loading makes at() throw, which fails the test too.
            EXPECT_EQ(loaded.shape.at(setting), value) << key << " kept as it stands";
        }
    }
}

TEST(ShippedBodies, AreWrittenAsThePlugInWritesThem) {
    for (const std::string& file : shipped_files()) {
        SCOPED_TRACE(file);
        std::string name;
        std::string expected;
        // The order of kCharacters is also the order in which a file with lines for both must hold
        // them.
        for (Character character : kCharacters) {
            const LoadedBody loaded = load_body_file(shipped_path(file), character, &name);
            if (loaded.ok)
                expected += write_body_file(character, loaded.shape);
        }
        ASSERT_FALSE(expected.empty()) << "lines for neither character";
        if (!name.empty())
            expected = "name=" + name + "\r\n" + expected;
        EXPECT_LE(name.size(), kLongestReadyMadeName);

        std::string bytes;
        const std::filesystem::path path = shipped_path(file);
        bytes.resize(std::filesystem::file_size(path));
        // Binary mode keeps each \r\n as two bytes; text mode on Windows would turn it into \n and
        // the comparison would fail.
        std::FILE* in = std::fopen(path.string().c_str(), "rb");
        ASSERT_NE(in, nullptr);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(ShippedBodies, OfferEachCharacterAChoiceWithTheDefaultsNamedAfterTheirFiles) {
    for (Character character : kCharacters) {
        const std::vector<ReadyMadeBody> bodies = list_ready_made_bodies(character, kShippedData);
        EXPECT_GE(bodies.size(), 3u) << character_name(character);
        const char* default_name = character == Character::jason ? "Default" : "Apple";
        EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [&](const ReadyMadeBody& b) {
            return b.name == default_name;
        })) << character_name(character);
    }
}

} // namespace
} // namespace ampleform
