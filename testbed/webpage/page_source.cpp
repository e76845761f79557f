#include "testbed/webpage/page_source.h"

#include <cwctype>

namespace testbed {
namespace {

std::wstring Lower(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  return lower;
}

// Content between <tag ...> and </tag> from `from`; npos-safe. `openEnd` receives the
// position after the opening tag.
bool FindElement(const std::wstring& lower, const std::wstring& tag, size_t from, size_t& start,
                 size_t& openEnd, size_t& close) {
  start = lower.find(L"<" + tag, from);
  while (start != std::wstring::npos) {
    wchar_t next = start + tag.size() + 1 < lower.size() ? lower[start + tag.size() + 1] : L'\0';
    if (next == L'>' || iswspace(next)) break;
    start = lower.find(L"<" + tag, start + 1);
  }
  if (start == std::wstring::npos) return false;
  openEnd = lower.find(L'>', start);
  if (openEnd == std::wstring::npos) return false;
  ++openEnd;
  close = lower.find(L"</" + tag, openEnd);
  if (close == std::wstring::npos) close = lower.size();
  return true;
}

std::wstring DecodeEntities(const std::wstring& text) {
  static const struct {
    const wchar_t* name;
    wchar_t value;
  } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'},
                   {L"&nbsp;", L' '}};
  std::wstring result;
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    if (text[at] == L'&') {
      for (const auto& entity : kEntities) {
        std::wstring name(entity.name);
        if (text.compare(at, name.size(), name) == 0) {
          result += entity.value;
          at += name.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) result += text[at++];
  }
  return result;
}

// Text without tags, without script/style/title contents, blanks collapsed.
std::wstring ReadableText(const std::wstring& html) {
  std::wstring lower = Lower(html);
  std::wstring text;
  bool blank = true;
  for (size_t at = 0; at < html.size();) {
    if (html[at] == L'<') {
      for (const wchar_t* skipped : {L"script", L"style", L"title"}) {
        std::wstring tag(skipped);
        if (lower.compare(at + 1, tag.size(), tag) == 0) {
          size_t close = lower.find(L"</" + tag, at);
          at = close == std::wstring::npos ? html.size() : close;
          break;
        }
      }
      size_t end = html.find(L'>', at);
      at = end == std::wstring::npos ? html.size() : end + 1;
      if (!blank) text += L' ';
      blank = true;
      continue;
    }
    wchar_t c = html[at++];
    if (iswspace(c)) {
      if (!blank) text += L' ';
      blank = true;
    } else {
      text += c;
      blank = false;
    }
  }
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return DecodeEntities(text);
}

}  // namespace

PageSource ReadPageSource(const std::wstring& html) {
  PageSource page;
  std::wstring lower = Lower(html);
  size_t start, openEnd, close;
  if (FindElement(lower, L"title", 0, start, openEnd, close)) {
    page.title = DecodeEntities(html.substr(openEnd, close - openEnd));
  }
  size_t bodyFrom = 0;
  size_t bodyTo = html.size();
  if (FindElement(lower, L"body", 0, start, openEnd, close)) {
    bodyFrom = openEnd;
    bodyTo = close;
  }
  page.text = ReadableText(html.substr(bodyFrom, bodyTo - bodyFrom));
  for (size_t from = 0; FindElement(lower, L"script", from, start, openEnd, close);) {
    std::wstring openTag = lower.substr(start, openEnd - start);
    if (openTag.find(L"src=") != std::wstring::npos) {
      ++page.externalScripts;
    } else {
      page.scripts.push_back(html.substr(openEnd, close - openEnd));
    }
    from = close;
    if (from >= html.size()) break;
  }
  return page;
}

}  // namespace testbed
