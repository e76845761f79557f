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
};

PageSource ReadPageSource(const std::wstring& html);

}  // namespace testbed
