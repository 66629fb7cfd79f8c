// A few lines of plug-in for the stand-in host's own check: one page with a row
// of every kind, each callback logging what it was called with.
#include "base/host_api.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace ampleform;

namespace {

// Set by init and cleared by shutdown; log_line and the callbacks use it without a check, so they
// may run only in between.
const HostApi* host = nullptr;
// Not reset by shutdown: a second init of the same loaded copy logs 2, a freshly loaded copy 1.
int inits_of_this_copy = 0;
const char* const choice_items[] = {"Small", "Medium", "Large"};
PageId target_page = 0;
RowId toggle_row = 0;
RowId int_row = 0;
RowId float_row = 0;

// Carries a small number in the context pointer, which is never dereferenced here; untag gets it
// back, so tag(3) is logged as ctx 3.
void* tag(std::intptr_t value) {
    return reinterpret_cast<void*>(value);
}
long untag(void* ctx) {
    return static_cast<long>(reinterpret_cast<std::intptr_t>(ctx));
}

// Text beyond 255 characters is cut off. The buffer is on the stack, so threads calling this at
// once do not share it.
void log_line(const char* format, auto... values) {
    char line[256];
    std::snprintf(line, sizeof line, format, values...);
    host->log(host->ctx, 0, line);
}

void on_button(void* ctx) {
    log_line("button ctx %ld", untag(ctx));
}
void on_toggle(void* ctx, std::int32_t on) {
    log_line("toggle %d ctx %ld", on, untag(ctx));
}
void on_int(void* ctx, std::int32_t value) {
    log_line("int %d ctx %ld", value, untag(ctx));
}
void on_float(void* ctx, float value) {
    log_line("float %g ctx %ld", value, untag(ctx));
}
std::int32_t on_choice(void* ctx, std::int32_t index) {
    log_line("choice %d ctx %ld", index, untag(ctx));
    // Answers 0 and 1 with themselves and anything from 2 up with 2, the last item's index.
    return index < 2 ? index : 2;
}
void on_text(void* ctx, char* buffer, std::uint32_t capacity) {
    std::snprintf(buffer, capacity, "text ctx %ld", untag(ctx));
}
void on_event(void* ctx) {
    log_line("event ctx %ld", untag(ctx));
}
void on_frame(void* ctx, double seconds) {
    log_line("frame %g menu %d ctx %ld", seconds, host->get_menu_state(host->ctx), untag(ctx));
}

void change_rows(void*) {
    host->set_int_value(host->ctx, int_row, 9);
    host->set_float_value(host->ctx, float_row, 1.5f);
    host->set_row_enabled(host->ctx, toggle_row, 0);
    host->show_notice(host->ctx, "rows changed");
    host->clear_page(host->ctx, target_page);
}

// Calls the host's log from four threads at once, 800 lines in all.
void log_from_threads(void*) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            for (int line = 0; line < 200; ++line) {
                log_line("from a thread");
            }
        });
    }
    // Joined before the callback returns: destroying a joinable std::thread would end the process,
    // and the threads still need the host pointer.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace

extern "C" {

__declspec(dllexport) int kindler_addon_info(PluginInfo* record) {
    std::strcpy(record->id, "fake");
    return 0;
}

__declspec(dllexport) int kindler_addon_init(const HostApi* table) {
    // Stored first, since the calls below and log_line go through it.
    host = table;
    char folder[512] = {};
    // Without a data folder init returns 1 with no page or callback added.
    if (host->get_data_folder(host->ctx, folder, sizeof folder) != 0) {
        return 1;
    }
    log_line("init %d data %s", ++inits_of_this_copy, folder);
    const PageId page = host->create_page(host->ctx, "Fake");
    // Made before the rows so that the link below has an id to point at.
    target_page = host->create_page(host->ctx, "Fake Target");
    host->add_heading(host->ctx, page, "Heading");
    host->add_button(host->ctx, page, "Button", "presses", on_button, tag(1));
    toggle_row = host->add_toggle(host->ctx, page, "Toggle", "flips", 1, on_toggle, tag(2));
    int_row =
        host->add_int_slider(host->ctx, page, "Int", "ints", 5, 0, 10, 1, "%d cm", on_int, tag(3));
    float_row = host->add_float_slider(host->ctx, page, "Float", "floats", 0.5f, -1.0f, 2.0f, 0.25f,
                                       "%.2f", on_float, tag(4));
    host->add_choice(host->ctx, page, "Choice", "picks", choice_items, 3, 1, on_choice, tag(5));
    host->add_page_link(host->ctx, page, "Link", "opens", target_page);
    host->add_text_row(host->ctx, page, "Text", "reads", on_text, tag(6));
    host->add_button(host->ctx, page, "Change Rows", "", change_rows, nullptr);
    host->add_button(host->ctx, page, "Log From Threads", "", log_from_threads, nullptr);
    // Shares on_button with the first page; ctx 9 against ctx 1 tells the two apart in the log.
    host->add_button(host->ctx, target_page, "Gone", "", on_button, tag(9));
    host->mark_row(host->ctx, toggle_row, 1);
    host->add_event_callback(host->ctx, 5, on_event, tag(8));
    host->add_frame_callback(host->ctx, on_frame, tag(7));
    return 0;
}

__declspec(dllexport) void kindler_addon_shutdown() {
    // Logged first, as log_line needs the host pointer that is cleared next.
    log_line("shutdown");
    host = nullptr;
}
}
