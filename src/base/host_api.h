// The table of host operations Kindler hands to kindler_addon_init, and the
// identity record kindler_addon_info fills. Both layouts are the host's; the
// offsets are pinned below so a wrong field can never compile.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ampleform {

using FrameCallback = void (*)(void* callback_ctx, double seconds);
using ButtonCallback = void (*)(void* callback_ctx);
using ToggleCallback = void (*)(void* callback_ctx, std::int32_t on);
using IntSliderCallback = void (*)(void* callback_ctx, std::int32_t value);
using FloatSliderCallback = void (*)(void* callback_ctx, float value);
using ChoiceCallback = std::int32_t (*)(void* callback_ctx, std::int32_t index);
using TextRowCallback = void (*)(void* callback_ctx, char* buffer, std::uint32_t capacity);
using EventCallback = void (*)(void* callback_ctx);

using PageId = std::int32_t;
using RowId = std::int32_t;

// Calls take ctx first, while callbacks get callback_ctx; both are void*, so the compiler would
// not notice a swap. The reserved fields hold the places between the known ones: dropping a
// pointer-sized one moves every later field 8 bytes down.
struct HostApi {
    std::uint32_t size;
    std::uint8_t reserved_04[0x24];
    void* ctx;
    void (*add_frame_callback)(void* ctx, FrameCallback callback, void* callback_ctx);
    void* reserved_38[2];
    PageId (*create_page)(void* ctx, const char* title);
    void* reserved_50;
    RowId (*add_button)(void* ctx, PageId page, const char* label, const char* tip,
                        ButtonCallback callback, void* callback_ctx);
    // On and off cross as a 32-bit integer, here and in ToggleCallback, so neither side depends on
    // the other's size of bool.
    RowId (*add_toggle)(void* ctx, PageId page, const char* label, const char* tip,
                        std::int32_t initial, ToggleCallback callback, void* callback_ctx);
    RowId (*add_int_slider)(void* ctx, PageId page, const char* label, const char* tip,
                            std::int32_t value, std::int32_t min, std::int32_t max,
                            std::int32_t step, const char* format, IntSliderCallback callback,
                            void* callback_ctx);
    RowId (*add_float_slider)(void* ctx, PageId page, const char* label, const char* tip,
                              float value, float min, float max, float step, const char* format,
                              FloatSliderCallback callback, void* callback_ctx);
    // ChoiceCallback is the one callback type that returns a value, so a void function can not
    // stand in for it. items carries no length of its own; count must not exceed the pointers it
    // holds.
    RowId (*add_choice)(void* ctx, PageId page, const char* label, const char* tip,
                        const char* const* items, std::int32_t count, std::int32_t initial,
                        ChoiceCallback callback, void* callback_ctx);
    // PageId and RowId are both names for std::int32_t, so swapping page and target, or passing a
    // row for a page, still compiles.
    RowId (*add_page_link)(void* ctx, PageId page, const char* label, const char* tip,
                           PageId target);
    RowId (*add_text_row)(void* ctx, PageId page, const char* label, const char* tip,
                          TextRowCallback callback, void* callback_ctx);
    void* reserved_90[3];
    void (*set_int_value)(void* ctx, RowId row, std::int32_t value);
    // A float handed to set_int_value by mistake converts silently, 0.35 becoming 0, so the call
    // has to match the kind of slider the row was made as.
    void (*set_float_value)(void* ctx, RowId row, float value);
    void* reserved_b8[2];
    void (*show_notice)(void* ctx, const char* text);
    void (*log)(void* ctx, std::int32_t level, const char* text);
    void (*add_event_callback)(void* ctx, std::int32_t kind, EventCallback callback,
                               void* callback_ctx);
    void* reserved_e0;
    void (*clear_page)(void* ctx, PageId page);
    void (*set_row_enabled)(void* ctx, RowId row, std::int32_t on);
    void* reserved_f8;
    std::int32_t (*get_data_folder)(void* ctx, char* buffer, std::uint32_t capacity);
    // Bit 0 has to be tested with a mask: a state of 3 has it set but does not equal 1.
    std::int32_t (*get_menu_state)(void* ctx);
    void* reserved_110[2];
    RowId (*add_heading)(void* ctx, PageId page, const char* text);
    void* reserved_128[2];
    // Starts at 0x138 = 312, and its 8 bytes end the table at 320. A pointer added below it needs
    // kMinHostApiSize raised by 8.
    void (*mark_row)(void* ctx, RowId row, std::int32_t value);
};

// The table must reach up to and including mark_row.
inline constexpr std::uint32_t kMinHostApiSize = 320;

// An added or dropped field shifts those after it and stops the build here. Only places are
// checked: a changed parameter list leaves a pointer's size and offset as they were, so signatures
// must be compared with the host's by hand.
static_assert(offsetof(HostApi, ctx) == 0x28);
static_assert(offsetof(HostApi, add_frame_callback) == 0x30);
static_assert(offsetof(HostApi, create_page) == 0x48);
static_assert(offsetof(HostApi, add_button) == 0x58);
static_assert(offsetof(HostApi, add_toggle) == 0x60);
static_assert(offsetof(HostApi, add_int_slider) == 0x68);
static_assert(offsetof(HostApi, add_float_slider) == 0x70);
static_assert(offsetof(HostApi, add_choice) == 0x78);
static_assert(offsetof(HostApi, add_page_link) == 0x80);
static_assert(offsetof(HostApi, add_text_row) == 0x88);
static_assert(offsetof(HostApi, set_int_value) == 0xa8);
static_assert(offsetof(HostApi, set_float_value) == 0xb0);
static_assert(offsetof(HostApi, show_notice) == 0xc8);
static_assert(offsetof(HostApi, log) == 0xd0);
static_assert(offsetof(HostApi, add_event_callback) == 0xd8);
static_assert(offsetof(HostApi, clear_page) == 0xe8);
static_assert(offsetof(HostApi, set_row_enabled) == 0xf0);
static_assert(offsetof(HostApi, get_data_folder) == 0x100);
static_assert(offsetof(HostApi, get_menu_state) == 0x108);
static_assert(offsetof(HostApi, add_heading) == 0x120);
static_assert(offsetof(HostApi, mark_row) == 0x138);
static_assert(sizeof(HostApi) == kMinHostApiSize);

// The record kindler_addon_info fills; the host owns it. The host reads the two
// version fields as the versions of the host table and of this record that the
// plug-in was written against; both are 1.
struct PluginInfo {
    std::uint8_t host_0[4];
    std::uint32_t api_version;
    std::uint32_t info_version;
    std::uint8_t host_12[4];
    // A string of up to 64 characters fits with its terminating zero, 96 in name and 32 in
    // version. Character arrays need no padding between them: 16 + 65 = 81 and 81 + 97 = 178.
    char id[65];
    char name[97];
    char version[33];
};

static_assert(offsetof(PluginInfo, api_version) == 4);
static_assert(offsetof(PluginInfo, info_version) == 8);
static_assert(offsetof(PluginInfo, id) == 16);
static_assert(offsetof(PluginInfo, name) == 81);
static_assert(offsetof(PluginInfo, version) == 178);

} // namespace ampleform
