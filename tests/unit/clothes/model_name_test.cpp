/*
 * Checks how model_name_in finds a piece's name among the words around it. Window holds a zeroed
 * block of memory, writes words into it by absolute address and answers text look-ups from a map,
 * so the search sees only what a test has put there. The tests place owners at chosen distances
 * from the piece and check which one gives the name.
 */
#include "clothes/model_name.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace ampleform {
namespace {

// The memory around a piece as the search gets it, with the texts that
// pointers in it lead to.
class Window {
  public:
    static constexpr std::uintptr_t kPiece = 0x7FF612340400;

    void put_word(std::uintptr_t address, std::uint64_t value) {
        // The buffer starts kOwnerWindowBefore bytes ahead of the piece, so an address of kPiece -
        // 248 lands at offset kOwnerWindowBefore - 248.
        const std::size_t offset = address - (kPiece - kOwnerWindowBefore);
        ASSERT_LE(offset + sizeof value, bytes_.size());
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
    }

    // A word pointing to a record's start, and the word behind it that points
    // to the record's text.
    void add_owner(std::uintptr_t pointer_at, std::uintptr_t record, const std::string& text) {
        // The map's size keeps the made-up addresses apart: the first text is at 0x200000000, the
        // second at 0x200000100.
        const std::uintptr_t text_address = 0x200000000 + 0x100 * texts_.size();
        texts_[text_address] = text;
        put_word(pointer_at, record);
        put_word(pointer_at + kOwnerNameField, text_address);
    }

    std::string model_name() const {
        return model_name_in(bytes_, kPiece, [this](std::uintptr_t address) {
            const auto found = texts_.find(address);
            return found != texts_.end() ? found->second : std::string();
        });
    }

  private:
    std::array<std::byte, kOwnerWindowSize> bytes_{};
    std::map<std::uintptr_t, std::string> texts_;
};

constexpr std::uintptr_t a = Window::kPiece;

TEST(ModelName, TheRecordBeforeThePieceNamesIt) {
    Window window;
    // The word lies 8 bytes into the record it points to, and the name is the text without its
    // ending.
    window.add_owner(a - 248, a - 256, "p_lucia_tshirt_fb1_005_v2.#dr");
    EXPECT_EQ(window.model_name(), "p_lucia_tshirt_fb1_005_v2");
    EXPECT_EQ(Window().model_name(), "");
}

TEST(ModelName, TheNearestRecordNamesIt) {
    Window window;
    window.add_owner(a - 1016, a - 1024, "far.#dr");
    window.add_owner(a - 248, a - 256, "near.#dr");
    EXPECT_EQ(window.model_name(), "near");
}

// Each decoy lies nearer than a record that names the piece.
TEST(ModelName, WordsThatLeadToNoOwnerOrNoNameAreSkipped) {
    struct Decoy {
        const char* why;
        std::uintptr_t pointer_at;
        std::uintptr_t record;
        std::string text;
    };
    const Decoy decoys[] = {
        {"not a whole number of blocks before it", a - 248, a - 200, "x.#dr"},
        {"more than 2048 bytes before it", a - 2160, a - 2176, "x.#dr"},
        {"after it", a - 248, a + 128, "x.#dr"},
        {"starting too far before the word", a - 248, a - 384, "x.#dr"},
        {"a name without the ending", a - 248, a - 256, "x.dr"},
        {"a space in the text", a - 248, a - 256, "a b.#dr"},
        {"a control character in the text", a - 248, a - 256, "ab.#\x7F"},
        {"a byte above the ASCII range", a - 248, a - 256,
         "\x80"
         "ab.#dr"},
    };
    for (const Decoy& decoy : decoys) {
        SCOPED_TRACE(decoy.why);
        Window window;
        window.add_owner(decoy.pointer_at, decoy.record, decoy.text);
        EXPECT_EQ(window.model_name(), "");
        // The decoy stays in the window, so finding this owner shows that the search goes on past
        // it. The word is farther out than each decoy's, and its record, exactly 2048 bytes before
        // the piece, still counts although it starts behind the word.
        window.add_owner(a - 4000, a - 2048, "far_fb1_001.#dr");
        EXPECT_EQ(window.model_name(), "far_fb1_001");
    }
}

TEST(ModelName, ATextPointerAtTheLowestAddressesIsNotFollowed) {
    Window window;
    window.put_word(a - 248, a - 256);
    // Written by hand, since add_owner would give the text an address above 0x200000000.
    window.put_word(a - 248 + kOwnerNameField, 0x10000);
    EXPECT_EQ(window.model_name(), "");
}

TEST(ModelName, TheFirstNameFoundIsTakenEvenWhenEmpty) {
    Window window;
    window.add_owner(a - 1016, a - 1024, "far.#dr");
    // Nothing is left of this text without its ending, yet the search stops here and does not go
    // on to "far".
    window.add_owner(a - 248, a - 256, ".#dr");
    EXPECT_EQ(window.model_name(), "");
}

TEST(ModelName, WordsAreLookedAtUpTo5088BytesBack) {
    Window reached;
    reached.add_owner(a - 5088, a - 2048, "reached.#dr");
    EXPECT_EQ(reached.model_name(), "reached");
    Window beyond;
    // One 8-byte word farther back than the owner that was reached; the record is the same
    // distance from the piece, so only the word's place decides.
    beyond.add_owner(a - 5096, a - 2048, "beyond.#dr");
    EXPECT_EQ(beyond.model_name(), "");
}

} // namespace
} // namespace ampleform
