// A per-thread flag in a system TLS slot: reading it never allocates and
// leaves the thread's last error alone, so hook bodies on game threads may
// test it (a compiler thread_local may allocate on a thread's first use).
#pragma once

namespace ampleform::platform {

class ThreadFlag {
  public:
    ThreadFlag();
    ~ThreadFlag();
    ThreadFlag(const ThreadFlag&) = delete;
    ThreadFlag& operator=(const ThreadFlag&) = delete;

    bool is_set() const;
    void set(bool on);

  private:
    unsigned long slot_;
};

} // namespace ampleform::platform
