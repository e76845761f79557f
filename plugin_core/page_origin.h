// The origin of a page address, as the site lock compares it. Portable; any thread.
#pragma once
#include <string>

namespace plugin_core {

// Both plugins take the page origin through this one function, so that the site lock
// means the same in either browser.
// "https://Game.Example.com:443/play/index.html?x#y" -> "https://game.example.com".
// The host part (after "scheme://" and any user information, before the first '/',
// '?' or '#') is normalised like the allowed origins of the installation settings.
// Returns an empty string for an address without an http(s) origin (about:blank,
// file:, data:, malformed).
std::string OriginFromUrl(const std::string& url);

}  // namespace plugin_core
