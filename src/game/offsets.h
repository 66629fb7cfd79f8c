// Every place in the game's image the plug-in touches, as an offset from the
// image's base, valid for game build 1.0.2.1 only, and the bytes that build has
// at each site that is compared before it is called or patched. No offset of
// the game is written anywhere else.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ampleform {

using GameOffset = std::uint64_t;

// A routine's offset and the bytes build 1.0.2.1 has at its start.
struct GameSite {
    GameOffset offset;
    std::span<const std::uint8_t> required;
};

// Routines the plug-in calls or hooks.
inline constexpr GameOffset kEntityLookup = 0x4D9FA40;
inline constexpr GameOffset kBodySetter = 0x4F95310;
inline constexpr GameOffset kBodySetterResume = 0x4F95320;
inline constexpr GameOffset kHandleToPed = 0x526E340;
inline constexpr GameOffset kLevelReportThunk = 0x447CC90;
inline constexpr GameOffset kLevelReportRoutine = 0x3336210;
inline constexpr GameOffset kPauseRow = 0x44CC9A0;
inline constexpr GameOffset kPauseRowResume = 0x44CC9AD;
inline constexpr GameOffset kPauseWeight = 0x37589B0;
inline constexpr GameOffset kPauseWeightResume = 0x37589BE;
inline constexpr GameOffset kFaceLayerEntry = 0x9B1CC0;
inline constexpr GameOffset kFaceRoutine = 0x9B1CC8;
inline constexpr GameOffset kFaceRoutineResume = 0x9B1CD8;
inline constexpr GameOffset kBoneLookup = 0x746E0;
inline constexpr GameOffset kPoseRefresh = 0x4DA4DB0;
inline constexpr GameOffset kPoseRoutine = 0x4DA5740;
inline constexpr GameOffset kPoseJob = 0x48AB3F0;
inline constexpr GameOffset kCopyJob = 0x48ADB00;

// Return addresses: where a call from a known caller comes back to.
inline constexpr GameOffset kPoseJobCallSite = 0x48AB43B;
inline constexpr GameOffset kOwnBodyCaller = 0x1184325;
inline constexpr GameOffset kMuscleCaller = 0x3998155;

// Game data.
inline constexpr GameOffset kFaceDetailTable = 0x875A0B8;
inline constexpr GameOffset kFaceDetailCount = 0x875A108;
inline constexpr GameOffset kComponentType1 = 0xABC3B18;
inline constexpr GameOffset kComponentType2 = 0x99A9FE8;
inline constexpr GameOffset kBlockSlot = 0xA95DF30;
inline constexpr GameOffset kPedPool = 0xABB6918;
// The entity registries read by the stall fallback (relative to a registry's start).
inline constexpr GameOffset kEntityRegistryStride = 0xABBF3C4;
inline constexpr GameOffset kEntityRegistryIndex = 0xABBF3D0;
inline constexpr GameOffset kEntityRegistryData = 0xABBF3E0;
inline constexpr GameOffset kEntityRegistrySlot = 0xABBF3E8;
// The registry the clothes fit reads worn items from.
inline constexpr GameOffset kClothesRegistryStride = 0xABBEECC;
inline constexpr GameOffset kClothesRegistryIndex = 0xABBEED8;
inline constexpr GameOffset kClothesRegistryEntries = 0xABBEEE8;

// The image's end: bounds the pattern search and pointers into the image.
inline constexpr GameOffset kImageEnd = 0xB06D000;

// Bytes build 1.0.2.1 has at the routines.
inline constexpr std::array<std::uint8_t, 16> kEntityLookupBytes = {
    0x48, 0x83, 0xEC, 0x28, 0xE8, 0x17, 0x00, 0x00, 0x00, 0x48, 0x85, 0xC0, 0x74, 0x09, 0x48, 0x8B};
inline constexpr std::array<std::uint8_t, 16> kBodySetterBytes = {
    0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x58};
inline constexpr std::array<std::uint8_t, 6> kHandleToPedBytes = {0x56, 0x48, 0x83,
                                                                  0xEC, 0x20, 0xE8};
// A relative jump to the level report routine, then breakpoint filler.
inline constexpr std::array<std::uint8_t, 16> kLevelReportThunkBytes = {
    0xE9, 0x7B, 0x95, 0xEB, 0xFE, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC};
