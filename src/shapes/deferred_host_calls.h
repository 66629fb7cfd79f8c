// Host calls decided on while a lock is held and made once it is let go. A
// host may hold a lock of its own while it calls the plug-in's rows and take
// it again in every operation: a plug-in that called it while holding a lock
// those rows wait on would have the two wait on each other for good.
#pragma once

#include "base/host_api.h"

#include <functional>
#include <string>
#include <vector>

namespace ampleform {

// Where an operation puts its log lines (already formatted).
using LogSink = std::function<void(const char* line)>;

// The host's log at once.
void log_now(const char* line);

// printf rules into the sink, cut as log_message cuts.
void log_to(const LogSink& sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

class DeferredHostCalls {
  public:
    void log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void notice(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void set_int_value(RowId row, int value);
    void set_float_value(RowId row, float value);

    // Makes the calls in the order they came and forgets them. Sliders are
    // moved with the rows refresh flag raised, as every move of the plug-in's
    // own.
    void run();

  private:
    enum class Kind { log, notice, int_value, float_value };
    struct Call {
        Kind kind;
        std::string text;
        RowId row = -1;
        int int_value = 0;
        float float_value = 0;
    };

    std::vector<Call> calls_;
};

} // namespace ampleform
