/*
 * Pulls the title, body text, scripts and frame addresses out of an HTML string by plain text
 * search, and resolves references against a base address. ReadPageSource makes one lowercased
 * copy, searches it for tags and cuts the results from the original. Missing elements leave their
 * fields empty, except that without a body element the whole input supplies the text.
 */
#include "testbed/webpage/page_source.h"

#include <cwchar>
#include <cwctype>

namespace testbed {
namespace {

std::wstring Lower(const std::wstring& text) {
  std::wstring lower(text);
  // Converting character by character keeps the length, so an offset found in the copy is valid in
  // the original.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  return lower;
}

// Content between <tag ...> and </tag> from `from`; npos-safe. `openEnd` receives the
// position after the opening tag.
bool FindElement(const std::wstring& lower, const std::wstring& tag, size_t from, size_t& start,
                 size_t& openEnd, size_t& close) {
  start = lower.find(L"<" + tag, from);
  while (start != std::wstring::npos) {
    // The character after the name must end it: when looking for "title", "<titles>" has "s" there
    // and the search moves on.
    wchar_t next = start + tag.size() + 1 < lower.size() ? lower[start + tag.size() + 1] : L'\0';
    if (next == L'>' || iswspace(next)) break;
    start = lower.find(L"<" + tag, start + 1);
  }
  if (start == std::wstring::npos) return false;
  openEnd = lower.find(L'>', start);
  if (openEnd == std::wstring::npos) return false;
  ++openEnd;
  close = lower.find(L"</" + tag, openEnd);
  // An element that is not closed runs to the end of the input.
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
  // One pass that does not look at its own output again: "&amp;lt;" becomes "&lt;", not "<".
  // Entities outside the table are copied unchanged.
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
  // Starting as true drops leading blanks. For "<p>Hi</p> <b>you</b>" the closing p adds one
  // space, the blank and the b tag add none, and the result is "Hi you".
  bool blank = true;
  for (size_t at = 0; at < html.size();) {
    if (html[at] == L'<') {
      for (const wchar_t* skipped : {L"script", L"style", L"title"}) {
        std::wstring tag(skipped);
        if (lower.compare(at + 1, tag.size(), tag) == 0) {
          size_t close = lower.find(L"</" + tag, at);
          // Moves to the closing tag, which the search for ">" below then skips like other tags;
          // without one the rest of the input is dropped.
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
  // Decoding comes last, so that "&lt;b&gt;" stays in the text as "<b>" and is not removed as a
  // tag.
  return DecodeEntities(text);
}

// The value of attribute `name` in the tag html[start, end), quoted or not; empty
// when absent.
std::wstring AttributeValue(const std::wstring& html, const std::wstring& lower, size_t start,
                            size_t end, const std::wstring& name) {
  for (size_t at = lower.find(name + L"=", start); at != std::wstring::npos && at < end;
       at = lower.find(name + L"=", at + 1)) {
    // A blank must come before the name, or "data-src=" would pass for "src=".
    if (!iswspace(lower[at - 1])) continue;
    size_t value = at + name.size() + 1;
    wchar_t quote = html[value];
    if (quote == L'"' || quote == L'\'') {
      size_t close = html.find(quote, value + 1);
      if (close == std::wstring::npos || close > end) return {};
      // Cut from the original and not the lowercased copy, as paths in addresses can depend on
      // case.
      return DecodeEntities(html.substr(value + 1, close - value - 1));
    }
    // An unquoted value ends at a blank or at the end of the tag: src=a.html> gives "a.html".
    size_t stop = html.find_first_of(L" \t\r\n>", value);
    return DecodeEntities(html.substr(value, (stop == std::wstring::npos ? end : stop) - value));
  }
  return {};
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
    // Continuing at the closing tag keeps a "<script" inside the block's own code from counting as
    // another block.
    from = close;
    if (from >= html.size()) break;
  }
  // One pass for each tag, so all iframe addresses come before the frame ones, whatever their
  // order in the page.
  for (const wchar_t* tag : {L"<iframe", L"<frame"}) {
    for (size_t at = lower.find(tag); at != std::wstring::npos; at = lower.find(tag, at + 1)) {
      size_t end = lower.find(L'>', at);
      if (end == std::wstring::npos) break;
      wchar_t next = lower[at + wcslen(tag)];
      // Rejects longer names such as "<frameset", where the next character is "s".
      if (next != L'>' && !iswspace(next)) continue;
      std::wstring src = AttributeValue(html, lower, at, end, L"src");
      if (!src.empty()) page.frames.push_back(src);
    }
  }
  return page;
}

std::wstring ResolveAddress(const std::wstring& base, const std::wstring& reference) {
  size_t schemeEnd = base.find(L"://");
  // An absolute reference needs no base, and a base without a scheme offers nothing to resolve
  // against; both return the reference unchanged.
  if (reference.find(L"://") != std::wstring::npos || schemeEnd == std::wstring::npos) {
    return reference;
  }
  // Keeps the colon of the base: "https:" followed by "//host/x".
  if (reference.compare(0, 2, L"//") == 0) return base.substr(0, schemeEnd + 1) + reference;
  size_t pathStart = base.find_first_of(L"/?#", schemeEnd + 3);
  std::wstring origin = base.substr(0, pathStart);
  if (!reference.empty() && reference[0] == L'/') return origin + reference;
  // A base that stops after the host counts as the root folder.
  std::wstring path = pathStart == std::wstring::npos ? L"/" : base.substr(pathStart);
  // The query goes first, or a slash inside it would be taken for a folder. Base path
  // "/a/b.html?p=/x/" becomes "/a/b.html", its folder is "/a/", and the reference "c.html" ends up
  // as "/a/c.html" on the same host.
  path = path.substr(0, path.find_first_of(L"?#"));
  return origin + path.substr(0, path.rfind(L'/') + 1) + reference;
}

}  // namespace testbed
