// The HostApi operations, each a plain function with the table's signature
// that finds the host through ctx.
#include "host.h"

#include <chrono>
#include <cstring>

namespace standin {

using namespace ampleform;

// How long an operation waits for the menu lock before it takes the wait
// for one that would never end.
constexpr auto kMenuLockPatience = std::chrono::milliseconds(1000);

// Takes the menu lock for the length of one table operation and counts the failures. The mutex is
// recursive, so an operation called from a callback on the drawing thread gets it at once, while
// one on another thread waits until the page is drawn. Users have to ask held() and leave the menu
// alone when it is false.
class Host::MenuLock {
  public:
    explicit MenuLock(Host& host) : host_(host) {
        // Once one wait has run out, later operations only try. Ten blocked calls in a row thus
        // cost about one second in all instead of ten.
        held_ = host.menu_lock_stuck_ ? host.menu_mutex_.try_lock()
                                      : host.menu_mutex_.try_lock_for(kMenuLockPatience);
        if (!held_) {
            host.menu_lock_stuck_ = true;
            ++host.stuck_calls_;
        }
    }
    ~MenuLock() {
        // Unlocking a mutex this thread does not own is undefined, so a failed attempt must not
        // unlock.
        if (held_) {
            host_.menu_mutex_.unlock();
        }
    }
    MenuLock(const MenuLock&) = delete;
    MenuLock& operator=(const MenuLock&) = delete;

    bool held() const { return held_; }

  private:
    Host& host_;
    bool held_ = false;
};

// The functions are static, since the table holds plain function pointers that carry no object;
// nested in Host, they can reach its private members. Those that add a row share one course: take
// the lock, build a Row from the arguments, hand it to the menu and return the id it gives.
// Strings are copied, so the plug-in may free or reuse its own after the call.
struct Host::Slots {
    // ctx must be the pointer fill_table put in the table; the cast checks nothing.
    static Host& host(void* ctx) { return *static_cast<Host*>(ctx); }
    // A null string becomes an empty one, as building a std::string from null is undefined.
    static std::string text(const char* text) { return text != nullptr ? text : ""; }
    // The cast drops the signature. Calling through a wrong type is undefined, so call_row has to
    // be given the type that belongs to the row's kind.
    template <typename Callback>
    static AnyCallback any(Callback callback) {
        return reinterpret_cast<AnyCallback>(callback);
    }

    // Fills what the kinds have in common. The id stays 0 until Menu::add_row gives one, and the
    // row starts enabled and unmarked.
    static Row row(PageId page, RowKind kind, const char* label, const char* tip) {
        Row row;
        row.page = page;
        row.kind = kind;
        row.label = text(label);
        row.tip = text(tip);
        return row;
    }

    static void add_frame_callback(void* ctx, FrameCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        host(ctx).frame_callbacks_.push_back({callback, callback_ctx});
    }

