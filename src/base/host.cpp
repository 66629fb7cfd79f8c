/*
 * Forwards the plug-in's menu, callback, log and notice calls to the function table of the
 * attached host, passing that table's ctx along as the first argument. While no host is attached
 * the wrappers still return: ids come back as -1, the menu state as 0, the data folder as false,
 * and calls without a result do nothing. attach publishes the table and detach withdraws it, both
 * through one atomic pointer that each wrapper reads anew. The two printf-style functions at the
 * end format their text first and then take the same path.
 */
#include "base/host.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ampleform::host {
namespace {

// ctx is written before the table is published, so a reader that sees the
// table also sees its ctx.
void* g_ctx = nullptr;
// Null while no host is attached.
std::atomic<const HostApi*> g_api{nullptr};

// The acquire pairs with the release in attach, and the order of ctx and table rests on that pair.
// Wrappers keep the result in a local and test and call through that one, so a detach in between
// cannot turn the pointer null under them.
const HostApi* api() {
    return g_api.load(std::memory_order_acquire);
}

} // namespace

// The table must not be null, since its ctx is read here. Only the pointer is kept, so the table
// has to outlive every call made through it; ctx is copied once, and a later change to it in the
// table goes unnoticed.
void attach(const HostApi* table) {
    g_ctx = table->ctx;
    g_api.store(table, std::memory_order_release);
}

// g_ctx stays as it was, so a call that has already loaded the table still passes the ctx
// belonging to it. Nothing here waits for such a call to return.
void detach() {
    g_api.store(nullptr, std::memory_order_release);
}

bool attached() {
    return api() != nullptr;
}

// Without a host the result is -1, as it is for the rows below, so callers can tell that nothing
// was created.
PageId create_page(const char* title) {
    const HostApi* table = api();
    return table ? table->create_page(g_ctx, title) : -1;
}

RowId add_button(PageId page, const char* label, const char* tip, ButtonCallback callback,
                 void* callback_ctx) {
    const HostApi* table = api();
    return table ? table->add_button(g_ctx, page, label, tip, callback, callback_ctx) : -1;
}

RowId add_toggle(PageId page, const char* label, const char* tip, bool initial,
                 ToggleCallback callback, void* callback_ctx) {
    const HostApi* table = api();
    // The table takes the flag as an int, so the bool is passed as 1 or 0.
    return table
               ? table->add_toggle(g_ctx, page, label, tip, initial ? 1 : 0, callback, callback_ctx)
               : -1;
}

RowId add_int_slider(PageId page, const char* label, const char* tip, int value, int min, int max,
                     int step, const char* format, IntSliderCallback callback, void* callback_ctx) {
    const HostApi* table = api();
    return table ? table->add_int_slider(g_ctx, page, label, tip, value, min, max, step, format,
                                         callback, callback_ctx)
                 : -1;
}

RowId add_float_slider(PageId page, const char* label, const char* tip, float value, float min,
                       float max, float step, const char* format, FloatSliderCallback callback,
                       void* callback_ctx) {
    const HostApi* table = api();
    return table ? table->add_float_slider(g_ctx, page, label, tip, value, min, max, step, format,
                                           callback, callback_ctx)
                 : -1;
}

RowId add_choice(PageId page, const char* label, const char* tip, const char* const* items,
                 int count, int initial, ChoiceCallback callback, void* callback_ctx) {
    const HostApi* table = api();
    return table ? table->add_choice(g_ctx, page, label, tip, items, count, initial, callback,
                                     callback_ctx)
                 : -1;
}

RowId add_heading(PageId page, const char* text) {
    const HostApi* table = api();
    return table ? table->add_heading(g_ctx, page, text) : -1;
}

RowId add_page_link(PageId page, const char* label, const char* tip, PageId target) {
    const HostApi* table = api();
    return table ? table->add_page_link(g_ctx, page, label, tip, target) : -1;
}

RowId add_text_row(PageId page, const char* label, const char* tip, TextRowCallback callback,
                   void* callback_ctx) {
    const HostApi* table = api();
    return table ? table->add_text_row(g_ctx, page, label, tip, callback, callback_ctx) : -1;
}

// A value set while no host is attached is dropped, not kept for a later attach.
void set_int_value(RowId row, int value) {
    if (const HostApi* table = api())
        table->set_int_value(g_ctx, row, value);
}

void set_float_value(RowId row, float value) {
    if (const HostApi* table = api())
        table->set_float_value(g_ctx, row, value);
}

void clear_page(PageId page) {
    if (const HostApi* table = api())
        table->clear_page(g_ctx, page);
}

void set_row_enabled(RowId row, bool on) {
    if (const HostApi* table = api())
        table->set_row_enabled(g_ctx, row, on ? 1 : 0);
}

// A result of 0 can also mean that no host is attached.
int get_menu_state() {
    const HostApi* table = api();
    return table ? table->get_menu_state(g_ctx) : 0;
}

// The nullptr stands where add_button passes its callback_ctx, so callers cannot hand over a
// context here. Registering before attach has no effect and has to be done again afterwards.
void add_frame_callback(FrameCallback callback) {
    if (const HostApi* table = api())
        table->add_frame_callback(g_ctx, callback, nullptr);
}

void add_event_callback(int kind, EventCallback callback) {
    if (const HostApi* table = api())
        table->add_event_callback(g_ctx, kind, callback, nullptr);
}

void mark_row(RowId row, int value) {
    if (const HostApi* table = api())
        table->mark_row(g_ctx, row, value);
}

// The table reports success as 0, which becomes true here. Without a host the buffer is left
// untouched, so it may be read only after a true result.
bool get_data_folder(char* buffer, unsigned capacity) {
    const HostApi* table = api();
    return table && table->get_data_folder(g_ctx, buffer, capacity) == 0;
}

void log_line(const char* text) {
    if (const HostApi* table = api())
        table->log(g_ctx, 0, text);
}

void show_notice(const char* text) {
    if (const HostApi* table = api())
        table->show_notice(g_ctx, text);
}

} // namespace ampleform::host

namespace ampleform {

// Text that does not fit is cut to kLogCapacity - 1 characters and still ends in a terminator. The
// formatting is done even when no host is attached, so the arguments must match the format in
// either case.
void log_message(const char* format, ...) {
    char text[kLogCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::log_line(text);
}

void notice_message(const char* format, ...) {
    // A buffer on the stack, as in log_message, so calls from several threads do not overwrite
    // each other's text. Its own capacity sets where a notice is cut.
    char text[kNoticeCapacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::show_notice(text);
}

} // namespace ampleform
