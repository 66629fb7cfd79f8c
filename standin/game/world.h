// The game's world as far as the plug-in sees it: peds with their handles,
// models and bodies laid out in game memory, who is played, which ped is each
// character's, and the values the game itself gives each body. Safe to use
// from the test's thread, the tick's and the game's threads at once.
#pragma once

#include "character_bodies.h"
#include "characters.h"
#include "clothes_registry.h"
#include "entity_chain.h"
#include "entity_registry.h"
#include "game_heap.h"
#include "game_image.h"
#include "outfit.h"
#include "ped_pool.h"
#include "skeleton.h"
#include "skeleton_poses.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace standin {

// A ped as the natives name it: two 64-bit words, low word first; both 0 is none.
struct PedHandle {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    bool operator==(const PedHandle&) const = default;
};

// A ped's first word points to the table of virtual routines of its kind in
// the game's image, which tells its kind: Jason, Lucia and the people around
// them are humans. In either table the routine in slot kSkeletonSlot returns
// the ped's skeleton (its pose object), which the ped holds at
// World::kSkeletonField.
enum class PedKind { human, animal };
inline constexpr std::uint64_t kPedVirtualTableOffset = 0x7C1E480; // the humans'
inline constexpr std::uint64_t kAnimalVirtualTableOffset = 0x7C1E600;
inline constexpr std::size_t kPedVirtualSlots = 32;
inline constexpr std::size_t kSkeletonSlot = 21;
// The routines of the table: the skeleton's, then one for every other slot
// that answers 0.
inline constexpr std::uint64_t kPedRoutinesOffset = 0x1B2C40;

using PedId = int;
inline constexpr PedId kNoPed = -1;

enum class BodyOf { none, jason, lucia };

struct PedSetup {
    std::uint32_t model_hash = kJasonModelHash;
    BodyOf body = BodyOf::jason;
    int level = 0; // the fat level (0 Low .. 3 Max) the game built the body at
    PedKind kind = PedKind::human;
    // Off for a ped whose body the game builds once and leaves, as its pause
    // menu does: the game's frames then apply no values of its own to it.
    bool applied_each_frame = true;
};

// Where a ped lives in game memory.
struct PedView {
    std::byte* address = nullptr; // in the ped pool
    int pool_slot = -1;
    PedHandle handle;
    std::uint32_t entity_key = 0; // the u32 at ped+0x9C; 0 for a ped without a body
    std::byte* model = nullptr;   // the pointer at ped+0x20
    EntityChain chain;            // empty for a ped without a body
    // The skeleton: the body's piece, then the pieces of what it wears; null
    // for a ped without a body.
    std::byte* pose_object = nullptr;
    std::vector<PieceView> pieces;
};

// The call site the game applies a body control from.
enum class ApplySite { own_values, muscle };

// One setter call the game makes when it applies a body.
struct BodyWrite {
    std::byte* block;
    std::uint32_t id;
    float value;
    std::uint64_t fourth; // the setter's fourth argument: the ped's address
    ApplySite site;
};

// Where a broken chain leads.
enum class Trap { unmapped, guard_page };

class World {
  public:
    static constexpr std::size_t kModelField = 0x20;
    static constexpr std::size_t kEntityKeyField = 0x9C;
    static constexpr std::size_t kSkeletonField = 0x80;

    // The peds' skeletons are posed by poses.
    World(GameImage& image, GameHeap& heap, SkeletonPoses& poses);

    // The ped takes the next slot of the pool.
    PedId add_ped(const PedSetup& setup);
    // The ped leaves the world: the natives and routines no longer find it,
    // the game stops applying its body, and its pool slot is freed (its kind
    // word and model pointer cleared). The rest of its memory stays.
    void remove_ped(PedId ped);
    PedView ped(PedId ped) const;
    // Another model: ped+0x20 points to that model's object.
    void set_model(PedId ped, std::uint32_t model_hash);
    void set_played(PedId ped);
    // Puts the outfit on the ped: its skeleton gets the garments' pieces after
    // the body's, and the registry lists its items. A ped with a body only.
    void dress(PedId ped, const Outfit& outfit);
    ClothesRegistry& clothes() { return clothes_; }
    PedPool& pool() { return pool_; }
    void set_character_ped(int character, PedId ped);

    // The value in the ped's block now; none when the block has no such float
    // control or its table or value array is broken.
    std::optional<float> body_value(PedId ped, std::uint32_t id) const;
    // Writes the block's value directly, as the game's own code might.
    void write_body_value(PedId ped, std::uint32_t id, float value);
    // The game builds the ped's body control block anew: a copy of the old
    // one with the values it holds now, which the old one keeps.
    void renew_body_block(PedId ped);
    // The value the game applies to the control every frame, from the site
    // the control's kind gives (muscle controls from the muscle site) unless
    // a site is named.
    void set_own_body_value(PedId ped, std::uint32_t id, float value,
                            std::optional<ApplySite> site = {});
    std::map<std::uint32_t, float> own_body_values(PedId ped) const;
    // Every setter call of one frame of the game applying its bodies.
    std::vector<BodyWrite> own_value_writes() const;

    // Faults along the chain from the entity to the block; mend undoes them.
    void break_chain(PedId ped, ChainLink link, Trap trap);
    // The block's table moves to a copy of its first entries that runs into
    // an uncommitted page: the entries after them can't be read.
    void cut_control_table(PedId ped, std::size_t readable_entries);
    void empty_component_slots(PedId ped);
    void empty_block_slot(PedId ped);
    // The game's entity registries no longer list the ped's entity; its
    // lookup routine still finds it.
    void drop_registry_entry(PedId ped);
    void mend_chain(PedId ped);

    // What the game's routines and natives look up.
    std::byte* entity_record(std::uint32_t key) const;
    std::byte* handle_record(const PedHandle& handle) const;
    PedHandle played_handle() const;
    bool exists(const PedHandle& handle) const;
    std::uint32_t model_hash(const PedHandle& handle) const;
    PedHandle character_ped_handle(int character) const;

  private:
    struct OwnValue {
        float value;
        ApplySite site;
    };
    struct SavedBytes {
        std::byte* at;
        std::uint64_t bytes;
        std::size_t size;
    };
    struct Ped {
        PedView view;
        std::uint32_t model_hash;
        std::byte* entity_record;
        std::byte* handle_record;
        std::map<std::uint32_t, OwnValue> own;
        std::vector<SavedBytes> broken;
        bool applied_each_frame = true;
        bool block_fields_broken = false;
        bool gone = false;
    };

    Ped& with_body(PedId ped);
    Ped& at(PedId ped);
    const Ped& at(PedId ped) const;
    const Ped* find(const PedHandle& handle) const;
    std::byte* model_object(std::uint32_t model_hash);
    void build_body(Ped& ped, Character character, int level);
    void save_and_write(Ped& ped, std::byte* at, const void* bytes, std::size_t size);

    GameHeap& heap_;
    SkeletonPoses& poses_;
    std::byte* human_table_;
    std::byte* animal_table_;
    ClothesRegistry clothes_;
    PedPool pool_;
    EntityRegistry registry_;
    mutable std::mutex mutex_;
    std::vector<Ped> peds_;
    std::map<std::uint32_t, std::byte*> models_;
    PedId played_ = kNoPed;
    std::array<PedId, 2> character_peds_ = {kNoPed, kNoPed};
};

} // namespace standin