inline constexpr std::array<std::uint8_t, 15> kPauseRowBytes = {
    0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x83, 0x79, 0x10, 0x00, 0x48, 0x89, 0xCE, 0x78, 0x28};
inline constexpr std::array<std::uint8_t, 18> kPauseWeightBytes = {
    0x56, 0x57, 0x53, 0x48, 0x83, 0xEC, 0x30, 0x83, 0x79,
    0x10, 0x00, 0x48, 0x89, 0xCE, 0x78, 0x44, 0x48, 0x8D};
// The layer in front of the face routine must route its entry through a jump.
inline constexpr std::array<std::uint8_t, 1> kFaceLayerEntryBytes = {0xE9};
inline constexpr std::array<std::uint8_t, 16> kFaceRoutineBytes = {
    0x56, 0x57, 0x55, 0x53, 0x48, 0x81, 0xEC, 0x38, 0x01, 0x00, 0x00, 0x48, 0x89, 0x4C, 0x24, 0x70};
inline constexpr std::array<std::uint8_t, 16> kBoneLookupBytes = {
    0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x38};
inline constexpr std::array<std::uint8_t, 16> kPoseRefreshBytes = {
    0x56, 0x57, 0x48, 0x83, 0xEC, 0x28, 0x8B, 0x81, 0xD4, 0x01, 0x00, 0x00, 0x85, 0xC0, 0x7E, 0x4A};
inline constexpr std::array<std::uint8_t, 19> kPoseRoutineBytes = {
    0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57,
    0x55, 0x53, 0x48, 0x81, 0xEC, 0x28, 0x01, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 15> kPoseJobBytes = {
    0x41, 0x57, 0x41, 0x56, 0x56, 0x57, 0x53, 0x48, 0x83, 0xEC, 0x30, 0x48, 0x8B, 0x41, 0x40};
inline constexpr std::array<std::uint8_t, 16> kCopyJobBytes = {
    0x41, 0x57, 0x41, 0x56, 0x41, 0x55, 0x41, 0x54, 0x56, 0x57, 0x55, 0x53, 0x48, 0x83, 0xEC, 0x38};

inline constexpr GameSite kEntityLookupSite{kEntityLookup, kEntityLookupBytes};
inline constexpr GameSite kBodySetterSite{kBodySetter, kBodySetterBytes};
inline constexpr GameSite kHandleToPedSite{kHandleToPed, kHandleToPedBytes};
inline constexpr GameSite kLevelReportThunkSite{kLevelReportThunk, kLevelReportThunkBytes};
inline constexpr GameSite kPauseRowSite{kPauseRow, kPauseRowBytes};
inline constexpr GameSite kPauseWeightSite{kPauseWeight, kPauseWeightBytes};
inline constexpr GameSite kFaceLayerEntrySite{kFaceLayerEntry, kFaceLayerEntryBytes};
inline constexpr GameSite kFaceRoutineSite{kFaceRoutine, kFaceRoutineBytes};
inline constexpr GameSite kBoneLookupSite{kBoneLookup, kBoneLookupBytes};
inline constexpr GameSite kPoseRefreshSite{kPoseRefresh, kPoseRefreshBytes};
inline constexpr GameSite kPoseRoutineSite{kPoseRoutine, kPoseRoutineBytes};
inline constexpr GameSite kPoseJobSite{kPoseJob, kPoseJobBytes};
inline constexpr GameSite kCopyJobSite{kCopyJob, kCopyJobBytes};

// The sites whose bytes decide whether the running game is build 1.0.2.1.
inline constexpr GameSite kBindingSites[] = {kEntityLookupSite, kBodySetterSite, kHandleToPedSite};

// The thunk's displacement must name the level report routine.
static_assert(kLevelReportThunk + 5 +
                  static_cast<std::int32_t>(std::uint32_t{kLevelReportThunkBytes[1]} |
                                            std::uint32_t{kLevelReportThunkBytes[2]} << 8 |
                                            std::uint32_t{kLevelReportThunkBytes[3]} << 16 |
                                            std::uint32_t{kLevelReportThunkBytes[4]} << 24) ==
              kLevelReportRoutine);

} // namespace ampleform
