// garments.ini in the data folder: each garment's sizes under its garment key,
// then the worn items seen with their models. Hand edits are expected: a bad
// line is skipped, a value out of range is brought into range, and nothing
// read is lost at the next write.
#pragma once

#include "clothes/garment_store.h"
#include "persist/settings_reader.h"

#include <string>

namespace ampleform {

// What lines of the file's syntax hold for garments.ini: each size key
// ("size.", "belly."...) followed by a garment key sets that value, clamped to
// its limit (text that is no number reads as 0); "item." with a hexadecimal
// id gives that item's model. Any other key is left out. notes, when given,
// learn what became of each line.
GarmentBook garments_from_settings(const SettingsMap& settings, ReadNotes* notes = nullptr);

// The file's bytes: the two comment lines, every value given (0 or more) as
// "key.garment=%g" in garment key order, the items' comment line and the
// items as "item.%08X=model" in id order; every line ends in "\r\n".
std::string garments_file_text(const GarmentBook& book);

// Reads data_folder + "garments.ini" into the store (see
// GarmentStore::replace_with); a missing file leaves no entries.
void read_garments_file(const std::string& data_folder, GarmentStore& store);

// Writes the store to data_folder + "garments.ini", whole (whole_file.h). A file that
// cannot be written leaves the store marked changed, for the next attempt.
void write_garments_file(const std::string& data_folder, GarmentStore& store);

} // namespace ampleform
