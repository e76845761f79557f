/*
 * Cuts a page address down to its scheme and host part, then leaves the normalising to
 * common::NormalizeOrigin; failure at either step gives an empty string.
 */
#include "plugin_core/page_origin.h"

#include "common/settings/install_settings.h"

namespace plugin_core {

std::string OriginFromUrl(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  size_t hostStart = schemeEnd + 3;
  size_t authorityEnd = url.find_first_of("/?#\\", hostStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  // User information is not part of an origin ("https://user:pw@host" is "https://host").
  size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::string::npos && at >= hostStart) hostStart = at + 1;
  std::string origin;
  if (!common::NormalizeOrigin(url.substr(0, schemeEnd + 3) + url.substr(hostStart, authorityEnd - hostStart),
                       &origin))
    return {};
  return origin;
}

}  // namespace plugin_core
