/*
 * Binds a GameBinding to fake game images built in memory and checks the state, the off reason and
 * the log lines that follow. A case builds an image, writes the expected bytes at the binding
 * sites, spoils at most one thing, hands a base address over through the bridge and only then
 * calls bind(). The fixture's host records the log, and its destructor disconnects the bridge so
 * that no case leaves its image's address behind for the next. Covered are failures that stick,
 * header offsets at both ends of the accepted range, and a fault flag raised after a good bind.
 */
#include "game/binding.h"
#include "game_image.h"
#include "support/recording_host.h"
#include "taproot_game.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace ampleform {
namespace {

// A stand-in image with build 1.0.2.1's bytes at the binding sites.
void write_binding_sites(standin::GameImage& image) {
    for (const GameSite& site : kBindingSites)
        image.write(site.offset, site.required);
}

std::uintptr_t address_of(const standin::GameImage& image, GameOffset offset = 0) {
    return reinterpret_cast<std::uintptr_t>(image.at(offset));
}

void connect_bridge(std::uintptr_t base) {
    const TaprootGame game{reinterpret_cast<void*>(base), nullptr, nullptr};
    taproot_standin_connect(&game);
}

// The base is printed in upper-case hex without prefix or leading zeros: 0x7FF6A0000000 ends the
// line as 7FF6A0000000. The fixed text takes 20 characters and the number at most 16, so 64 bytes
// are enough.
std::string bound_line(std::uintptr_t base) {
    char line[64];
    std::snprintf(line, sizeof line, "bound to game image %llX",
                  static_cast<unsigned long long>(base));
    return line;
}

class GameBindingTest : public ::testing::Test {
  protected:
    ~GameBindingTest() override { taproot_standin_connect(nullptr); }

