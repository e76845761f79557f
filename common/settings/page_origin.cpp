/*
 * Cuts a page address down to its scheme and authority and hands that to NormalizeOrigin, which
 * decides whether it is an origin and in what form. The wide version checks and narrows the
 * characters up to the end of the authority, then calls the narrow version, so both follow one set
 * of rules. An address that fails a step gives an empty string.
 */
#include "common/settings/page_origin.h"

#include "common/settings/install_settings.h"

namespace common {
namespace {

// "host:000123" -> "host:123"; "host:0000" -> "host:0". Anything else unchanged.
std::string WithoutPortZeros(const std::string& authority) {
  size_t colon = authority.rfind(':');
  // A ']' after the last colon means that the colon lies inside an IPv6 literal: "[::1]" has no
  // port, "[::1]:080" has one.
  if (colon == std::string::npos || authority.find(']', colon) != std::string::npos)
    return authority;
  size_t digits = colon + 1;
  if (digits >= authority.size()) return authority;
  for (size_t at = digits; at < authority.size(); ++at) {
    if (authority[at] < '0' || authority[at] > '9') return authority;
  }
  size_t first = authority.find_first_not_of('0', digits);
  if (first == std::string::npos) first = authority.size() - 1;  // all zeros: keep one
  return authority.substr(0, digits) + authority.substr(first);
}

}  // namespace

std::string OriginFromUrl(const std::string& url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  size_t hostStart = schemeEnd + 3;
  // The backslash ends the authority too, as browsers read it like '/' in http addresses.
  size_t authorityEnd = url.find_first_of("/?#\\", hostStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  // User information is not part of an origin ("https://user:pw@host" is "https://host").
  size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at != std::string::npos && at >= hostStart) hostStart = at + 1;
  std::string origin;
  std::string authority = WithoutPortZeros(url.substr(hostStart, authorityEnd - hostStart));
  if (!NormalizeOrigin(url.substr(0, schemeEnd + 3) + authority, &origin)) return {};
  return origin;
}

std::string OriginFromWideUrl(const wchar_t* url, size_t length) {
  if (!url) return {};
  const std::wstring wide(url, length);
  size_t schemeEnd = wide.find(L"://");
  if (schemeEnd == std::wstring::npos) return {};
  size_t authorityEnd = wide.find_first_of(L"/?#\\", schemeEnd + 3);
  if (authorityEnd == std::wstring::npos) authorityEnd = wide.size();
  std::string narrow;
  narrow.reserve(authorityEnd);
  for (size_t at = 0; at < authorityEnd; ++at) {
    const wchar_t c = wide[at];
    // wchar_t may be signed; the cast turns a negative value into a large one, which is refused.
    if (c == 0 || static_cast<unsigned long>(c) >= 0x80) return {};
    narrow += static_cast<char>(c);
  }
  return OriginFromUrl(narrow);
}

}  // namespace common
