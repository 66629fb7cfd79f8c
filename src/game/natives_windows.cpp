/*
 * Finds out who is played and where a ped lies in memory. Natives are called by hash through the
 * bridge, and their results are copied out as handles or 32-bit values, a null result becoming
 * none or 0. Two game routines are instead called by address through the guard, which turns a
 * failed call into 0. The played character is remembered in g_played between calls.
 */
#include "game/natives.h"

#include "base/character.h"
#include "base/host.h"
#include "game/binding.h"
#include "game/guarded_call.h"
#include "game/guarded_memory.h"
#include "game/layout.h"
#include "game/offsets.h"
#include "game/taproot_bridge.h"

#include <initializer_list>

namespace ampleform {
namespace {

constexpr std::uint64_t kPlayerPed = 0x6471F11FF69D8A77;
constexpr std::uint64_t kEntityExists = 0xD1F0E9882BD42914;
constexpr std::uint64_t kEntityModel = 0xE14D40F7F7B2B95D;
constexpr std::uint64_t kCharacterHandle = 0x9A7C26AEB0891C98;
constexpr std::uint64_t kCharacterPedOf = 0x9351E011CE38F58E;
constexpr std::uint64_t kGameTime = 0xED1BC94D87027417;

constexpr double kPlayedCacheSeconds = 2.0;

// The bridge's result area is read at once and never kept.
const std::uint64_t* call_native(std::uint64_t hash, std::initializer_list<std::uint64_t> args) {
    nativeInit(hash);
    for (std::uint64_t arg : args)
        nativePush64(arg);
    return nativeCall();
}

PedHandle handle_result(const std::uint64_t* result) {
    return result ? PedHandle{result[0], result[1]} : PedHandle{};
}

std::uint32_t u32_result(const std::uint64_t* result) {
    return result ? static_cast<std::uint32_t>(result[0]) : 0;
}

bool entity_exists(const PedHandle& handle) {
    return u32_result(call_native(kEntityExists, {handle.low, handle.high})) != 0;
}

// Without the existence check: the played-ped query compares handles only.
PedHandle character_handle_ped(Character character) {
    // Copied out of the bridge's result area before the second native call, which may reuse that
    // area.
    const PedHandle handle =
        handle_result(call_native(kCharacterHandle, {kCharacterIdentity[character]}));
    if (handle.none())
        return {};
    return handle_result(call_native(kCharacterPedOf, {handle.low, handle.high}));
}

// Character::none is an answer worth keeping too, so valid, not character, tells whether the cache
// was ever filled.
struct PlayedCache {
    PedHandle handle;
    Character character = Character::none;
    double time = 0;
    bool valid = false;
};
PlayedCache g_played;

// Carries the call's inputs and its result through the guard's single void pointer.
struct GuardedLookup {
    std::uintptr_t routine;
    std::uint64_t argument;
    std::uintptr_t result;
};

// Owns nothing: a fault skips its frame.
void call_lookup(void* data) {
    auto* lookup = static_cast<GuardedLookup*>(data);
    using Routine = std::uintptr_t (*)(std::uint64_t);
    lookup->result = reinterpret_cast<Routine>(lookup->routine)(lookup->argument);
}

std::uintptr_t lookup_guarded(const GameSite& routine, std::uint64_t argument) {
    GuardedLookup lookup{game_address(routine.offset), argument, 0};
    return run_guarded(call_lookup, &lookup, true) ? lookup.result : 0;
}

} // namespace

Character find_played_character(double clock, PedHandle& played) {
    played = handle_result(call_native(kPlayerPed, {}));
    if (played.none() || !entity_exists(played))
        return Character::none;
    // An answer found at clock 10.0 serves until just before 12.0. A changed handle bypasses it at
    // once, so a character switch shows without delay.
    if (g_played.valid && played == g_played.handle && clock - g_played.time < kPlayedCacheSeconds)
        return g_played.character;

    Character found = Character::none;
    const std::uint32_t model = u32_result(call_native(kEntityModel, {played.low, played.high}));
    for (Character character : kCharacters)
        if (model == kCharacterIdentity[character])
            found = character;
    // Fallback for a ped whose model is neither identity: its handle is compared with each
    // character's own. Testing found first spares the native calls once a match is known.
    for (Character character : kCharacters)
        if (found == Character::none && character_handle_ped(character) == played)
            found = character;

    // Compares with the previous answer, so it must run before g_played is overwritten. A refresh
    // that finds the same ped and character logs nothing.
    if (!g_played.valid || found != g_played.character || !(played == g_played.handle))
        log_message("played ped is %s",
                    found == Character::none ? "not Jason or Lucia" : character_name(found));
    g_played = {played, found, clock, true};
    return found;
}

PedHandle character_ped(Character character) {
    const PedHandle ped = character_handle_ped(character);
    if (ped.none() || !entity_exists(ped))
        return {};
    return ped;
}

std::uintptr_t ped_address(const PedHandle& handle) {
    // The routine takes the address of the handle's 16 bytes.
    alignas(16) std::uint64_t words[2] = {handle.low, handle.high};
    // The array stays on this stack frame until the guarded call has returned.
    return lookup_guarded(kHandleToPedSite, reinterpret_cast<std::uintptr_t>(words));
}

std::uintptr_t entity_lookup(std::uint32_t value) {
    return lookup_guarded(kEntityLookupSite, value);
}

std::uintptr_t model_pointer(std::uintptr_t ped) {
    std::uintptr_t model = 0;
    return read_pointer(ped + kPedModelField, model) ? model : 0;
}

std::int32_t game_time_seconds() {
    // The bits are kept: 0xFFFFFFFF becomes -1, and a null result gives 0.
    return static_cast<std::int32_t>(u32_result(call_native(kGameTime, {})));
}

} // namespace ampleform