    testing::RecordingHost host;
    GameBinding binding;
};

constexpr const char* kUnreadable = "game image can't be read";
constexpr const char* kOtherBuild = "needs game build 1.0.2.1";
constexpr const char* kRoutinesMoved = "game routines not where 1.0.2.1 has them";

// Flips the lowest bit, so the byte differs whatever it was: 0x20 becomes 0x21. The bytes before
// it still match, so a comparison that stops one short would let the image through. Call it after
// write_binding_sites, which would put the right byte back.
void change_last_byte(standin::GameImage& image, const GameSite& site) {
    const std::uint8_t changed = static_cast<std::uint8_t>(site.required.back() ^ 0x01);
    image.write(site.offset + site.required.size() - 1, std::span(&changed, 1));
}

// One way an image fails to bind: its header, what is done to it, the base
// the bridge hands over, and the reason logged.
struct BindFailure {
    const char* name;
    standin::ImageHeader header;
    // Runs on the image already built from header. The address it returns goes to the bridge as it
    // is, and need not be the start of the image.
    std::function<std::uintptr_t(standin::GameImage&)> prepare;
    const char* reason;
};

std::uintptr_t as_built(standin::GameImage& image) {
    write_binding_sites(image);
    return address_of(image);
}

// The header rows keep the site bytes right and the site rows keep the header right, so each
// reason has a single cause. Offsets 63 and 4097 lie one step outside the range whose ends, 64 and
// 4096, are accepted further down.
const BindFailure kBindFailures[] = {
    {"NoBaseFromTheBridge", {}, [](standin::GameImage&) { return std::uintptr_t{0}; }, kUnreadable},
    {"HeaderReadsFault",
     {},
     [](standin::GameImage& image) {
         // Reserved but never committed: every read there faults.
         return address_of(image, 0x200000);
     },
     kUnreadable},
    {"HeaderOffset63", {.pe_offset = 63}, as_built, kUnreadable},
    {"HeaderOffset4097", {.pe_offset = 4097}, as_built, kUnreadable},
    {"OtherTimeDateStamp", {.time_date_stamp = 0x6AF783D5}, as_built, kOtherBuild},
    {"OtherSizeOfImage", {.size_of_image = 0x0B06E000}, as_built, kOtherBuild},
    {"EntityLookupDiffersInItsLastByte",
     {},
     [](standin::GameImage& image) {
         write_binding_sites(image);
         change_last_byte(image, kEntityLookupSite);
         return address_of(image);
     },
     kRoutinesMoved},
    {"BodySetterDiffersInItsLastByte",
     {},
     [](standin::GameImage& image) {
         write_binding_sites(image);
         change_last_byte(image, kBodySetterSite);
         return address_of(image);
     },
     kRoutinesMoved},
    {"HandleToPedDiffersInItsLastByte",
     {},
     [](standin::GameImage& image) {
         write_binding_sites(image);
         change_last_byte(image, kHandleToPedSite);
         return address_of(image);
     },
     kRoutinesMoved},
    {"HandleToPedUnreadable",
     {},
     [](standin::GameImage& image) {
         write_binding_sites(image);
         // Decommitting works on whole pages, so a size of 1 takes away the page holding the
         // site's first byte and a read there faults. The reason expected is the one for bytes
         // that differ.
         VirtualFree(image.at(kHandleToPedSite.offset), 1, MEM_DECOMMIT);
         return address_of(image);
     },
     kRoutinesMoved},
};

class GameBindingFailure : public GameBindingTest,
                           public ::testing::WithParamInterface<BindFailure> {};

TEST_P(GameBindingFailure, LogsTheReasonOnceAndNeverTriesAgain) {
    standin::GameImage image(GetParam().header);
    connect_bridge(GetParam().prepare(image));

    EXPECT_EQ(binding.state(), BindState::not_tried);
    EXPECT_FALSE(binding.bind());
    EXPECT_EQ(binding.state(), BindState::failed);
    EXPECT_STREQ(binding.off_reason(), GetParam().reason);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], std::string("off: ") + GetParam().reason);

    // Even a game that is right by now is not looked at again.
    standin::GameImage good;
    connect_bridge(as_built(good));
    EXPECT_FALSE(binding.bind());
    EXPECT_FALSE(binding.bind());
    EXPECT_EQ(binding.state(), BindState::failed);
    EXPECT_EQ(host.log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameBindingFailure, ::testing::ValuesIn(kBindFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class GameBindingHeaderOffset : public GameBindingTest,
                                public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(GameBindingHeaderOffset, AtTheEndsOfItsRangeIsAccepted) {
    standin::GameImage image({.pe_offset = GetParam()});
    const std::uintptr_t base = as_built(image);
    connect_bridge(base);

    EXPECT_TRUE(binding.bind());
    EXPECT_EQ(binding.state(), BindState::bound);
    EXPECT_EQ(binding.base(), base);
    EXPECT_EQ(binding.address(kBodySetterSite.offset), base + kBodySetterSite.offset);
    EXPECT_STREQ(binding.off_reason(), "");
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], bound_line(base));

    // Binding again succeeds from the stored state and adds no second log line.
    EXPECT_TRUE(binding.bind());
    EXPECT_EQ(host.log.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GameBindingHeaderOffset, ::testing::Values(64u, 0x80u, 4096u));

TEST_F(GameBindingTest, AFaultedGameCallReadsAsNotBoundWhileTheStateStaysBound) {
    standin::GameImage image;
    connect_bridge(as_built(image));
    ASSERT_TRUE(binding.bind());

    binding.set_fault_flag();
    // bind() now answers false although state() still says bound, so state() alone does not tell
    // whether the game may be called. The drop is not logged either: the one line is from the
    // bind.
    EXPECT_FALSE(binding.bind());
    EXPECT_EQ(binding.state(), BindState::bound);
    EXPECT_TRUE(binding.fault_flag());
    EXPECT_EQ(host.log.size(), 1u);
}

} // namespace
} // namespace ampleform
