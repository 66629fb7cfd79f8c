/*
 * Builds peds and their bodies as raw records in game memory, keeps a Ped entry beside each, and
 * answers lookups by id, handle or entity key. A ped is added first; its id is its index in peds_,
 * and removal only marks the entry, so ids and handles are not reused. Public methods that touch
 * the peds take mutex_ and then use private helpers that assume it is held. Faults put on a ped's
 * chain go through save_and_write, which keeps the old bytes until mend_chain puts them back.
 */
#include "world.h"

#include "body_block.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <stdexcept>

namespace standin {
namespace {

// The entity key is the last field written: it starts at 0x9C and takes four bytes, so a ped ends
// at 0xA0.
constexpr std::size_t kPedSize = 0xA0;
static_assert(kPedSize <= kPedSlotSize, "a ped fits its pool slot");
constexpr std::size_t kModelSize = 0x40;
constexpr std::size_t kEntityRecordSize = 16; // u32 key, u32 0, entity
constexpr std::size_t kEntityRecordObject = 8;
constexpr std::size_t kHandleRecordSize = 24; // low word, high word, ped
constexpr std::size_t kHandleRecordPed = 16;

// The control table a body is built from: the character's sliders at this level plus four other
// entries. With nine sliders, the non-float control goes in at index 3, the first foreign one at
// the front moves it to 4, the second goes in at 11 / 2 = 5 and the third at the end, which gives
// twelve entries. Code that finds controls by position rather than by id and tag would therefore
// read the wrong ones.
std::vector<ControlEntry> body_entries(Character character, int level) {
    std::vector<ControlEntry> entries;
    for (const BodyControl& control : character_body(character, level)) {
        entries.push_back({control.id, kFloatControlTag, control.value});
    }
    // The game's table mixes in controls that are no sliders' and one that is
    // no float, spread over the table.
    const std::vector<BodyControl> foreign = foreign_controls();
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 3),
                   {non_float_control(character), kVectorControlTag, 1.0f});
    entries.insert(entries.begin(), {foreign[0].id, kFloatControlTag, foreign[0].value});
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2),
                   {foreign[1].id, kFloatControlTag, foreign[1].value});
    entries.push_back({foreign[2].id, kFloatControlTag, foreign[2].value});
    return entries;
}

// Slot kSkeletonSlot: mov rax, [rcx + kSkeletonField]; ret. Every other
// slot: xor eax, eax; ret.
void place_virtual_table(GameImage& image) {
    CodeBuilder code(image.address(kPedRoutinesOffset));
    code.bytes({0x48, 0x8B, 0x81});
    const auto field = static_cast<std::uint32_t>(World::kSkeletonField);
    // This form of the instruction takes a four-byte displacement, so the field offset 0x80 is
    // written as a full 32-bit value; one signed byte could not hold it.
    code.bytes(std::span(reinterpret_cast<const std::uint8_t*>(&field), sizeof field));
    code.ret();
    // Taken between the two routines, since this is where the second one starts; origin() stays
    // the start of the first.
    const std::uintptr_t nothing = code.here();
    code.bytes({0x31, 0xC0});
    code.ret();
    image.place(code);
    std::array<std::uintptr_t, kPedVirtualSlots> slots;
    slots.fill(nothing);
    slots[kSkeletonSlot] = code.origin();
    image.write_value(kPedVirtualTableOffset, slots);
    image.write_value(kAnimalVirtualTableOffset, slots);
}

// The value a ped's bones grow with.
const float* growth_drive(const EntityChain& chain) {
    return float_value_slot(chain.block, kBellyFatControl);
}

ApplySite site_of(std::uint32_t id) {
    return is_muscle_control(id) ? ApplySite::muscle : ApplySite::own_values;
}

} // namespace

// The chain types and virtual tables are in the image before a ped can be added, because add_ped
// stores the tables' addresses in the peds.
World::World(GameImage& image, GameHeap& heap, SkeletonPoses& poses)
    : heap_(heap), poses_(poses), human_table_(image.at(kPedVirtualTableOffset)),
      animal_table_(image.at(kAnimalVirtualTableOffset)), clothes_(image, heap),
      pool_(image, heap) {
    write_chain_types(image);
    place_virtual_table(image);
}

