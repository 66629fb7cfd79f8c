// A value that several threads read and change: relaxed atomic operations, for
// flags and small numbers whose readers need the latest value but no ordering
// with other memory. Reading has the syntax of a plain field; writing does not,
// so that a change made from the value itself is written as the one
// read-modify-write it must be (fetch_add, exchange, compare_exchange) and
// never as a load and a store another thread's change can fall between.
#pragma once

#include <atomic>

namespace ampleform {

template <typename T>
class Shared {
  public:
    constexpr Shared() noexcept : value_(T{}) {}
    constexpr explicit Shared(T value) noexcept : value_(value) {}
    Shared(const Shared& other) noexcept : value_(other.load()) {}
    Shared& operator=(const Shared& other) noexcept {
        store(other.load());
        return *this;
    }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

    // The value before the change.
    T fetch_add(T delta) noexcept { return value_.fetch_add(delta, std::memory_order_relaxed); }
    T exchange(T value) noexcept { return value_.exchange(value, std::memory_order_relaxed); }
    // Stores desired when the value is still expected; otherwise puts the value
    // found in expected and returns false. It may also fail while the value is
    // expected, so callers try again in a loop.
    bool compare_exchange(T& expected, T desired) noexcept {
        return value_.compare_exchange_weak(expected, desired, std::memory_order_relaxed);
    }

  private:
    std::atomic<T> value_;
};

} // namespace ampleform
