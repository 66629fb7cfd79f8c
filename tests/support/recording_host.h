// A host table for the portable tests: records log lines and notices, answers
// the data folder, and leaves every other operation unset.
#pragma once

#include "core/host.h"

#include <string>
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
        host::attach(&table_);
    }
    ~RecordingHost() { host::detach(); }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    std::vector<std::string> log;
    std::vector<std::string> notices;

  private:
    HostApi table_{};
};

} // namespace ampleform::testing