// Throws on a level outside 0 to 3 before it takes a pool slot. The entry joins peds_ only once
// its memory is filled in, and growing peds_ invalidates references and pointers to earlier
// entries, so those must not outlive the lock.
PedId World::add_ped(const PedSetup& setup) {
    if (setup.level < 0 || setup.level > 3) {
        throw std::invalid_argument("fat levels go from 0 to 3");
    }
    std::lock_guard lock(mutex_);
    const auto number = static_cast<std::uint64_t>(peds_.size());
    Ped ped{};
    ped.view.address = pool_.take_slot();
    ped.view.pool_slot = pool_.slot_of(ped.view.address);
    put(ped.view.address, setup.kind == PedKind::human ? human_table_ : animal_table_);
    // Derived from the index, so each ped's handle differs and neither word is 0 for the first:
    // ped 0 gets 0x40010 and 0x7E00000000000001, ped 1 gets 0x40020 and 0x7E00000000000002.
    ped.view.handle = {0x40010 + 0x10 * number, 0x7E00000000000001 + number};
    ped.model_hash = setup.model_hash;
    ped.view.model = model_object(setup.model_hash);
    put(ped.view.address + kModelField, ped.view.model);
    ped.handle_record = heap_.allocate(kHandleRecordSize);
    put(ped.handle_record, ped.view.handle.low);
    put(ped.handle_record + 8, ped.view.handle.high);
    put(ped.handle_record + kHandleRecordPed, ped.view.address);
    if (setup.body != BodyOf::none) {
        // Index plus one keeps the step non-zero: ped 0 adds 0x107, ped 1 adds 0x20E. A ped
        // without a body keeps key 0, which entity_record() never matches.
        ped.view.entity_key =
            0xC00000 + kPedKeyKind + 0x107 * static_cast<std::uint32_t>(number + 1);
        put(ped.view.address + kEntityKeyField, ped.view.entity_key);
        build_body(ped, setup.body == BodyOf::jason ? Character::jason : Character::lucia,
                   setup.level);
    }
    peds_.push_back(std::move(ped));
    return static_cast<PedId>(peds_.size() - 1);
}

// Needs view.address and view.entity_key set already, as it writes to the one and copies the other
// into the entity record. The chain comes before the pose object's attachment because the bones'
// growth is driven by a value in the new block.
void World::build_body(Ped& ped, Character character, int level) {
    const std::vector<ControlEntry> entries = body_entries(character, level);
    ped.view.chain = build_entity_chain(heap_, build_body_block(heap_, entries));
    ped.view.pose_object = build_pose_object(heap_);
    ped.view.pieces = set_pieces(heap_, ped.view.pose_object, {body_piece()});
    poses_.attach(ped.view.pose_object, {body_piece()}, growth_drive(ped.view.chain));
    put(ped.view.address + kSkeletonField, ped.view.pose_object);
    ped.entity_record = heap_.allocate(kEntityRecordSize);
    put(ped.entity_record, ped.view.entity_key);
    put(ped.entity_record + kEntityRecordObject, ped.view.chain.entity);
    // The game's own values start equal to the block's, so applying them changes nothing until
    // set_own_body_value is called. The non-float control is left out, the foreign float ones are
    // not.
    for (const ControlEntry& entry : entries) {
        if (entry.tag == kFloatControlTag) {
            ped.own[entry.id] = {entry.value, site_of(entry.id)};
        }
    }
}

// The entry stays in peds_ with gone set, so later ids don't shift and ped() still returns its
// view.
void World::remove_ped(PedId ped) {
    std::lock_guard lock(mutex_);
    Ped& record = at(ped);
    record.gone = true;
    put(record.view.address, std::uintptr_t{0});
    put(record.view.address + kModelField, std::uintptr_t{0});
    if (record.view.pose_object != nullptr) {
        poses_.retire(record.view.pose_object);
    }
}

PedView World::ped(PedId ped) const {
    std::lock_guard lock(mutex_);
    return at(ped).view;
}

void World::set_model(PedId ped, std::uint32_t model_hash) {
    std::lock_guard lock(mutex_);
    Ped& record = at(ped);
    // The hash answers the natives and the pointer serves code that reads the ped's memory, so
    // both change together under the lock.
    record.model_hash = model_hash;
    record.view.model = model_object(model_hash);
    put(record.view.address + kModelField, record.view.model);
}

void World::dress(PedId ped, const Outfit& outfit) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    // Starts from the full body piece each time, so bones that an earlier outfit took away come
    // back unless this one lacks them too. The body stays first, ahead of the garments.
    std::vector<PieceSetup> pieces = {body_piece()};
    std::erase_if(pieces[0].bones, [&](const BoneSetup& bone) {
        return std::find(outfit.body_lacks.begin(), outfit.body_lacks.end(), bone.name) !=
               outfit.body_lacks.end();
    });
    pieces.insert(pieces.end(), outfit.pieces.begin(), outfit.pieces.end());
    record.view.pieces = set_pieces(heap_, record.view.pose_object, pieces);
    poses_.attach(record.view.pose_object, pieces, growth_drive(record.view.chain));
    clothes_.set_items(record.view.entity_key, outfit.items);
}

