/*
 * Maps characters to fixed strings; anything but jason, none included, gets Lucia's.
 */
#include "base/character.h"

namespace ampleform {

const char* character_name(Character character) {
    return character == Character::jason ? "Jason" : "Lucia";
}

const char* character_word(Character character) {
    return character == Character::jason ? "jason" : "lucia";
}

} // namespace ampleform
