// The game's structures as build 1.0.2.1 lays them out, as far as the plug-in
// reads them: the byte offset of each field from the start of its object, and
// the values that mark what a field holds. Where the objects lie is found at
// run time from the offsets of offsets.h; no field of the game is written
// anywhere else, but for the face data's packed vertices: the face codec owns
// that format (faces/face_data.h) and builds without the game's description.
#pragma once

#include "base/character.h"

#include <cstddef>
#include <cstdint>

namespace ampleform {

// Nothing of the game lies at or below this address: a pointer read from
// game memory is followed only when it is above it.
inline constexpr std::uintptr_t kLowestPointer = 0x10000;

// The game's hash for each character: the model of the character's ped, the
// argument of the character native, and the identity word of the character's
// fitness record.
inline constexpr PerCharacter<std::uint32_t> kCharacterIdentity{{0x072B3FF4, 0xD058819F}};

// --- A ped ---
// 64-bit: the ped's kind, the same word for every ped of one kind.
inline constexpr std::size_t kPedKindField = 0;
inline constexpr std::size_t kPedModelField = 0x20;     // 64-bit pointer to the ped's model
inline constexpr std::size_t kPedEntityKeyField = 0x9C; // u32: the entity lookup's argument

// --- The ped pool's header (where the pointer to it lies: offsets.h) ---
// Slot j of the pool lies at the first slot's address + j · the slot size.
inline constexpr std::size_t kPedPoolFirstSlotField = 0; // 64-bit: the first slot's address
inline constexpr std::size_t kPedPoolSlotSizeField = 8;  // u32: bytes per slot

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

// --- A ped's table of virtual routines (its first 64-bit word) ---
// The routine that returns the ped's skeleton (its pose object), called with the ped.
inline constexpr std::size_t kPedSkeletonSlot = 21;

// --- A skeleton: the pose object, its pieces and their bone records ---
inline constexpr std::size_t kSkeletonTransformsField = 0x00; // 64-bit pointer to the buffer
inline constexpr std::size_t kSkeletonPieceCountField = 0x14; // u32
inline constexpr std::size_t kSkeletonPiecesField = 0x18;     // 64-bit piece pointers, one a piece
// u32: the bones whose parents the first piece gives; the bones from this
// index on are extra bones. Never above the bone count.
inline constexpr std::size_t kSkeletonFirstPieceBonesField = 0x1D0;
inline constexpr std::size_t kSkeletonBoneCountField = 0x1D4;      // u32: the bones of all pieces
inline constexpr std::size_t kSkeletonTransformCountField = 0x1D8; // u32
// 64-bit pointer to the i16 parents of the extra bones, from the first extra one.
inline constexpr std::size_t kSkeletonExtraParentsField = 0x198;
inline constexpr std::uint32_t kMostSkeletonPieces = 48;
inline constexpr std::uint32_t kMostSkeletonBones = 4096;
inline constexpr std::uint32_t kMostSkeletonTransforms = 2048;

// A transform: rotation quaternion (x, y, z, w), translation in metres and
// scale, each with a fourth float. The buffer holds m local transforms, one
// more, m model-space transforms, then for each bone the i16 slot of its
// transform (valid when 0 <= slot < m).
struct GameTransform {
    float rotation[4];
    float translation[4];
    float scale[4];
};
static_assert(sizeof(GameTransform) == 48);

// Where the buffer's table of slots begins.
constexpr std::size_t slot_table_offset(std::uint32_t transforms) {
    return (2 * std::size_t{transforms} + 1) * sizeof(GameTransform);
}

// --- The pose jobs that put copies of poses into buffers of their own ---
// A pose job: the pose routine run for an owner, its pose written into a job
// buffer of floats where the index map says.
inline constexpr std::size_t kPoseJobPoseObjectField = 0x30; // 64-bit
inline constexpr std::size_t kPoseJobIndexMapField = 0x38;   // 64-bit
inline constexpr std::size_t kPoseJobOwnerField = 0x40;      // u64
// A copy job: a finished pose copied into a further buffer.
inline constexpr std::size_t kCopyJobDestinationField = 0x28; // 64-bit, 4-byte aligned
inline constexpr std::size_t kCopyJobReadyField = 0x40;       // byte: non-zero for a copy to make
inline constexpr std::size_t kCopyJobSizeField = 0x50;        // u32: the destination's bytes
inline constexpr std::size_t kCopyJobOwnerField = 0x58;       // u64
// An index map: an entry for each bone index; its first u16 is the float
// offset of the bone's translation in a job buffer, the second that of its
// rotation. An offset with the top bit or either of the two low bits set
// means the bone isn't in the buffer.
inline constexpr std::size_t kIndexMapEntrySize = 12;
inline constexpr std::size_t kIndexMapTranslationField = 0;
inline constexpr std::size_t kIndexMapRotationField = 2;
inline constexpr std::uint16_t kNotInJobBuffer = 0x8003;

// A piece: a model's part of the skeleton, its bones numbered on from the
// pieces before it.
inline constexpr std::size_t kPieceBoneArrayField = 0x28; // 64-bit pointer to the bone records
// The first piece's 64-bit pointer to the i16 parents of its bones.
inline constexpr std::size_t kPieceParentsField = 0x40;
inline constexpr std::size_t kPieceBoneCountField = 0x6C; // u16
// A bone record, one after another in the piece's array.
inline constexpr std::size_t kBoneRecordSize = 80;
inline constexpr std::size_t kBoneRestRotationField = 0;     // 4 x f32, x y z w
inline constexpr std::size_t kBoneRestTranslationField = 16; // 3 x f32, metres
inline constexpr std::size_t kBoneNameHashField = 0x1C;      // u32: the name's hash
inline constexpr std::size_t kBoneRestScaleField = 32;       // 3 x f32
inline constexpr std::size_t kBoneNameField = 0x30; // 64-bit pointer to the name, NUL-ended

// --- The record that owns a garment piece ---
// It starts a multiple of kOwnerRecordAlign bytes before the piece, at most
// kOwnerRecordReach before it. A word at most kOwnerPointerSlack bytes past
// its start (and in front of the piece) points to the start, and
// kOwnerNameField bytes past that word lies the pointer to the model's text:
// the model name, then ".#" and more.
inline constexpr std::size_t kOwnerRecordAlign = 128;
inline constexpr std::size_t kOwnerRecordReach = 2048;
inline constexpr std::size_t kOwnerPointerSlack = 24;
inline constexpr std::size_t kOwnerNameField = 144;

// --- The clothes registry (kClothesRegistryStride, -Index and -Entries) ---
// A ped's entity key (kPedEntityKeyField) is a ped's when its kind bits hold
// kPedEntityKind; its index bits name its row of the index table.
inline constexpr std::uint32_t kEntityKindMask = 0x3E0000;
inline constexpr std::uint32_t kPedEntityKind = 0x60000;
inline constexpr std::uint32_t kEntityIndexMask = 0x1FFFF;
// A row of the index table is `stride` u16; this column is the row's clothes
// entry, or kNoClothesEntry.
inline constexpr std::size_t kClothesIndexColumn = 7;
inline constexpr std::uint16_t kNoClothesEntry = 0xFFFF;
// In the registry: where its entries start and the size of one, 64-bit each.
inline constexpr std::size_t kClothesEntriesStartField = 112;
inline constexpr std::size_t kClothesEntrySizeField = 120;
// In an entry: the number of items worn (u32), then pointers to blocks of
// three item slots; a slot, kClothesItemSlotSize bytes, points to the item's
// record, whose word at kClothesItemField holds the item id in its low half
// and the category's name hash in its high half.
inline constexpr std::size_t kClothesItemCountField = 352;
inline constexpr std::size_t kClothesItemBlocksField = 360;
inline constexpr std::size_t kClothesItemsPerBlock = 3;
inline constexpr std::size_t kClothesItemSlotSize = 40;
inline constexpr std::size_t kClothesItemField = 80;
inline constexpr std::uint32_t kMostClothesItems = 256;
// --- The entity registries (kEntityRegistryStride, -Index, -Data and -Slot) ---
// 32 registries one after another; an entity value's kind bits name its
// registry, whose fields lie that many registry sizes past the offsets.
inline constexpr std::size_t kEntityRegistrySize = 0x238;
inline constexpr int kEntityKindShift = 17;
inline constexpr std::uint32_t kEntityRegistryMask = 0x1F;
// The index table holds `stride` u16 per entity index; the registry's slot
// byte names the column, and a column's entry the entity's record number.
inline constexpr std::uint8_t kNoRegistrySlot = 0xFF;
inline constexpr std::uint16_t kNoRegistryEntry = 0xFFFF;
// The data table: for each slot a 64-bit base and a 64-bit step, the record
// of number i at base + i · step, the entity's address in it.
inline constexpr std::size_t kRegistryDataEntrySize = 16;
inline constexpr std::size_t kRegistryRecordEntityField = 0x30;

// --- The face detail table (where it lies and its count: offsets.h) ---
// 64-bit entry pointers, one for each slot; an entry leads to its face data.
inline constexpr std::size_t kFaceDetailDataField = 0x88; // 64-bit pointer to the face data

// --- A request to send a buffer again, as the face layer reads it ---
// The request points into itself at two places; the rest of it is 0.
inline constexpr std::size_t kBufferRequestFirstLink = 0x20;  // 64-bit: request + 0x40
inline constexpr std::size_t kBufferRequestSecondLink = 0x60; // 64-bit: request + 0x80
inline constexpr std::size_t kBufferRequestFirstTarget = 0x40;
inline constexpr std::size_t kBufferRequestSecondTarget = 0x80;
inline constexpr std::size_t kBufferRequestWordsField = 0x88;  // u32: the buffer's 8-byte words
inline constexpr std::size_t kBufferRequestStrideField = 0x8C; // u16: a word's bytes, 8
inline constexpr std::size_t kBufferRequestDataField = 0x98;   // 64-bit: the buffer
inline constexpr std::size_t kBufferRequestSize = 0xA0;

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
// Each character's text a Body Fat row is pointed at to show a stage name.
inline constexpr PerCharacter<std::uint32_t> kRowTexts{{0xFDBAFF06, 0x0EDC8CBE}};
// The 64-bit key the text lookup takes the address of.
inline constexpr std::uint64_t kTextLookupKey = 0xFFFFFFFF00000000;
// A text entry: its owner, and a pointer to the NUL-terminated text. The
// entry is the game's when its owner holds the owner mark.
inline constexpr std::size_t kTextEntryOwnerField = 0x0;
inline constexpr std::size_t kTextEntryTextField = 0x8;
inline constexpr std::size_t kTextOwnerMarkField = 0x8;

} // namespace ampleform