void World::set_played(PedId ped) {
    std::lock_guard lock(mutex_);
    // kNoPed clears the choice. For any other id, at() is called only for its exception, so an id
    // that was never given out is refused before it is stored.
    if (ped != kNoPed) {
        at(ped);
    }
    played_ = ped;
}

void World::set_character_ped(int character, PedId ped) {
    std::lock_guard lock(mutex_);
    if (ped != kNoPed) {
        at(ped);
    }
    // There are two places, so characters other than 0 and 1 throw; a negative number becomes a
    // huge index and throws as well.
    character_peds_.at(static_cast<std::size_t>(character)) = ped;
}

std::optional<float> World::body_value(PedId ped, std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const Ped& record = at(ped);
    // view.chain.block is a direct pointer, so the value stays readable while a link before the
    // block is broken. Only a broken table or value array, which float_value_slot has to follow,
    // gives none.
    if (record.view.chain.block == nullptr || record.block_fields_broken) {
        return std::nullopt;
    }
    float* slot = float_value_slot(record.view.chain.block, id);
    if (slot == nullptr) {
        return std::nullopt;
    }
    // own_value_writes() hands the block's address to callers that use it outside this lock, so
    // the float is read atomically. Relaxed order is enough because no other data depends on it.
    return std::atomic_ref(*slot).load(std::memory_order_relaxed);
}

void World::write_body_value(PedId ped, std::uint32_t id, float value) {
    std::lock_guard lock(mutex_);
    const Ped& record = at(ped);
    if (record.view.chain.block == nullptr || record.block_fields_broken) {
        throw std::logic_error("no block to write to");
    }
    // An id the block has no float for is ignored, while a missing or broken block throws.
    if (float* slot = float_value_slot(record.view.chain.block, id)) {
        std::atomic_ref(*slot).store(value, std::memory_order_relaxed);
    }
}

void World::renew_body_block(PedId ped) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    // The new block is stored in the view and in the chain's link, so direct access and a walk
    // from the entity reach the same block.
    record.view.chain.block = copy_body_block(heap_, record.view.chain.block);
    put(link_field(record.view.chain, ChainLink::block), record.view.chain.block);
}

void World::set_own_body_value(PedId ped, std::uint32_t id, float value,
                               std::optional<ApplySite> site) {
    std::lock_guard lock(mutex_);
    // Replaces the whole entry: a call without a site goes back to the one site_of gives, even if
    // an earlier call named another. The block itself isn't touched here.
    at(ped).own[id] = {value, site.value_or(site_of(id))};
}

std::map<std::uint32_t, float> World::own_body_values(PedId ped) const {
    std::lock_guard lock(mutex_);
    std::map<std::uint32_t, float> values;
    for (const auto& [id, own] : at(ped).own) {
        values[id] = own.value;
    }
    return values;
}

// A ped whose block fields lead nowhere is left alone: the setter would fault
// on the game's thread.
std::vector<BodyWrite> World::own_value_writes() const {
    std::lock_guard lock(mutex_);
    std::vector<BodyWrite> writes;
    for (const Ped& ped : peds_) {
        if (ped.gone || ped.view.chain.block == nullptr || ped.block_fields_broken) {
            continue;
        }
        for (const auto& [id, own] : ped.own) {
            writes.push_back({ped.view.chain.block, id, own.value,
                              reinterpret_cast<std::uint64_t>(ped.view.address), own.site});
        }
    }
    return writes;
}

void World::break_chain(PedId ped, ChainLink link, Trap trap) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    const std::byte* target = trap == Trap::unmapped ? heap_.unmapped_page() : heap_.guard_page();
    save_and_write(record, link_field(record.view.chain, link), &target, sizeof target);
    // These two fields lie inside the block, so reading a value by the direct block pointer would
    // run into the trap. The other links lie before the block and leave that way open.
    if (link == ChainLink::control_table || link == ChainLink::value_array) {
        record.block_fields_broken = true;
    }
}

