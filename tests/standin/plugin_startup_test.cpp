// What the host sees of the plug-in's identity, start-up and shut-down.
#include "core/version.h"
#include "import_table.h"
#include "plugin_fixture.h"

#include <cstring>
#include <vector>
#include <windows.h>

namespace ampleform::testing {
namespace {

using StartupTest = PluginTest;

// The record is filled with 0xAB first, so a byte that info leaves alone can be told from one it
// sets to zero.
TEST_F(StartupTest, InfoRecordCarriesTheIdentityAndLeavesTheHostsBytes) {
    load();
    unsigned char record[sizeof(PluginInfo)];
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(host.info(reinterpret_cast<PluginInfo*>(record)), 0);

    // Bytes 0 to 3 and 12 to 15 lie before and between the two numbers and must come back as the
    // host filled them.
    for (int i : {0, 1, 2, 3, 12, 13, 14, 15})
        EXPECT_EQ(record[i], 0xAB) << "byte " << i;
    // Copied out with memcpy because the byte array promises no alignment for a 32-bit read.
    std::uint32_t field = 0;
    std::memcpy(&field, record + 4, 4);
    EXPECT_EQ(field, 1u);
    std::memcpy(&field, record + 8, 4);
    EXPECT_EQ(field, 1u);
    // The texts start at fixed offsets 16, 81 and 178. Each needs its own terminating zero, or the
    // comparison would run on into what follows it.
    EXPECT_STREQ(reinterpret_cast<char*>(record + 16), "ampleform");
    EXPECT_STREQ(reinterpret_cast<char*>(record + 81), "Ampleform");
    EXPECT_STREQ(reinterpret_cast<char*>(record + 178), kVersion);
    EXPECT_TRUE(host.pages().empty()) << "info does nothing else";
}

// 319 is one byte short of the accepted 320. The same loaded copy is then started with 320, so a
// refused init must leave nothing behind that blocks a later one.
TEST_F(StartupTest, TableBelowItsFullSizeIsRefusedWithoutATrace) {
    load();
    host.set_table_size(319);
    EXPECT_EQ(host.init(), 5);
    EXPECT_TRUE(host.pages().empty());
    EXPECT_TRUE(host.log().empty());
    EXPECT_EQ(host.frame_callback_count(), 0u);

    host.set_table_size(320);
    EXPECT_EQ(host.init(), 0);
    EXPECT_FALSE(host.pages().empty());
}

// Unlike a refused table, this failure comes after the host table is taken, so shutdown can still
// log. Comparing the whole log shows that the failed init itself wrote no line.
TEST_F(StartupTest, MissingDataFolderLeavesThePluginIdle) {
    load();
    host.set_data_folder_fails(true);
    EXPECT_EQ(host.init(), 1);
    EXPECT_EQ(host.data_folder_capacity(), 512u);
    EXPECT_TRUE(host.pages().empty());
    EXPECT_EQ(host.frame_callback_count(), 0u);
    host.shutdown();
    EXPECT_EQ(host.log_texts(), std::vector<std::string>{"switched off in 0 ms"});
}

TEST_F(StartupTest, ShutdownBeforeInitIsHarmless) {
    load();
    host.shutdown(); // no host table yet: its line is dropped
    EXPECT_TRUE(host.log().empty());
    EXPECT_EQ(host.init(), 0);
}

TEST_F(StartupTest, StartRegistersItsCallbacksAndLogsTheDataFolder) {
    start();
    EXPECT_EQ(host.frame_callback_count(), 1u);
    EXPECT_EQ(host.fire_event(5), 1);
    EXPECT_TRUE(logged(std::string("Ampleform ") + kVersion +
                       " started (data: " + data.data_folder() + ")"));
    host.shutdown();
    const auto lines = host.log_texts();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 matches only at the start of the line. The time that follows differs
    // from run to run, so it is not compared.
    EXPECT_EQ(lines.back().rfind("switched off in ", 0), 0u) << lines.back();
    const auto before = lines.size();
    host.run_frames(1, kFrame);
    EXPECT_EQ(host.log_texts().size(), before) << "nothing is logged once the host table is gone";
}

// Another mod's CreateFileW, which the game executable's imports lead to
// before the plug-in is loaded; it goes on to the system's.
HANDLE WINAPI another_mods_create_file(LPCWSTR path, DWORD access, DWORD share,
                                       LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                       DWORD flags, HANDLE template_file) {
    return CreateFileW(path, access, share, security, disposition, flags, template_file);
}

// The entries are changed before start, as the plug-in looks for the import while it starts. Not
// finding it costs only the stages per save: the start still succeeds and the pages are there.
TEST_F(StartupTest, WithoutTheSystemsCreateFileWImportStagesAreNotKeptPerSave) {
    const std::vector<standin::ImportEntry> entries =
        standin::imports_of(GetModuleHandleW(nullptr), "kernel32.dll", "CreateFileW");
    ASSERT_FALSE(entries.empty());
    std::vector<std::uintptr_t> before;
    // Each old pointer is read before it is overwritten, and before[i] belongs to entries[i],
    // which the loop at the end relies on.
    for (standin::ImportEntry entry : entries) {
        before.push_back(*entry);
        standin::write_import(entry, reinterpret_cast<std::uintptr_t>(&another_mods_create_file));
    }
    start();
    EXPECT_TRUE(logged("save watch: CreateFileW import not found: stages are not kept per save"));
    EXPECT_TRUE(logged("Ampleform 0.27.2 started (data: " + data.data_folder() + ")"));
    EXPECT_FALSE(host.pages().empty());
    // The plug-in must leave the other mod's pointers in place when it gives up on the import.
    for (standin::ImportEntry entry : entries)
        EXPECT_EQ(*entry, reinterpret_cast<std::uintptr_t>(&another_mods_create_file));
    // The import table is shared by the whole process, so the old pointers go back once the
    // plug-in has stopped. Otherwise later tests would start with the replaced import.
    stop();
    for (std::size_t i = 0; i < entries.size(); ++i)
        standin::write_import(entries[i], before[i]);
}

} // namespace
} // namespace ampleform::testing
