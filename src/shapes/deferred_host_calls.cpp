/*
 * Formats log lines and notices, and queues host calls so that they can be made later, in the
 * order they were added. Text is formatted when queued, so the caller's arguments need not outlive
 * the call.
 */
#include "shapes/deferred_host_calls.h"

#include "base/host.h"
#include "shapes/rows_refresh.h"

#include <cstdarg>
#include <cstdio>

namespace ampleform {
namespace {

template <unsigned Capacity>
std::string formatted(const char* format, va_list args) {
    // Text that does not fit is cut to Capacity - 1 characters, since vsnprintf keeps room for the
    // terminator.
    char text[Capacity];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

void log_now(const char* line) {
    host::log_line(line);
}

void log_to(const LogSink& sink, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted<kLogCapacity>(format, args);
    va_end(args);
    sink(line.c_str());
}

void DeferredHostCalls::log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    calls_.push_back({Kind::log, formatted<kLogCapacity>(format, args)});
    va_end(args);
}

void DeferredHostCalls::notice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    calls_.push_back({Kind::notice, formatted<kNoticeCapacity>(format, args)});
    va_end(args);
}

void DeferredHostCalls::set_int_value(RowId row, int value) {
    calls_.push_back({Kind::int_value, {}, row, value});
}

void DeferredHostCalls::set_float_value(RowId row, float value) {
    // The 0 fills the unused integer field, so that the value lands in the float one.
    calls_.push_back({Kind::float_value, {}, row, 0, value});
}

void DeferredHostCalls::run() {
    for (const Call& call : calls_) {
        switch (call.kind) {
        case Kind::log:
            host::log_line(call.text.c_str());
            break;
        case Kind::notice:
            host::show_notice(call.text.c_str());
            break;
        case Kind::int_value: {
            // Lives until the host call returns, so a slider callback the host makes during it
            // finds rows_refreshing() set and is not taken for a user's change.
            const RowsRefresh refreshing;
            host::set_int_value(call.row, call.int_value);
            break;
        }
        case Kind::float_value: {
            const RowsRefresh refreshing;
            host::set_float_value(call.row, call.float_value);
            break;
        }
        }
    }
    calls_.clear();
}

} // namespace ampleform
