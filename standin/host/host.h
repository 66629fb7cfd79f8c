// The stand-in Kindler: hands the plug-in a complete HostApi table, keeps the
// menu it builds and records what it reports, and gives tests the user's and
// the game's side: rows to press, flip, move, pick and draw, frames to run and
// events to fire.
#pragma once

#include "base/host_api.h"
#include "menu.h"
#include "plugin_module.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

namespace standin {

struct LogLine {
    std::int32_t level = 0;
    std::string text;
};

// One mark_row or set_row_enabled call.
struct RowCall {
    ampleform::RowId row = 0;
    std::int32_t value = 0;
};

// A text row as drawn: the line up to its NUL, whether a NUL was written within
// the capacity, and whether anything was written at or past the capacity.
struct DrawnText {
    std::string text;
    bool terminated = false;
    bool overrun = false;
};

class Host {
  public:
    // Every byte of a text row's buffer holds this before the row is drawn.
    static constexpr char kUnwritten = '\xCD';

    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- the plug-in ---
    // Loads the DLL with LoadLibraryW and finds its three entry points.
    bool load(const std::wstring& path);
    bool loaded() const { return plugin_.loaded(); }
    HMODULE module() const { return plugin_.handle(); }
    // The entry points' results; -1 when no plug-in is loaded.
    int info(ampleform::PluginInfo* record);
    // A start of the copy shut down before forgets the pages it built then.
    int init();
    // Forgets the copy's frame and event callbacks, as a host does once it
    // has shut a plug-in down; its pages stay to be drawn until it starts
    // again or goes.
    void shutdown();
    // FreeLibrary, then forgets the pages, rows, callbacks and row calls of
    // the unloaded copy; the log and the notices stay.
    void unload();

    // --- how the host is set up ---
    const ampleform::HostApi& table() const { return table_; }
    void set_table_size(std::uint32_t size) { table_.size = size; }
    // The path ends in a separator, as the plug-in appends file names to it.
    void set_data_folder(std::string folder) { data_folder_ = std::move(folder); }
    void set_data_folder_fails(bool fails) { data_folder_fails_ = fails; }
    void set_menu_state(std::int32_t state) { menu_state_ = state; }
    // When on, set_int_value and set_float_value also call the slider's
    // callback with the new value, as a host that echoes every change does.
    void set_echo_value_sets(bool echo) { echo_value_sets_ = echo; }

    // --- the menu ---
    const std::vector<Page>& pages() const { return menu_.pages(); }
    const Page* find_page(std::string_view title) const { return menu_.find_page(title); }
    std::vector<Row> rows_of(std::string_view page_title) const {
        return menu_.rows_of(page_title);
    }
    std::optional<Row> find_row(std::string_view page_title, std::string_view label,
                                std::optional<RowKind> kind = {}) const;
    // True while the plug-in's choice items array still holds the texts it
    // held when the row was added.
    static bool items_unchanged(const Row& row);

    // --- what the user does; false or empty when the row is missing, is of
    // another kind or is disabled (a disabled text row is still drawn).
    // Values are passed on unclamped. ---
    bool press(std::string_view page_title, std::string_view label);
    bool flip(std::string_view page_title, std::string_view label, bool on);
    bool move_int_slider(std::string_view page_title, std::string_view label, std::int32_t value);
    bool move_float_slider(std::string_view page_title, std::string_view label, float value);
    // The index the plug-in returned, which the row then shows.
    std::optional<std::int32_t> pick(std::string_view page_title, std::string_view label,
                                     std::int32_t index);
    std::optional<DrawnText> draw_text(std::string_view page_title, std::string_view label,
                                       std::uint32_t capacity);

    // --- the host's own menu thread ---
    // Draws the page's text rows again and again on a thread of the host's,
    // holding its menu lock while it calls their callbacks, as a host does
    // that draws its menu apart from the game. The table's operations take
    // the same lock. While it draws, other threads only run frames and the
    // game; the menu is read again once it stopped.
    void start_drawing(std::string page_title);
    void stop_drawing();
    // How often the page was drawn since drawing started.
    int draws() const { return draws_.load(); }
    // The operations that found the menu lock held past a host's patience:
    // the plug-in waited on the drawing thread while holding a lock that
    // thread waits on. Each was dropped, and from the first on the lock is
    // no longer waited for, so that a test of it ends.
    int stuck_calls() const { return stuck_calls_.load(); }

    // --- what the game does ---
    void run_frames(int count, double seconds);
    // Frames of a host that was already calling the tick as it shut the
    // plug-in down: the callbacks the last shut-down forgot.
    void run_late_frames(int count, double seconds);
    // Calls every callback registered for the kind; returns how many.
    int fire_event(std::int32_t kind);

    // --- what the plug-in reported ---
    std::vector<LogLine> log() const;
    std::vector<std::string> log_texts() const;
    const std::vector<std::string>& notices() const { return notices_; }
    const std::vector<RowCall>& mark_calls() const { return mark_calls_; }
    const std::vector<RowCall>& enable_calls() const { return enable_calls_; }
    const std::vector<ampleform::PageId>& cleared_pages() const { return cleared_pages_; }
    std::uint32_t data_folder_capacity() const { return data_folder_capacity_; }
    std::size_t frame_callback_count() const { return frame_callbacks_.size(); }

  private:
    struct Slots;   // the table's operations
    class MenuLock; // the menu lock as the table's operations take it
    struct FrameRegistration {
        ampleform::FrameCallback callback;
        void* callback_ctx;
    };
    struct EventRegistration {
        std::int32_t kind;
        ampleform::EventCallback callback;
        void* callback_ctx;
    };

    void fill_table();
    // A copy of the row of that kind that has a callback (and, to be usable,
    // is enabled), or nothing.
    std::optional<Row> callable_row(std::string_view page_title, std::string_view label,
                                    RowKind kind) const;
    std::optional<Row> usable_row(std::string_view page_title, std::string_view label,
                                  RowKind kind) const;
    void forget_plugin_state();
    static void run_callbacks(const std::vector<FrameRegistration>& callbacks, int count,
                              double seconds);

    ampleform::HostApi table_{};
    PluginModule plugin_;
    Menu menu_;
    std::vector<FrameRegistration> frame_callbacks_;
    std::vector<FrameRegistration> shut_down_frame_callbacks_;
    bool shut_down_ = false;
    std::vector<EventRegistration> event_callbacks_;

    std::string data_folder_ = "C:\\standin\\data\\";
    bool data_folder_fails_ = false;
    std::uint32_t data_folder_capacity_ = 0;
    std::int32_t menu_state_ = 0;
    bool echo_value_sets_ = false;

    std::recursive_timed_mutex menu_mutex_;
    std::atomic<bool> menu_lock_stuck_{false};
    std::atomic<int> stuck_calls_{0};
    std::thread drawing_thread_;
    std::atomic<bool> drawing_{false};
    std::atomic<int> draws_{0};

    mutable std::mutex log_mutex_; // the plug-in logs from any thread
    std::vector<LogLine> log_;
    std::vector<std::string> notices_;
    std::vector<RowCall> mark_calls_;
    std::vector<RowCall> enable_calls_;
    std::vector<ampleform::PageId> cleared_pages_;
};

} // namespace standin
