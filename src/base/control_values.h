// Body control values: the game's per-ped body parameters, named by 32-bit
// control ids, kept in maps ordered by the unsigned id.
#pragma once

#include <cstdint>
#include <map>

namespace ampleform {

using ControlId = std::uint32_t;
using ControlValues = std::map<ControlId, float>;

// Fills a map again from values given in ascending id order, as a body's are
// read and worked out every frame: the entries of ids it holds already are
// used again, so a body with the same controls as before costs no
// allocation; the ids not given again go when the refill ends.
class ControlRefill {
  public:
    explicit ControlRefill(ControlValues& values) : values_(values), next_(values.begin()) {}
    ~ControlRefill() { values_.erase(next_, values_.end()); }
    ControlRefill(const ControlRefill&) = delete;
    ControlRefill& operator=(const ControlRefill&) = delete;

    // Ids come in ascending order, each once.
    void put(ControlId id, float value) {
        while (next_ != values_.end() && next_->first < id)
            next_ = values_.erase(next_);
        if (next_ != values_.end() && next_->first == id) {
            next_->second = value;
            ++next_;
        } else {
            values_.emplace_hint(next_, id, value);
        }
    }

  private:
    ControlValues& values_;
    ControlValues::iterator next_;
};

} // namespace ampleform
