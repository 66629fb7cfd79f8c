// The calling thread's last-error value kept across work of the plug-in's
// own: a hook body runs on a game thread between the game's calls, and the
// system functions it uses may change the value the game relies on.
#pragma once

namespace ampleform::platform {

class LastErrorKept {
  public:
    LastErrorKept();
    // Puts the value back as it was when the guard was made.
    ~LastErrorKept();
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;

  private:
    unsigned long error_;
};

} // namespace ampleform::platform
