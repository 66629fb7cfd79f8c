// A host table for the portable tests: records log lines, notices, the
// values the plug-in moves sliders to, the toggles and text rows it adds (so
// a test can flip and draw them), takes marks, answers the menu state, and
// leaves every other operation unset.
#pragma once

#include "base/host.h"
#include "support/log_lines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ampleform::testing {

class RecordingHost {
  public:
    RecordingHost() {
        table_.size = kMinHostApiSize;
        table_.ctx = this;
        table_.log = [](void* ctx, int, const char* text) {
            static_cast<RecordingHost*>(ctx)->log.emplace_back(text);
        };
        table_.show_notice = [](void* ctx, const char* text) {
            static_cast<RecordingHost*>(ctx)->notices.emplace_back(text);
        };
        table_.set_int_value = [](void* ctx, RowId row, std::int32_t value) {
            static_cast<RecordingHost*>(ctx)->value_sets.push_back({row, double(value), true});
        };
        table_.set_float_value = [](void* ctx, RowId row, float value) {
            static_cast<RecordingHost*>(ctx)->value_sets.push_back({row, double(value), false});
        };
        table_.get_menu_state = [](void* ctx) {
            return static_cast<RecordingHost*>(ctx)->menu_state;
        };
        table_.add_toggle = [](void* ctx, PageId, const char* label, const char*, std::int32_t,
                               ToggleCallback callback, void* callback_ctx) {
            auto& toggles = static_cast<RecordingHost*>(ctx)->toggles;
            toggles.push_back({label, callback, callback_ctx});
            return static_cast<RowId>(toggles.size());
        };
        table_.add_text_row = [](void* ctx, PageId, const char* label, const char*,
                                 TextRowCallback callback, void* callback_ctx) {
            auto& rows = static_cast<RecordingHost*>(ctx)->text_rows;
            rows.push_back({label, callback, callback_ctx});
            return static_cast<RowId>(rows.size());
        };
        table_.mark_row = [](void*, RowId, std::int32_t) {};
        host::attach(&table_);
    }
    ~RecordingHost() { host::detach(); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // One set_int_value or set_float_value call.
    struct ValueSet {
        RowId row;
        double value;
        bool integer;
        bool operator==(const ValueSet&) const = default;
    };

    bool logged(const LineMatch& match) const { return has_line(log, match); }
    long count_logged(const LineMatch& match) const { return count_lines(log, match); }

    // Flips the toggle of that label as the user does; false when there is none.
    bool flip(std::string_view label, bool on) const {
        for (const Toggle& toggle : toggles)
            if (toggle.label == label) {
                toggle.callback(toggle.callback_ctx, on ? 1 : 0);
                return true;
            }
        return false;
    }

    // The line of the text row of that label as the host draws it; empty when
    // there is none.
    std::string draw(std::string_view label, unsigned capacity = 256) const {
        for (const TextRow& row : text_rows)
            if (row.label == label) {
                std::string buffer(capacity, '\0');
                row.callback(row.callback_ctx, buffer.data(), capacity);
                return buffer.c_str();
            }
        return {};
    }

    struct Toggle {
        std::string label;
        ToggleCallback callback;
        void* callback_ctx;
    };
    struct TextRow {
        std::string label;
        TextRowCallback callback;
        void* callback_ctx;
    };

    std::vector<Toggle> toggles;
    std::vector<TextRow> text_rows;
    std::vector<std::string> log;
    std::vector<std::string> notices;
    std::vector<ValueSet> value_sets;
    std::int32_t menu_state = 0;

  private:
    HostApi table_{};
};

} // namespace ampleform::testing