    static PageId create_page(void* ctx, const char* title) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            // Page ids count up from 1 and row ids from 1000, so -1 names neither.
            return -1;
        }
        return host(ctx).menu_.add_page(text(title));
    }

    static RowId add_button(void* ctx, PageId page, const char* label, const char* tip,
                            ButtonCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::button, label, tip);
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_toggle(void* ctx, PageId page, const char* label, const char* tip,
                            std::int32_t initial, ToggleCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::toggle, label, tip);
        // initial keeps what the plug-in asked for, while value follows later changes.
        added.initial = added.value = initial;
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_int_slider(void* ctx, PageId page, const char* label, const char* tip,
                                std::int32_t value, std::int32_t min, std::int32_t max,
                                std::int32_t step, const char* format, IntSliderCallback callback,
                                void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::int_slider, label, tip);
        added.initial = added.value = value;
        // Range and step are only kept for reading; nothing here holds the value within them.
        added.min = min;
        added.max = max;
        added.step = step;
        added.format = text(format);
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_float_slider(void* ctx, PageId page, const char* label, const char* tip,
                                  float value, float min, float max, float step, const char* format,
                                  FloatSliderCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::float_slider, label, tip);
        // Floats have fields of their own, so the int fields of this row stay 0.
        added.initial_float = added.value_float = value;
        added.min_float = min;
        added.max_float = max;
        added.step_float = step;
        added.format = text(format);
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_choice(void* ctx, PageId page, const char* label, const char* tip,
                            const char* const* items, std::int32_t count, std::int32_t initial,
                            ChoiceCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::choice, label, tip);
        // Kept beside the copied texts so that items_unchanged can compare the two later; for that
        // the array has to outlive this call.
        added.items_pointer = items;
        // A null array or a count of 0 or less gives a choice without items.
        for (std::int32_t i = 0; items != nullptr && i < count; ++i) {
            added.items.push_back(text(items[i]));
        }
        added.initial = added.value = initial;
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_page_link(void* ctx, PageId page, const char* label, const char* tip,
                               PageId target) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::page_link, label, tip);
        // Not checked against the existing pages; an unknown target is kept as given.
        added.target = target;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_text_row(void* ctx, PageId page, const char* label, const char* tip,
                              TextRowCallback callback, void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        Row added = row(page, RowKind::text_row, label, tip);
        added.callback = any(callback);
        added.callback_ctx = callback_ctx;
        return host(ctx).menu_.add_row(std::move(added));
    }

    static RowId add_heading(void* ctx, PageId page, const char* heading) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return -1;
        }
        // A heading gets no callback, so callable_row never finds it.
        return host(ctx).menu_.add_row(row(page, RowKind::heading, heading, nullptr));
    }

    static void set_int_value(void* ctx, RowId id, std::int32_t value) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        Row* slider = host(ctx).menu_.row(id);
        // An unknown id, such as that of a cleared row, and a row of another kind are ignored.
        if (slider == nullptr || slider->kind != RowKind::int_slider) {
            return;
        }
        slider->value = value;
        // The callback runs inside this call with the menu lock held. The value is stored first,
        // and slider is not used once the callback runs, since a change to the menu can leave the
        // pointer dangling.
        if (host(ctx).echo_value_sets_ && slider->callback != nullptr) {
            call_row<IntSliderCallback>(*slider, value);
        }
    }

    static void set_float_value(void* ctx, RowId id, float value) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        Row* slider = host(ctx).menu_.row(id);
        if (slider == nullptr || slider->kind != RowKind::float_slider) {
            return;
        }
        slider->value_float = value;
        // As for int sliders, the row already holds the new value when the callback runs.
        if (host(ctx).echo_value_sets_ && slider->callback != nullptr) {
            call_row<FloatSliderCallback>(*slider, value);
        }
    }

    static void show_notice(void* ctx, const char* notice) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        host(ctx).notices_.push_back(text(notice));
    }

    static void log(void* ctx, std::int32_t level, const char* line) {
        const MenuLock waited(host(ctx)); // as every operation; the line is kept either way
        Host& self = host(ctx);
        // Taken after the menu lock was tried, so a thread that holds the log lock never waits for
        // the menu.
        const std::lock_guard lock(self.log_mutex_);
        self.log_.push_back({level, text(line)});
    }

    static void add_event_callback(void* ctx, std::int32_t kind, EventCallback callback,
                                   void* callback_ctx) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        host(ctx).event_callbacks_.push_back({kind, callback, callback_ctx});
    }

    static void clear_page(void* ctx, PageId page) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        // Noted even when the page is unknown or has no rows. The page itself stays and can be
        // filled again.
        host(ctx).cleared_pages_.push_back(page);
        host(ctx).menu_.clear_page(page);
    }

    static void set_row_enabled(void* ctx, RowId id, std::int32_t on) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        // Keeps the raw number, also for an unknown id: a call with 2 is noted as 2, while the row
        // just becomes enabled.
        host(ctx).enable_calls_.push_back({id, on});
        if (Row* row = host(ctx).menu_.row(id)) {
            row->enabled = on != 0;
        }
    }

    static std::int32_t get_data_folder(void* ctx, char* buffer, std::uint32_t capacity) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return 1;
        }
        Host& self = host(ctx);
        // Noted before the checks, so a test can read what was asked for even when the call fails.
        self.data_folder_capacity_ = capacity;
        // The NUL needs a place too: the default folder has 16 characters, so a capacity of 16
        // fails and 17 is enough. On failure the buffer is left untouched.
        if (self.data_folder_fails_ || self.data_folder_.size() >= capacity) {
            return 1;
        }
        std::memcpy(buffer, self.data_folder_.c_str(), self.data_folder_.size() + 1);
        return 0;
    }

    static std::int32_t get_menu_state(void* ctx) {
        const MenuLock lock(host(ctx));
        // Without the lock the answer is 0, the state a new host starts with.
        return lock.held() ? host(ctx).menu_state_ : 0;
    }

    static void mark_row(void* ctx, RowId id, std::int32_t value) {
        const MenuLock lock(host(ctx));
        if (!lock.held()) {
            return;
        }
        host(ctx).mark_calls_.push_back({id, value});
        // mark is empty until the first call, so a mark of 0 can be told from none.
        if (Row* row = host(ctx).menu_.row(id)) {
            row->mark = value;
        }
    }
};

void Host::fill_table() {
    // The starting size; set_table_size can report another while the pointers below stay set.
    table_.size = kMinHostApiSize;
    // Leads each operation back to this host, which therefore has to stay at its address while the
    // plug-in uses the table.
    table_.ctx = this;
    table_.add_frame_callback = Slots::add_frame_callback;
    table_.create_page = Slots::create_page;
    table_.add_button = Slots::add_button;
    table_.add_toggle = Slots::add_toggle;
    table_.add_int_slider = Slots::add_int_slider;
    table_.add_float_slider = Slots::add_float_slider;
    table_.add_choice = Slots::add_choice;
    table_.add_page_link = Slots::add_page_link;
    table_.add_text_row = Slots::add_text_row;
    table_.set_int_value = Slots::set_int_value;
    table_.set_float_value = Slots::set_float_value;
    table_.show_notice = Slots::show_notice;
    table_.log = Slots::log;
    table_.add_event_callback = Slots::add_event_callback;
    table_.clear_page = Slots::clear_page;
    table_.set_row_enabled = Slots::set_row_enabled;
    table_.get_data_folder = Slots::get_data_folder;
    table_.get_menu_state = Slots::get_menu_state;
    table_.add_heading = Slots::add_heading;
    table_.mark_row = Slots::mark_row;
}

} // namespace standin
