// What a garment is called by: its model's name cut to the garment key, under
// which garments.ini keeps its sizes so that every variant of it shares them,
// and the type word (shirt, dress, pants...) that its kind is told by.
#pragma once

#include <string_view>

namespace ampleform {

// The model name up to the body code and the run of letters and digits after
// it ("abc_fb1_tshirt05_v2" gives "abc_fb1_tshirt05"); a name without a body
// code is cut at its first "." ("cap.yft" gives "cap"). A view into the name.
std::string_view garment_key_of(std::string_view model_name);

// The part of the garment key in front of its last two "_"-separated parts
// ("x_y_dress_fb2_003" gives "dress"); the whole key when it has fewer. A view
// into the name.
std::string_view type_word_of(std::string_view model_name);

} // namespace ampleform
