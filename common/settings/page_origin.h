// The origin of a page address, as the plugins' site lock and the login page's
// external object compare it. Portable; any thread.
#pragma once
#include <string>

namespace common {

// Every origin check takes the page origin through this one function, so that an
// origin means the same in either browser and in the launcher's login page.
// "https://Game.Example.com:443/play/index.html?x#y" -> "https://game.example.com".
// The host part (after "scheme://" and any user information, before the first '/',
// '?' or '#') is normalised like the allowed origins of the installation settings.
// Returns an empty string for an address without an http(s) origin (about:blank,
// file:, data:, malformed).
// A port written with leading zeros counts as its number (":08080" is ":8080", ":0080"
// on http is the default port), as a browser reads the address.
std::string OriginFromUrl(const std::string& url);

// The same for a UTF-16 address (the ActiveX control's document URL), taken whole
// by its length. The origin part must be plain ASCII: a host with any other
// character (a look-alike letter, an unconverted international name) has no origin
// here, so nothing is lost or approximated in a conversion. The rest of the address
// may hold anything.
std::string OriginFromWideUrl(const wchar_t* url, size_t length);

}  // namespace common
