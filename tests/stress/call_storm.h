// Threads that make one call again and again until stopped, counting the calls
// they made and the ones that came back as they should (the call says which).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace ampleform::stress {

class CallStorm {
  public:
    // on_thread runs once on each thread before its first call.
    CallStorm(int threads, std::function<void()> on_thread, std::function<bool()> call)
        : on_thread_(std::move(on_thread)), call_(std::move(call)) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { loop(); });
    }
    ~CallStorm() { stop(); }
    CallStorm(const CallStorm&) = delete;
    CallStorm& operator=(const CallStorm&) = delete;

    // Returns once every thread has made its last call.
    void stop() {
        running_.store(false);
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
    }

    std::uint64_t made() const { return made_.load(); }
    std::uint64_t came_back() const { return came_back_.load(); }

  private:
    void loop() {
        if (on_thread_)
            on_thread_();
        while (running_.load(std::memory_order_relaxed)) {
            made_.fetch_add(1, std::memory_order_relaxed);
            if (call_())
                came_back_.fetch_add(1, std::memory_order_relaxed);
        }
    }

    std::function<void()> on_thread_;
    std::function<bool()> call_;
    std::atomic<bool> running_{true};
    std::atomic<std::uint64_t> made_{0};
    std::atomic<std::uint64_t> came_back_{0};
    std::vector<std::thread> threads_;
};

} // namespace ampleform::stress
