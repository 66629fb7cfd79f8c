// The game's face detail table and the faces in it, the game's routine that
// sends a buffer to the graphics card again, and the layer in front of that
// routine: another program's hook whose jump stands over the routine's first
// eight bytes (its first four pushes). The layer sends the buffer a request
// names, then runs the routine through its trampoline; both note what
// reached them. The table holds every character's face at every detail, and
// slots the plug-in must pass over: empty ones, an entry without face data, a
// face of another kind and a face of someone else.
#pragma once

#include "face_models.h"
#include "game_heap.h"
#include "game_image.h"
#include "mod_hook.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace standin {

inline constexpr std::uint64_t kFaceDetailTableOffset = 0x875A0B8; // 64-bit pointer
inline constexpr std::uint64_t kFaceDetailCountOffset = 0x875A108; // u32
inline constexpr std::size_t kFaceDataPointerField = 0x88;         // in a table entry
inline constexpr std::uint64_t kSendAgainOffset = 0x9B1CC0;
// Where the routine goes on after its first four pushes, which the layer's
// jump covers: four more pushes, its frame and the request kept in it.
inline constexpr std::uint64_t kSendAgainBodyOffset = 0x9B1CC8;
inline constexpr std::uint8_t kSendAgainBodyStart[] = {
    0x56, 0x57, 0x55, 0x53, 0x48, 0x81, 0xEC, 0x38, 0x01, 0x00, 0x00, 0x48, 0x89, 0x4C, 0x24, 0x70};
inline constexpr std::uint64_t kSendAgainGoesOnOffset = 0x9B1CD8;
static_assert(kSendAgainGoesOnOffset == kSendAgainBodyOffset + sizeof kSendAgainBodyStart);

// A request to send a buffer again, as the layer reads it.
inline constexpr std::size_t kRequestFirstLink = 0x20; // points to request + 0x40
inline constexpr std::size_t kRequestFirstLinked = 0x40;
inline constexpr std::size_t kRequestSecondLink = 0x60; // points to request + 0x80
inline constexpr std::size_t kRequestSecondLinked = 0x80;
inline constexpr std::size_t kRequestWordsField = 0x88;  // u32: 8-byte words to send
inline constexpr std::size_t kRequestStrideField = 0x8C; // u16: 8
inline constexpr std::size_t kRequestBufferField = 0x98; // 64-bit: the buffer
inline constexpr std::size_t kRequestSize = 0xA0;

// One call that reached the layer.
struct BufferSend {
    std::uintptr_t request = 0;
    // The request's links, stride and size are a send request's.
    bool well_formed = false;
    std::uintptr_t buffer = 0;
    std::uint32_t words = 0;
    // What was sent: the buffer's bytes at the time.
    std::vector<std::uint8_t> bytes;
};

class FaceDetails {
  public:
    FaceDetails(GameImage& image, GameHeap& heap);
    ~FaceDetails();
    FaceDetails(const FaceDetails&) = delete;
    FaceDetails& operator=(const FaceDetails&) = delete;

    // The game's own face data of a character (0 Jason, 1 Lucia) at a detail.
    const FaceModel& model(int character, int detail) const {
        return models_[character * kFaceDetails + detail];
    }
    std::uintptr_t face_address(int character, int detail) const;
    // The face data in game memory now.
    std::vector<std::uint8_t> face(int character, int detail) const;
    void write_face(int character, int detail, std::span<const std::uint8_t> bytes);
    // The face in game memory is the game's own, byte for byte.
    bool is_own_face(int character, int detail) const;
    bool all_faces_are_own() const;
    // The game loads the face again into new memory, as its own face; the
    // old memory stays.
    void reload_face(int character, int detail);
    std::uint32_t table_slots() const { return static_cast<std::uint32_t>(entries_.size()); }

    // The game sending one of its faces again, as it does itself.
    void send_face_again(int character, int detail);
    std::vector<BufferSend> sends() const;
    // The requests that reached the routine's own code, in order.
    std::vector<std::uintptr_t> routine_requests() const;
    void clear_calls();
    // Off: the calls are only counted, none is kept (game threads sending
    // again and again).
    void set_recording(bool on) { recording_.store(on); }
    // The game's own sends (send_face_again) that reached the routine's code.
    std::uint64_t routine_calls() const { return routine_calls_.load(); }

  private:
    static std::uint64_t layer_detour(std::uintptr_t request, std::uint64_t second,
                                      std::uint64_t third, std::uint64_t fourth);
    static std::uint64_t routine_work(std::uintptr_t request, FaceDetails* self);
    void place_routine();
    void fill_table();
    std::byte* entry_of(int character, int detail) const;
    std::byte* new_face_data(int character, int detail);

    GameImage& image_;
    GameHeap& heap_;
    std::array<FaceModel, kFaceCharacters * kFaceDetails> models_;
    std::vector<std::byte*> entries_;
    std::array<std::byte*, kFaceCharacters * kFaceDetails> entry_of_face_{};
    std::byte* own_request_ = nullptr;
    std::unique_ptr<ModHook> layer_;
    mutable std::mutex mutex_;
    std::vector<BufferSend> sends_;
    std::vector<std::uintptr_t> routine_requests_;
    std::atomic<bool> recording_{true};
    std::atomic<std::uint64_t> routine_calls_{0};
};

} // namespace standin
