// The game's numbers for its two characters: its fitness records, stat
// owners, character handles and character peds are each kept Jason first.
#pragma once

namespace standin {

inline constexpr int kJason = 0;
inline constexpr int kLucia = 1;

} // namespace standin
