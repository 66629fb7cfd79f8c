/*
 * Joins a data folder with a relative path written with backslashes. The folder comes through
 * unchanged, and the relative part takes on the separator that the folder ends with.
 */
#include "shapes/data_path.h"

#include <gtest/gtest.h>

namespace ampleform {
namespace {

TEST(DataPath, JoinsWithTheDataFoldersOwnSeparator) {
    const char* const cases[][3] = {
        {"C:\\Game\\Kindler\\", "presets\\jason_14.ini",
         "C:\\Game\\Kindler\\presets\\jason_14.ini"},
        {"/home/me/data/", "presets\\jason_14.ini", "/home/me/data/presets/jason_14.ini"},
        {"/home/me/data/", "jason_fat_max.ini", "/home/me/data/jason_fat_max.ini"},
        {"Z:/data/", "defaults\\lucia_apple.ini", "Z:/data/defaults/lucia_apple.ini"},
        {"C:\\odd/mix\\", "defaults\\a.ini", "C:\\odd/mix\\defaults\\a.ini"},
        {"", "defaults\\a.ini", "defaults\\a.ini"}};
    for (const auto& [folder, relative, path] : cases)
        EXPECT_EQ(data_path(folder, relative), path) << folder;
}

TEST(DataPath, LeavesBackslashesInTheFolderAlone) {
    EXPECT_EQ(data_path("/odd\\name/", "presets\\x.ini"), "/odd\\name/presets/x.ini");
}

} // namespace
} // namespace ampleform
