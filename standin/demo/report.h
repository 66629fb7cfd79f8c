// The demo's closing sections: the plug-in's identity, its log and notices, its
// pages as last drawn and a file it left in its data folder; and a table of the
// played ped's shown body controls.
#pragma once

#include "base/host_api.h"
#include "shown_body.h"
#include "snapshot.h"

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace standin::demo {

void print_identity(const ampleform::PluginInfo& info, std::ostream& out);
// Numbered, in order; "(none)" when there are none.
void print_entries(std::string_view title, const std::vector<std::string>& entries,
                   std::ostream& out);
void print_pages(const std::vector<ShownPage>& pages, std::ostream& out);
// The file's lines with their line ends named, since the plug-in's files end
// their lines in CR LF.
void print_text_file(const std::string& name, const std::map<std::string, std::string>& files,
                     std::ostream& out);
// Each shown control with the value the game itself sets and the value the
// ped's block holds, under the title, indented as a step's changes are.
void print_body_table(std::string_view title, const BodyValues& of_game, const BodyValues& now,
                      std::ostream& out);

} // namespace standin::demo
