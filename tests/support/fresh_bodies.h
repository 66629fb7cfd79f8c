// Both characters' process-wide bodies emptied for one test, and again after it.
#pragma once

#include "shapes/bodies.h"
#include "stages/stage_names.h"

namespace ampleform::testing {

class FreshBodies {
  public:
    FreshBodies() { empty(); }
    ~FreshBodies() { empty(); }
    FreshBodies(const FreshBodies&) = delete;
    FreshBodies& operator=(const FreshBodies&) = delete;

    // Gives the character this shape and its MaxBody.
    static void set_shape(Character character, const BodyShape& shape) {
        character_body(character).shape = shape;
        update_max_body(character);
    }

  private:
    static void empty() {
        for (Character character : kCharacters) {
            set_shape(character, {});
            character_body(character).save_pending.store(false);
        }
    }
};

} // namespace ampleform::testing
