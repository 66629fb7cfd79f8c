/*
 * Checks the copying of a game text of unknown length into a buffer of fixed size. The reader gets
 * a read function that may fail, so the fake one here serves a small memory with a movable
 * readable end and counts the reads that cross a page. Each case plants a text, copies it, and
 * compares both the result and that count.
 */
#include "gameui/game_text.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

constexpr std::size_t kPage = 0x1000;

// Three pages of "game memory", of which only [readable_begin, readable_end)
// can be read; every read is checked to stay within one page.
struct FakeMemory {
    // The alignment makes the array's page borders real ones, which read_fake relies on when it
    // divides addresses by kPage.
    alignas(kPage) std::array<char, 3 * kPage> bytes{};
    std::uintptr_t readable_begin = 0;
    std::uintptr_t readable_end = 0;
    int reads_across_pages = 0;

    std::uintptr_t at(std::size_t offset) const {
        return reinterpret_cast<std::uintptr_t>(bytes.data()) + offset;
    }
};

// Global because read_fake is a plain function and has no other way to reach the memory.
FakeMemory g_memory;

bool read_fake(std::uintptr_t address, void* out, std::size_t length) {
    // Compares the pages of the first and last byte: from kPage - 4, a read of 4 stays within the
    // page and one of 5 crosses. The length must be at least 1.
    if (address / kPage != (address + length - 1) / kPage)
        ++g_memory.reads_across_pages;
    // All or nothing: a read that is only partly readable copies no byte.
    if (address < g_memory.readable_begin || address + length > g_memory.readable_end)
        return false;
    std::memcpy(out, reinterpret_cast<const void*>(address), length);
    return true;
}

struct TextCase {
    const char* what;
    std::size_t offset;   // where the text starts
    std::string stored;   // written there, with its NUL
    std::size_t readable; // bytes readable from the memory's start
    std::size_t capacity; // of the copy
    std::string expected;
};

TEST(GameText, IsCopiedUpToItsEndOrTheCopysRoomAndNeverPastItsPage) {
    const std::string long_text(300, 'x');
    // "abc" at kPage - 4 has its NUL on the page's last byte. At kPage - 3 "abcdef" needs the next
    // page, and if that can't be read the result is empty, not "abc". A capacity of 256 leaves 255
    // characters beside the NUL.
    const TextCase cases[] = {
        {"short", 0x100, "Body Fat: ~3~", kPage, 256, "Body Fat: ~3~"},
        {"ends on the last readable byte", kPage - 4, "abc", kPage, 256, "abc"},
        {"runs on into the next page", kPage - 3, "abcdef", 2 * kPage, 256, "abcdef"},
        {"runs into memory that can't be read", kPage - 3, "abcdef", kPage, 256, ""},
        {"longer than the copy", 0x10, long_text, kPage, 256, long_text.substr(0, 255)},
        {"longer than the copy, across pages", kPage - 100, long_text, 2 * kPage, 256,
         long_text.substr(0, 255)},
        {"empty", 0x20, "", kPage, 256, ""},
        {"a copy of one character", 0x20, "abc", kPage, 1, ""},
    };
    for (const TextCase& c : cases) {
        // Filler without a NUL, so that reading on past the text's end would show up in the copy.
        g_memory.bytes.fill('#');
        std::memcpy(g_memory.bytes.data() + c.offset, c.stored.c_str(), c.stored.size() + 1);
        g_memory.readable_begin = g_memory.at(0);
        g_memory.readable_end = g_memory.at(c.readable);
        g_memory.reads_across_pages = 0;
        // Filled with '?' so that the end of the copy has to come from a NUL the reader wrote.
        std::string out(c.capacity, '?');
        read_game_text(read_fake, g_memory.at(c.offset), std::span(out.data(), out.size()));
        EXPECT_EQ(std::string(out.c_str()), c.expected) << c.what;
        EXPECT_EQ(g_memory.reads_across_pages, 0) << c.what;
    }
}

} // namespace
} // namespace ampleform
