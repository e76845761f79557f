// What the page stand-in takes from a page's HTML: the title, the readable text of
// the body, and the inline script blocks in document order. Not a parser of HTML,
// just enough for test pages. Portable.
#pragma once
#include <string>
#include <vector>

namespace testbed {

struct PageSource {
  std::wstring title;
  std::wstring text;                  // tags removed, blanks collapsed
  std::vector<std::wstring> scripts;  // inline <script> blocks; src= blocks are skipped
  int externalScripts = 0;            // <script src=...> blocks seen (not loaded)
  std::vector<std::wstring> frames;   // src of each <iframe> and <frame>, as written
};

PageSource ReadPageSource(const std::wstring& html);

// `reference` resolved against the address of the document it appears in: absolute
// ("scheme://..."), scheme-relative ("//host/..."), root-relative ("/...") or
// relative to the document's folder.
std::wstring ResolveAddress(const std::wstring& base, const std::wstring& reference);

}  // namespace testbed
