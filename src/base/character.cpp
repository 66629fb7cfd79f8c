#include "base/character.h"

namespace ampleform {

const char* character_name(int slot) {
    return slot == kJason ? "Jason" : "Lucia";
}

const char* character_word(int slot) {
    return slot == kJason ? "jason" : "lucia";
}

} // namespace ampleform
