// The page "Ampleform Tools": stage changes by hand, the preview, and the
// reload of the settings files a user edited by hand.
#pragma once

namespace ampleform {

void build_tools_page();
void reload_settings_files();

} // namespace ampleform
