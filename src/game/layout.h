// The game's structures as build 1.0.2.1 lays them out, as far as the plug-in
// reads them: the byte offset of each field from the start of its object, and
// the values that mark what a field holds. Where the objects lie is found at
// run time from the offsets of offsets.h; no field of the game is written
// anywhere else.
#pragma once

#include "base/character.h"

#include <cstddef>
#include <cstdint>

namespace ampleform {

// Nothing of the game lies at or below this address: a pointer read from
// game memory is followed only when it is above it.
inline constexpr std::uintptr_t kLowestPointer = 0x10000;

// The game's hash for each character, by slot: the model of the character's
// ped, the argument of the character native, and the identity word of the
// character's fitness record.
inline constexpr std::uint32_t kCharacterIdentity[kCharacterCount] = {0x072B3FF4, 0xD058819F};

// --- A ped ---
inline constexpr std::size_t kPedModelField = 0x20;     // 64-bit pointer to the ped's model
inline constexpr std::size_t kPedEntityKeyField = 0x9C; // u32: the entity lookup's argument

// --- An entity object's component table ---
// Six slot bytes for each component type t, from +0x18 + 6·t; the first slot
// byte that is not empty names the pointer of the component.
inline constexpr std::size_t kComponentSlotsField = 0x18;
inline constexpr std::size_t kSlotsPerComponentType = 6;
inline constexpr std::uint8_t kEmptyComponentSlot = 0x1E;
// 64-bit component pointers, one for each slot byte's value.
inline constexpr std::size_t kComponentPointersField = 0xA0;

// --- The two steps from an entity to its body control block ---
// The first component points to the object that holds the second one.
inline constexpr std::size_t kFirstComponentObjectField = 0x8;
// The second component points to the block table.
inline constexpr std::size_t kSecondComponentBlockTableField = 0x18;

// --- The block table ---
inline constexpr std::size_t kBlockTablePointersField = 0x10; // 64-bit, one for each slot
inline constexpr std::size_t kBlockTableSlotsField = 0xC0;    // a slot byte for each block type
inline constexpr std::uint8_t kNoBlockSlot = 0xFF;

// --- A body control block ---
inline constexpr std::size_t kBlockControlTableField = 0x20; // 64-bit pointer to the entries
inline constexpr std::size_t kBlockControlCountField = 0x50; // u32: how many entries
inline constexpr std::size_t kBlockValueArrayField = 0x68;   // 64-bit pointer to the f32 values

// One entry of the control table.
struct ControlEntry {
    std::uint32_t id;
    std::uint32_t tag;
    std::uint16_t unread;      // the game's, never looked at
    std::uint16_t value_index; // the value is the f32 at array + 4 · index
};
static_assert(sizeof(ControlEntry) == 12 && offsetof(ControlEntry, value_index) == 10);
// The tag of a float control, the only kind the plug-in reads.
inline constexpr std::uint32_t kFloatControlTag = 0x2DEEFADD;

// --- A fitness record ---
// Byte offsets of the words from the identity word, one of kCharacterIdentity.
inline constexpr std::size_t kRecordIndexWord = 4;
inline constexpr std::size_t kRecordLevelWord = 8;
inline constexpr std::size_t kRecordChangeWord = 12;
inline constexpr std::size_t kRecordValueWord = 16; // an f32 the plug-in only checks
inline constexpr std::size_t kRecordMuscleWord = 20;
// Two runs of u32 the plug-in only checks.
inline constexpr std::size_t kRecordCountWords = 24;
inline constexpr std::size_t kRecordCountWordCount = 2;
inline constexpr std::size_t kRecordScoreWords = 32;
inline constexpr std::size_t kRecordScoreWordCount = 5;
inline constexpr std::size_t kRecordTimeStampWord = 52;
// The words from the identity through the time stamp.
inline constexpr std::size_t kRecordShapeWords = 14;
static_assert(
    kRecordCountWords + sizeof(std::uint32_t) * kRecordCountWordCount == kRecordScoreWords &&
        kRecordScoreWords + sizeof(std::uint32_t) * kRecordScoreWordCount == kRecordTimeStampWord &&
        kRecordTimeStampWord + sizeof(std::uint32_t) == sizeof(std::uint32_t) * kRecordShapeWords,
    "the record's words follow one another through the time stamp");
// The 8 bytes in front of the identity word.
inline constexpr std::size_t kRecordHeaderSize = 8;
// The record's owner holds a pointer to its header, with the record's
// identity this many bytes before that pointer.
inline constexpr std::size_t kOwnerIdentityDistances[] = {68, 76};

// --- The pause menu's page, from the page weight routine's argument ---
// The argument holds a pointer to the page.
inline constexpr std::size_t kPageKindField = 0x8; // u32
inline constexpr std::uint32_t kStatsPageKind = 0xF180DAF4;
inline constexpr std::size_t kPageDataField = 0x10;    // 64-bit pointer to the page's data
inline constexpr std::size_t kPageDataKindField = 0x8; // u32
inline constexpr std::uint32_t kWeightDataKind = 1;
inline constexpr std::size_t kPageDataWeightField = 0x28; // 64-bit pointer to the weight record
// The weight record: a pointer to its type, then the weight in pounds (u32).
inline constexpr std::size_t kWeightRecordTypeField = 0x0;
inline constexpr std::size_t kWeightRecordPoundsField = 0x8;
inline constexpr std::size_t kRecordTypeTagField = 0x1C; // u32
inline constexpr std::uint32_t kWeightRecordTag = 0x8000000B;

// --- A pause menu row, from the row routine's argument ---
// The argument holds a pointer to the row, which holds a pointer V to the
// u32 hash of the text the row shows; a Body Fat row's tag lies before V.
inline constexpr std::size_t kRowTagBefore = 16; // u32 at V - 16
inline constexpr std::uint32_t kBodyFatRowTag = 0x453BA79D;

// --- The game's texts ---
inline constexpr std::uint32_t kFitnessBodyLineText = 0x2F2D47F5;
// By slot: the texts a Body Fat row is pointed at to show a stage name.
inline constexpr std::uint32_t kRowTexts[kCharacterCount] = {0xFDBAFF06, 0x0EDC8CBE};
// The 64-bit key the text lookup takes the address of.
inline constexpr std::uint64_t kTextLookupKey = 0xFFFFFFFF00000000;
// A text entry: its owner, and a pointer to the NUL-terminated text. The
// entry is the game's when its owner holds the owner mark.
inline constexpr std::size_t kTextEntryOwnerField = 0x0;
inline constexpr std::size_t kTextEntryTextField = 0x8;
inline constexpr std::size_t kTextOwnerMarkField = 0x8;

} // namespace ampleform
