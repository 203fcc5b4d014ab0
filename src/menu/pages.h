#pragma once
// The texts of the manual, about and settings pages, for the desktop and the
// touch variant. Lines end with "\r\n"; a "#" meant to be seen is written "\#".

#include <string>

namespace menu {

const std::string& manual_text(bool touch);
const std::string& about_text(bool touch);
// The settings page's rows; "#" breaks the lines when drawn.
const std::string& settings_rows_text(bool touch);

}  // namespace menu
