/*
 * Answers native calls by their hash from the world and a settable clock, and logs each one.
 * dispatch is a plain function for the bridge, finds its object through ctx, lets run fill in the
 * result and then appends the call to the log. run writes just the slots it has an answer for, so
 * the caller must pass the result zeroed. The mutex guards the log alone.
 */
#include "natives.h"

namespace standin {
namespace {

// A handle fills two of the four slots; the other two keep what they held.
void put_handle(const PedHandle& handle, std::uint64_t result[4]) {
    result[0] = handle.low;
    result[1] = handle.high;
}

// The handle in the first two arguments; none when they are missing.
PedHandle handle_argument(const std::vector<std::uint64_t>& args) {
    // A single argument is half a handle and counts as missing.
    return args.size() >= 2 ? PedHandle{args[0], args[1]} : PedHandle{};
}

int character_of_identity(std::uint64_t identity) {
    if (identity == kJasonModelHash) {
        return 0;
    }
    // -1 stands for neither character; callers must test for it before using the result as an
    // index.
    return identity == kLuciaModelHash ? 1 : -1;
}

int character_of_handle(const PedHandle& handle) {
    for (int character = 0; character < 2; ++character) {
        if (kCharacterHandles[character] == handle) {
            return character;
        }
    }
    return -1;
}

} // namespace

void Natives::dispatch(void* ctx, std::uint64_t hash, const std::uint64_t* args, int count,
                       std::uint64_t result[4]) {
    auto* self = static_cast<Natives*>(ctx);
    // Copied because the log keeps the arguments after the caller's array may be gone.
    std::vector<std::uint64_t> arguments(args, args + count);
    // Runs before the lock is taken, so a slow answer doesn't hold up other threads at the log.
    self->run(hash, arguments, result);
    std::lock_guard lock(self->calls_mutex_);
    self->calls_.push_back({hash, std::move(arguments)});
}

std::vector<NativeCall> Natives::calls() const {
    // The caller gets a copy taken under the lock, which later calls don't change.
    std::lock_guard lock(calls_mutex_);
    return calls_;
}

void Natives::clear_calls() {
    std::lock_guard lock(calls_mutex_);
    calls_.clear();
}

// Unknown natives and unknown arguments leave the zeroed result as it is.
void Natives::run(std::uint64_t hash, const std::vector<std::uint64_t>& args,
                  std::uint64_t result[4]) const {
    switch (hash) {
    case kPlayedPedNative:
        put_handle(world_.played_handle(), result);
        break;
    case kPedExistsNative:
        result[0] = world_.exists(handle_argument(args)) ? 1 : 0;
        break;
    case kModelHashNative:
        result[0] = world_.model_hash(handle_argument(args));
        break;
    case kCharacterHandleNative:
        // The test for an empty list comes first, as args[0] may not be read without it.
        if (const int character = args.empty() ? -1 : character_of_identity(args[0]);
            character >= 0) {
            put_handle(kCharacterHandles[character], result);
        }
        break;
    case kCharacterPedNative:
        // Two steps: the fixed character handle gives the index, and the world gives the handle of
        // that character's ped.
        if (const int character = character_of_handle(handle_argument(args)); character >= 0) {
            put_handle(world_.character_ped_handle(character), result);
        }
        break;
    case kGameTimeNative:
        result[0] = game_time_.load();
        break;
    default:
        break;
    }
}

} // namespace standin
