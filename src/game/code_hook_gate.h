// The way into a hook body: a few instructions in memory of their own, made
// once and never freed, that count a game thread in before they call the body
// and count it out once the body has returned to them, so that the count
// covers every instruction of the library the thread can be on. While the
// gate is closed, a thread that comes in goes straight on to the routine the
// hook stands in front of, without entering the library: a thread stopped on
// the gate's first instruction may resume after the library is gone.
//
// The body is called with the routine's own arguments and, after them, the
// return address of the game's call, since its own return address is the
// gate's. The count is spread over cache lines, one chosen by the thread's id,
// so that game threads calling at once don't fight over one line; an unwind
// through the gate (an exception the game catches above the hook) counts the
// thread out as well.
#pragma once

#include <atomic>
#include <cstdint>

namespace ampleform {

class HookGate {
  public:
    // Most stack arguments (past the four in registers) a gate passes on.
    static constexpr int kMostStackArguments = 8;

    // A closed gate for a routine that takes stack_arguments arguments on
    // the stack; null when there is no memory for it or too many arguments.
    static HookGate* make(int stack_arguments);

    // The address the hooked routine's callers are sent to.
    std::uintptr_t entry() const;
    // From now on callers go into body; pass_to is where they go while closed.
    void open(std::uintptr_t body, std::uintptr_t pass_to);
    // From now on callers go straight to pass_to. Once this returns, a thread
    // that is not counted inside never enters the body.
    void close();
    // The threads inside now: counted in and not yet out.
    int threads_inside() const;

    HookGate(const HookGate&) = delete;
    HookGate& operator=(const HookGate&) = delete;

  private:
    HookGate() = default;

    // Read by the gate's code on every call; written only by open and close.
    std::atomic<std::uintptr_t> body_{0};
    std::atomic<std::uintptr_t> pass_to_{0};
    std::atomic<std::uint32_t> open_{0};
};

} // namespace ampleform
