// A value that one thread writes while others read it: plain relaxed loads and
// stores, with the syntax of a plain field. For flags and small numbers whose
// readers need the latest value but no ordering with other memory.
#pragma once

#include <atomic>

namespace ampleform {

template <typename T>
class Shared {
  public:
    constexpr Shared(T value = T{}) noexcept : value_(value) {}
    Shared(const Shared& other) noexcept : value_(other.load()) {}
    Shared& operator=(const Shared& other) noexcept {
        store(other.load());
        return *this;
    }
    Shared& operator=(T value) noexcept {
        store(value);
        return *this;
    }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};

} // namespace ampleform
