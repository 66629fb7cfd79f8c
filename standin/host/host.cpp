/*
 * Plays the user and the game towards a loaded plug-in. init hands it the function table, through
 * which it fills the menu and the callback lists; press, flip, pick and the rest then find a row
 * by page title and label, copy it and call the plug-in back on the caller's thread. A second
 * thread can draw text rows meanwhile and shares the menu with the table's operations under
 * menu_mutex_. Stored callbacks may point into the DLL, so drawing has to stop before the plug-in
 * is unloaded.
 */
#include "host.h"

#include <algorithm>
#include <utility>

namespace standin {
namespace {

// Bytes past a text row's capacity that are watched for stray writes.
constexpr std::size_t kTextGuard = 64;

} // namespace

Host::Host() {
    fill_table();
}

// Unloads before any member goes, since the plug-in's DLL entry point may
// still reach the host while it runs.
Host::~Host() {
    // The drawing thread reads the menu and calls the plug-in, so it is joined before either goes.
    stop_drawing();
    unload();
}

bool Host::load(const std::wstring& path) {
    return plugin_.load(path);
}

int Host::info(ampleform::PluginInfo* record) {
    return loaded() ? plugin_.entry_points().info(record) : -1;
}

int Host::init() {
    if (!loaded()) {
        return -1;
    }
    // Pages kept since the shut-down have to go before init runs: those built anew would stand
    // behind them, and find_page would still find the old ones.
    if (shut_down_) {
        forget_plugin_state();
    }
    shut_down_ = false;
    return plugin_.entry_points().init(&table_);
}

void Host::shutdown() {
    if (loaded()) {
        plugin_.entry_points().shutdown();
        // Comes after the plug-in's own shutdown, so callbacks registered during it are moved too.
        // What an earlier shut-down left for run_late_frames is replaced.
        shut_down_frame_callbacks_ = std::exchange(frame_callbacks_, {});
        event_callbacks_.clear();
        shut_down_ = true;
    }
}

void Host::unload() {
    // Comes first, so that whatever the DLL registers while it detaches is forgotten as well.
    plugin_.unload();
    forget_plugin_state();
}

void Host::forget_plugin_state() {
    menu_.clear();
    frame_callbacks_.clear();
    shut_down_frame_callbacks_.clear();
    event_callbacks_.clear();
    mark_calls_.clear();
    enable_calls_.clear();
    cleared_pages_.clear();
}

std::optional<Row> Host::find_row(std::string_view page_title, std::string_view label,
                                  std::optional<RowKind> kind) const {
    if (const Row* row = menu_.find_row(page_title, label, kind)) {
        return *row;
    }
    return std::nullopt;
}

// A null entry counts as changed. For a row without items the pointer is not read.
bool Host::items_unchanged(const Row& row) {
    for (std::size_t i = 0; i < row.items.size(); ++i) {
        const char* item = row.items_pointer[i];
        if (item == nullptr || row.items[i] != item) {
            return false;
        }
    }
    return true;
}

// A copy, since the callback may change the menu under a pointer into it.
std::optional<Row> Host::callable_row(std::string_view page_title, std::string_view label,
                                      RowKind kind) const {
    const Row* row = menu_.find_row(page_title, label, kind);
    if (row == nullptr || row->callback == nullptr) {
        return std::nullopt;
    }
    return *row;
}

// The user can only use enabled rows; the host draws every row.
std::optional<Row> Host::usable_row(std::string_view page_title, std::string_view label,
                                    RowKind kind) const {
    auto row = callable_row(page_title, label, kind);
    return row && row->enabled ? row : std::nullopt;
}

bool Host::press(std::string_view page_title, std::string_view label) {
    const auto row = usable_row(page_title, label, RowKind::button);
    if (row) {
        call_row<ampleform::ButtonCallback>(*row);
    }
    return row.has_value();
}

bool Host::flip(std::string_view page_title, std::string_view label, bool on) {
    const auto row = usable_row(page_title, label, RowKind::toggle);
    if (row) {
        // Stored before the call, while the id is sure to be found; the callback may clear the
        // page.
        menu_.row(row->id)->value = on ? 1 : 0;
        call_row<ampleform::ToggleCallback>(*row, std::int32_t{on ? 1 : 0});
    }
    return row.has_value();
}

bool Host::move_int_slider(std::string_view page_title, std::string_view label,
                           std::int32_t value) {
    const auto row = usable_row(page_title, label, RowKind::int_slider);
    if (row) {
        menu_.row(row->id)->value = value;
        call_row<ampleform::IntSliderCallback>(*row, value);
    }
    return row.has_value();
}

bool Host::move_float_slider(std::string_view page_title, std::string_view label, float value) {
    const auto row = usable_row(page_title, label, RowKind::float_slider);
    if (row) {
        menu_.row(row->id)->value_float = value;
        call_row<ampleform::FloatSliderCallback>(*row, value);
    }
    return row.has_value();
}

std::optional<std::int32_t> Host::pick(std::string_view page_title, std::string_view label,
                                       std::int32_t index) {
    const auto row = usable_row(page_title, label, RowKind::choice);
    if (!row) {
        return std::nullopt;
    }
    const std::int32_t kept = call_row<ampleform::ChoiceCallback>(*row, index);
    // Looked up again, as the callback may have removed the row. If the plug-in answers 2 to a
    // picked 5, the row shows 2 and 2 is returned.
    if (Row* shown = menu_.row(row->id)) {
        shown->value = kept;
    }
    return kept;
}

std::optional<DrawnText> Host::draw_text(std::string_view page_title, std::string_view label,
                                         std::uint32_t capacity) {
    const auto row = callable_row(page_title, label, RowKind::text_row);
    if (!row) {
        return std::nullopt;
    }
    // With a capacity of 8 the buffer has 72 bytes. A callback that writes abc and a NUL gives
    // abc, terminated; one that writes 8 letters and a NUL at index 8 gives the 8 letters, not
    // terminated and overrun.
    std::string buffer(capacity + kTextGuard, kUnwritten);
    call_row<ampleform::TextRowCallback>(*row, buffer.data(), capacity);
    DrawnText drawn;
    const auto end = buffer.begin() + capacity;
    const auto nul = std::find(buffer.begin(), end, '\0');
    drawn.text.assign(buffer.begin(), nul);
    drawn.terminated = nul != end;
    drawn.overrun = std::any_of(end, buffer.end(), [](char c) { return c != kUnwritten; });
    return drawn;
}

void Host::start_drawing(std::string page_title) {
    // Assigning to a std::thread that is still joinable would end the process.
    stop_drawing();
    draws_ = 0;
    // Set before the thread starts, or its loop could end at the first check.
    drawing_ = true;
    drawing_thread_ = std::thread([this, title = std::move(page_title)] {
        while (drawing_) {
            {
                // Released before the sleep, so that operations on other threads get a turn. The
                // mutex is recursive, so a text callback may itself use the table.
                const std::lock_guard lock(menu_mutex_);
                for (const Row& row : menu_.rows_of(title)) {
                    if (row.kind == RowKind::text_row && row.callback != nullptr) {
                        char line[256];
                        call_row<ampleform::TextRowCallback>(row, line, std::uint32_t{sizeof line});
                    }
                }
            }
            ++draws_;
            Sleep(1);
        }
    });
}

void Host::stop_drawing() {
    drawing_ = false;
    if (drawing_thread_.joinable()) {
        drawing_thread_.join();
    }
}

void Host::run_callbacks(const std::vector<FrameRegistration>& callbacks, int count,
                         double seconds) {
    for (int frame = 0; frame < count; ++frame) {
        // Copied anew for each frame: a callback may register another, which can move the vector's
        // elements. The new one first runs in the next frame.
        for (const FrameRegistration& registered : std::vector(callbacks)) {
            registered.callback(registered.callback_ctx, seconds);
        }
    }
}

void Host::run_frames(int count, double seconds) {
    run_callbacks(frame_callbacks_, count, seconds);
}

void Host::run_late_frames(int count, double seconds) {
    run_callbacks(shut_down_frame_callbacks_, count, seconds);
}

int Host::fire_event(std::int32_t kind) {
    int called = 0;
    // A copy for the same reason; a callback registered during the event waits for the next one.
    for (const EventRegistration& registered : std::vector(event_callbacks_)) {
        if (registered.kind == kind) {
            registered.callback(registered.callback_ctx);
            ++called;
        }
    }
    return called;
}

std::vector<LogLine> Host::log() const {
    const std::lock_guard lock(log_mutex_);
    return log_;
}

std::vector<std::string> Host::log_texts() const {
    std::vector<std::string> texts;
    // log() returns a copy, so moving the texts out leaves the kept log whole.
    for (LogLine& line : log()) {
        texts.push_back(std::move(line.text));
    }
    return texts;
}

} // namespace standin
