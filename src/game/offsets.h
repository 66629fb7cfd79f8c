// Every place in the game's image the plug-in touches, as an offset from the
// image's base, valid for game build 1.0.2.1 only: each routine once, with the
// bytes that build has at its start and, for a routine whose first bytes a
// stub runs in its place, where that stub goes on; then the return addresses
// and the game's data. No offset of the game is written anywhere else, and the
// entries are checked against each other as the plug-in is compiled. The
// layout of the structures they lead to is layout.h's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace ampleform {

using GameOffset = std::uint64_t;

// The image's end: bounds the pattern search and pointers into the image.
inline constexpr GameOffset kImageEnd = 0xB06D000;

// The most bytes one comparison with the game's code takes.
inline constexpr std::size_t kLongestComparison = 32;

// A routine of the game: its offset, the bytes build 1.0.2.1 has at its start
// (compared before it is called or patched; none for a routine reached only
// through another site), and where a stub that ran the bytes in front of it
// goes on (0 for a routine no stub stands in for).
struct GameSite {
    GameOffset offset;
    std::span<const std::uint8_t> required;
    GameOffset resume = 0;
};

// The bytes a site requires, in the order the game has them.
template <std::uint8_t... Bytes>
inline constexpr std::array<std::uint8_t, sizeof...(Bytes)> kRequired{Bytes...};

namespace site_checks {
// Called only where a site breaks a rule: the compiler's message names the rule.
void required_bytes_are_longer_than_a_comparison();
void site_runs_past_the_image_end();
void resume_lies_outside_the_required_bytes();
} // namespace site_checks

// A site as the table declares it, checked on its own.
consteval GameSite game_site(GameOffset offset, std::span<const std::uint8_t> required,
                             GameOffset resume = 0) {
    if (required.size() > kLongestComparison)
        site_checks::required_bytes_are_longer_than_a_comparison();
    if (offset + required.size() > kImageEnd)
        site_checks::site_runs_past_the_image_end();
    // A stub runs the bytes in front of its resume offset, so they must be
    // bytes the site is known to hold.
    if (resume != 0 && (resume <= offset || resume > offset + required.size()))
        site_checks::resume_lies_outside_the_required_bytes();
    return {offset, required, resume};
}

// Routines the plug-in calls or hooks.
inline constexpr GameSite kEntityLookupSite =
    game_site(0x4D9FA40, kRequired<0x48, 0x83, 0xEC, 0x28, 0xE8, 0x17, 0x00, 0x00, 0x00, 0x48, 0x85,
                                   0xC0, 0x74, 0x09, 0x48, 0x8B>);
inline constexpr GameSite kBodySetterSite =
    game_site(0x4F95310,
              kRequired<0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53,
                        0x48, 0x83, 0xEC, 0x58>,
              0x4F95320);
inline constexpr GameSite kHandleToPedSite =
    game_site(0x526E340, kRequired<0x56, 0x48, 0x83, 0xEC, 0x20, 0xE8>);
// A relative jump to the level report routine, then breakpoint filler.
inline constexpr GameSite kLevelReportThunkSite =
    game_site(0x447CC90, kRequired<0xE9, 0x7B, 0x95, 0xEB, 0xFE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                                   0xCC, 0xCC, 0xCC, 0xCC, 0xCC>);
// Reached through the thunk, which is what is compared.
inline constexpr GameSite kLevelReportRoutineSite = game_site(0x3336210, {});
inline constexpr GameSite kPauseRowSite =
    game_site(0x44CC9A0,
              kRequired<0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x83, 0x79, 0x10, 0x00, 0x48, 0x89,
                        0xCE, 0x78, 0x28>,
              0x44CC9AD);
inline constexpr GameSite kPauseWeightSite =
    game_site(0x37589B0,
              kRequired<0x56, 0x57, 0x53, 0x48, 0x83, 0xEC, 0x30, 0x83, 0x79, 0x10, 0x00, 0x48,
                        0x89, 0xCE, 0x78, 0x44, 0x48, 0x8D>,
              0x37589BE);
// The layer in front of the face routine must route its entry through a jump.
inline constexpr GameSite kFaceLayerEntrySite = game_site(0x9B1CC0, kRequired<0xE9>);
inline constexpr GameSite kFaceRoutineSite =
    game_site(0x9B1CC8,
              kRequired<0x56, 0x57, 0x55, 0x53, 0x48, 0x81, 0xEC, 0x38, 0x01, 0x00, 0x00, 0x48,
                        0x89, 0x4C, 0x24, 0x70>,
              0x9B1CD8);
inline constexpr GameSite kBoneLookupSite =
    game_site(0x746E0, kRequired<0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55,
                                 0x53, 0x48, 0x83, 0xEC, 0x38>);
inline constexpr GameSite kPoseRefreshSite =
    game_site(0x4DA4DB0, kRequired<0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x8B, 0x81, 0xD4, 0x01, 0x00,
                                   0x00, 0x85, 0xC0, 0x7E, 0x4A>);
inline constexpr GameSite kPoseRoutineSite =
    game_site(0x4DA5740, kRequired<0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55,
                                   0x53, 0x48, 0x81, 0xEC, 0x28, 0x01, 0x00, 0x00>);
inline constexpr GameSite kPoseJobSite =
    game_site(0x48AB3F0, kRequired<0x41, 0x57, 0x41, 0x56, 0x56, 0x57, 0x53, 0x48, 0x83, 0xEC, 0x30,
                                   0x48, 0x8B, 0x41, 0x40>);
