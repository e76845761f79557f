// Reads one value from INI text the way the installation's private-profile reader
// sees it: section and key names without regard to case, blanks around names and
// values dropped, one pair of surrounding double quotes removed, first entry wins,
// lines starting with ';' ignored. Used where the Windows reader is not available.
#pragma once
#include <string>

#include "common/settings/install_settings.h"

// False when the section or key is missing.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string* value);

// The raw installation settings found in the text of a settings.ini.
common::RawInstallSettings ReadRawInstallSettings(const std::string& text);
