// The page "Ampleform Clothes": for the top, the bottoms and the bra worn now,
// the garment's name and its sizes, each kept for the garment in the store.
// The fit pass tells the page what the played character wears; the page's
// follow-up keeps the rows in step with it and writes garments.ini after
// changes.
#pragma once

#include "base/host_api.h"
#include "base/switches.h"
#include "clothes/garment_store.h"
#include "clothes/worn_garments.h"

#include <string>

namespace ampleform {

// Creates the page with its rows and puts the "Clothes Now Worn" link on the
// main page. The rows change the store and raise the change counter.
void add_clothes_page(PageId main_page, GarmentStore& store, Switches& switches);

// What the played character wears, as the last fit pass found it.
void show_garments(const WornGarments& worn);
// Nobody's garments: the fit has stopped or is rebuilding.
void show_no_garments();

// Every frame after the fit pass, on the tick's thread: each slot's rows
// usable while a garment is worn in it and moved to its sizes, and
// garments.ini written once the change counter has stood still for two
// seconds of the plug-in clock.
void clothes_page_follow_up(double clock, const std::string& data_folder);

} // namespace ampleform
