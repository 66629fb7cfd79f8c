// The game's Fitness app: its body line names the played character's fat
// level, drawn from the game's line with the game's word for the level in
// place of its "~3~".
#pragma once

#include "text_system.h"

#include <string>

namespace standin {

class FitnessApp {
  public:
    explicit FitnessApp(const TextSystem& texts) : texts_(texts) {}

    // The body line as the game draws it, on a game thread of its own.
    std::string draw_body_line(int level) const;

  private:
    const TextSystem& texts_;
};

} // namespace standin
