// The host table kept for the plug-in's lifetime, the log and notice helpers
// every subsystem writes through, and thin calls of the host's operations.
// While no table is kept, the helpers format and drop their text and the
// operations do nothing.
#pragma once

#include "base/host_api.h"

namespace ampleform::host {

// Keeps the table and its ctx; from here on log lines reach the host.
void attach(const HostApi* api);
// Forgets the table; later log lines and operations are dropped.
void detach();
bool attached();

PageId create_page(const char* title);
RowId add_button(PageId page, const char* label, const char* tip, ButtonCallback callback,
                 void* callback_ctx = nullptr);
RowId add_toggle(PageId page, const char* label, const char* tip, bool initial,
                 ToggleCallback callback, void* callback_ctx = nullptr);
RowId add_int_slider(PageId page, const char* label, const char* tip, int value, int min, int max,
                     int step, const char* format, IntSliderCallback callback,
                     void* callback_ctx = nullptr);
RowId add_float_slider(PageId page, const char* label, const char* tip, float value, float min,
                       float max, float step, const char* format, FloatSliderCallback callback,
                       void* callback_ctx = nullptr);
RowId add_choice(PageId page, const char* label, const char* tip, const char* const* items,
                 int count, int initial, ChoiceCallback callback, void* callback_ctx = nullptr);
RowId add_heading(PageId page, const char* text);
RowId add_page_link(PageId page, const char* label, const char* tip, PageId target);
RowId add_text_row(PageId page, const char* label, const char* tip, TextRowCallback callback,
                   void* callback_ctx = nullptr);
// Moves a slider to a value the plug-in sets; a host may echo it to the callback.
void set_int_value(RowId row, int value);
void set_float_value(RowId row, float value);
// Removes every row of the page.
void clear_page(PageId page);
void set_row_enabled(RowId row, bool on);
// Bit 0 is set while the host's menu is on screen; 0 while no table is kept.
int get_menu_state();
void add_frame_callback(FrameCallback callback);
void add_event_callback(int kind, EventCallback callback);
void mark_row(RowId row, int value);
// Fills buffer with the data folder; false when the host has none.
bool get_data_folder(char* buffer, unsigned capacity);
// The raw log and notice calls behind log_message and notice_message.
void log_line(const char* text);
void show_notice(const char* text);

} // namespace ampleform::host

namespace ampleform {

inline constexpr unsigned kLogCapacity = 512;
inline constexpr unsigned kNoticeCapacity = 256;

// One log line, printf rules, cut at 511 characters. Safe on any thread.
void log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One on-screen notice, printf rules, cut at 255 characters.
void notice_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ampleform
