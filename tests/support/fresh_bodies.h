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
    static void set_shape(int slot, const BodyShape& shape) {
        character_body(slot).shape = shape;
        update_max_body(slot);
    }

  private:
    static void empty() {
        for (int slot = 0; slot < kCharacterCount; ++slot) {
            set_shape(slot, {});
            character_body(slot).save_pending.store(false);
        }
    }
};

} // namespace ampleform::testing