inline constexpr GameSite kCopyJobSite =
    game_site(0x48ADB00, kRequired<0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55,
                                   0x53, 0x48, 0x83, 0xEC, 0x38>);

inline constexpr GameSite kGameSites[] = {kEntityLookupSite,
                                          kBodySetterSite,
                                          kHandleToPedSite,
                                          kLevelReportThunkSite,
                                          kLevelReportRoutineSite,
                                          kPauseRowSite,
                                          kPauseWeightSite,
                                          kFaceLayerEntrySite,
                                          kFaceRoutineSite,
                                          kBoneLookupSite,
                                          kPoseRefreshSite,
                                          kPoseRoutineSite,
                                          kPoseJobSite,
                                          kCopyJobSite};

// The sites whose bytes decide whether the running game is build 1.0.2.1.
inline constexpr GameSite kBindingSites[] = {kEntityLookupSite, kBodySetterSite, kHandleToPedSite};

// Return addresses: where a call from a known caller comes back to.
// In the pose job routine, after its call of the pose routine.
inline constexpr GameOffset kPoseJobCallSite = 0x48AB43B;
// The game applying its own body values through the setter.
inline constexpr GameOffset kOwnBodyCaller = 0x1184325;
// The game applying muscle values through the setter.
inline constexpr GameOffset kMuscleCaller = 0x3998155;

// Game data.
inline constexpr GameOffset kFaceDetailTable = 0x875A0B8; // 64-bit pointer to the table
inline constexpr GameOffset kFaceDetailCount = 0x875A108; // its u32 count
// Bytes: the component types of the two steps to the body control block and
// the block's slot in the last table.
inline constexpr GameOffset kComponentType1 = 0xABC3B18;
inline constexpr GameOffset kComponentType2 = 0x99A9FE8;
inline constexpr GameOffset kBlockSlot = 0xA95DF30;
inline constexpr GameOffset kPedPool = 0xABB6918; // 64-bit pointer to the ped pool
// The entity registries read by the stall fallback (relative to a registry's start).
inline constexpr GameOffset kEntityRegistryStride = 0xABBF3C4;
inline constexpr GameOffset kEntityRegistryIndex = 0xABBF3D0;
inline constexpr GameOffset kEntityRegistryData = 0xABBF3E0;
inline constexpr GameOffset kEntityRegistrySlot = 0xABBF3E8;
// The registry the clothes fit reads worn items from.
inline constexpr GameOffset kClothesRegistryStride = 0xABBEECC;
inline constexpr GameOffset kClothesRegistryIndex = 0xABBEED8;
inline constexpr GameOffset kClothesRegistryEntries = 0xABBEEE8;

namespace site_checks {

constexpr bool inside_bytes(GameOffset offset, const GameSite& site) {
    return offset >= site.offset && offset < site.offset + site.required.size();
}

constexpr bool sites_are_apart() {
    for (std::size_t i = 0; i < std::size(kGameSites); ++i)
        for (std::size_t j = i + 1; j < std::size(kGameSites); ++j)
            if (inside_bytes(kGameSites[i].offset, kGameSites[j]) ||
                inside_bytes(kGameSites[j].offset, kGameSites[i]))
                return false;
    return true;
}

// A return address or a datum inside a site's bytes would be overwritten by
// the patch there, and one past the image's end is no offset of it.
constexpr bool lies_clear_of_sites(GameOffset offset) {
    if (offset == 0 || offset >= kImageEnd)
        return false;
    for (const GameSite& site : kGameSites)
        if (inside_bytes(offset, site))
            return false;
    return true;
}

constexpr bool all_clear_of_sites(std::initializer_list<GameOffset> offsets) {
    for (const GameOffset offset : offsets)
        if (!lies_clear_of_sites(offset))
            return false;
    return true;
}

// The 32-bit displacement of a relative jump at the start of a site.
constexpr GameOffset jump_target(const GameSite& site) {
    std::uint32_t displacement = 0;
    for (std::size_t i = 0; i < 4; ++i)
        displacement |= std::uint32_t{site.required[1 + i]} << (8 * i);
    return site.offset + 5 + static_cast<GameOffset>(static_cast<std::int32_t>(displacement));
}

} // namespace site_checks

static_assert(site_checks::sites_are_apart(), "two sites share bytes");
static_assert(site_checks::all_clear_of_sites({kPoseJobCallSite, kOwnBodyCaller, kMuscleCaller}),
              "a return address lies outside the image or inside a site's bytes");
static_assert(site_checks::all_clear_of_sites({kFaceDetailTable, kFaceDetailCount, kComponentType1,
                                               kComponentType2, kBlockSlot, kPedPool,
                                               kEntityRegistryStride, kEntityRegistryIndex,
                                               kEntityRegistryData, kEntityRegistrySlot,
                                               kClothesRegistryStride, kClothesRegistryIndex,
                                               kClothesRegistryEntries}),
              "a datum lies outside the image or inside a site's bytes");
static_assert(kLevelReportThunkSite.required[0] == 0xE9 &&
                  site_checks::jump_target(kLevelReportThunkSite) == kLevelReportRoutineSite.offset,
              "the thunk's jump must name the level report routine");
// The pose job routine calls the pose routine after its first bytes.
static_assert(kPoseJobCallSite > kPoseJobSite.offset + kPoseJobSite.required.size());

} // namespace ampleform