void World::cut_control_table(PedId ped, std::size_t readable_entries) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    std::byte* field = link_field(record.view.chain, ChainLink::control_table);
    const auto* table = get<const std::byte*>(field);
    // The copy ends exactly at the page's end: with 3 readable entries it starts 3 *
    // kControlEntrySize bytes before it, and with 0 the table points at the end itself. The
    // block's count isn't lowered, so a reader that trusts it goes on past the last readable
    // entry.
    const std::size_t kept = kControlEntrySize * readable_entries;
    if (readable_entries > get<std::uint32_t>(record.view.chain.block + kControlCountField) ||
        kept > 0x1000) {
        throw std::invalid_argument("more entries than the table or the page holds");
    }
    std::byte* copy = heap_.cut_page_end() - kept;
    std::memcpy(copy, table, kept);
    save_and_write(record, field, &copy, sizeof copy);
    record.block_fields_broken = true;
}

void World::empty_component_slots(PedId ped) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    std::uint8_t empty[6];
    std::memset(empty, kEmptyComponentSlot, sizeof empty);
    save_and_write(record, first_component_slots(record.view.chain), empty, sizeof empty);
}

void World::empty_block_slot(PedId ped) {
    std::lock_guard lock(mutex_);
    Ped& record = with_body(ped);
    save_and_write(record, block_slot(record.view.chain), &kNoBlock, 1);
}

void World::mend_chain(PedId ped) {
    std::lock_guard lock(mutex_);
    Ped& record = at(ped);
    // Newest first, because a field broken twice has the first trap saved as its second old value;
    // undoing in the order of breaking would leave that trap in place.
    for (auto saved = record.broken.rbegin(); saved != record.broken.rend(); ++saved) {
        std::memcpy(saved->at, &saved->bytes, saved->size);
    }
    record.broken.clear();
    record.block_fields_broken = false;
}

std::byte* World::entity_record(std::uint32_t key) const {
    std::lock_guard lock(mutex_);
    for (const Ped& ped : peds_) {
        if (!ped.gone && key != 0 && ped.view.entity_key == key) {
            return ped.entity_record;
        }
    }
    return nullptr;
}

std::byte* World::handle_record(const PedHandle& handle) const {
    std::lock_guard lock(mutex_);
    const Ped* ped = find(handle);
    return ped != nullptr ? ped->handle_record : nullptr;
}

PedHandle World::played_handle() const {
    std::lock_guard lock(mutex_);
    return played_ == kNoPed ? PedHandle{} : at(played_).view.handle;
}

bool World::exists(const PedHandle& handle) const {
    std::lock_guard lock(mutex_);
    return find(handle) != nullptr;
}

std::uint32_t World::model_hash(const PedHandle& handle) const {
    std::lock_guard lock(mutex_);
    const Ped* ped = find(handle);
    return ped != nullptr ? ped->model_hash : 0;
}

PedHandle World::character_ped_handle(int character) const {
    std::lock_guard lock(mutex_);
    const PedId ped = character_peds_.at(static_cast<std::size_t>(character));
    return ped == kNoPed ? PedHandle{} : at(ped).view.handle;
}

// For methods that need a chain: throws on a ped built without a body, and through at() on an
// unknown id. Like the helpers below it takes no lock, since mutex_ is not recursive and its
// callers already hold it.
World::Ped& World::with_body(PedId ped) {
    Ped& record = at(ped);
    if (record.view.chain.block == nullptr) {
        throw std::logic_error("a ped without a body has no chain");
    }
    return record;
}

World::Ped& World::at(PedId ped) {
    return peds_.at(static_cast<std::size_t>(ped));
}

const World::Ped& World::at(PedId ped) const {
    return peds_.at(static_cast<std::size_t>(ped));
}

// Skips removed peds, which is how they vanish from exists(), handle_record() and model_hash().
// The none handle matches no ped, as every ped's words are non-zero.
const World::Ped* World::find(const PedHandle& handle) const {
    for (const Ped& ped : peds_) {
        if (!ped.gone && ped.view.handle == handle) {
            return &ped;
        }
    }
    return nullptr;
}

// Peds with the same hash share one object: the first request allocates it and later ones get the
// same address.
std::byte* World::model_object(std::uint32_t model_hash) {
    auto [model, added] = models_.try_emplace(model_hash, nullptr);
    if (added) {
        model->second = heap_.allocate(kModelSize);
    }
    return model->second;
}

// The old bytes go into one 64-bit word, so size must be at most 8; the callers write a pointer,
// six slots or one slot. They are saved before the write, or mend_chain would restore the fault
// itself.
void World::save_and_write(Ped& ped, std::byte* at, const void* bytes, std::size_t size) {
    SavedBytes saved{at, 0, size};
    std::memcpy(&saved.bytes, at, size);
    ped.broken.push_back(saved);
    std::memcpy(at, bytes, size);
}

} // namespace standin
