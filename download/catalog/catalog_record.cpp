/*
 * Turns one catalog line into a record, and a record's values back into a line. The constructor
 * runs a small scanner forward over the line, one field at a time, and stops at the first field
 * that does not fit. The text it scanned last is then split at its bars into the first name and
 * the further names.
 */
#include "download/catalog/catalog_record.h"

#include "common/fixed_text.h"

#include <climits>
#include <cstdio>

namespace vmr {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// scanf-like reader over one line.
class LineScanner {
 public:
  explicit LineScanner(const std::string& line) : m_line(line) {}

  // %d: white space, sign, digits. Values beyond int are clamped.
  bool ReadInt(int& value) {
    SkipSpaces();
    size_t i = m_pos;
    bool negative = false;
    if (i < m_line.size() && (m_line[i] == '+' || m_line[i] == '-')) negative = m_line[i++] == '-';
    // A failed read leaves value untouched, so the record keeps its 0 for that field.
    if (i >= m_line.size() || m_line[i] < '0' || m_line[i] > '9') return false;
    long long magnitude = 0;
    // Digits past the limit are still consumed but no longer added, so the magnitude cannot
    // overflow: 99999999999 stops growing at 9999999999 and is clamped to INT_MAX.
    for (; i < m_line.size() && m_line[i] >= '0' && m_line[i] <= '9'; ++i)
      if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (m_line[i] - '0');
    long long signedValue = negative ? -magnitude : magnitude;
    value = int(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
    m_pos = i;
    return true;
  }

  bool Match(char literal) {
    if (m_pos >= m_line.size() || m_line[m_pos] != literal) return false;
    ++m_pos;
    return true;
  }

  // %10239s
  bool ReadWord(std::string& word) {
    SkipSpaces();
    size_t start = m_pos;
    while (m_pos < m_line.size() && !IsSpace(m_line[m_pos]) && m_pos - start < kCatalogTextMax)
      ++m_pos;
    if (m_pos == start) return false;
    word.assign(m_line, start, m_pos - start);
    return true;
  }

 private:
  void SkipSpaces() {
    while (m_pos < m_line.size() && IsSpace(m_line[m_pos])) ++m_pos;
  }
  const std::string& m_line;
  size_t m_pos = 0;
};

void CopyName(CatalogNameSlot& slot, const std::string& text, size_t begin, size_t end) {
  std::string name = text.substr(begin, end - begin);
  common::CopyText(slot.text, name.c_str());
}

}  // namespace

CatalogRecord::CatalogRecord(const std::string& line) {
  LineScanner scanner(line);
  std::string text;
  if (!(scanner.ReadInt(m_nVersion) && scanner.Match('|') && scanner.ReadInt(m_nCompressed) &&
        scanner.Match('|') && scanner.ReadInt(m_nPackedSize) && scanner.Match('|') &&
        scanner.ReadInt(m_nPlainSize) && scanner.Match('|') && scanner.ReadInt(m_nNameCount) &&
        scanner.Match('|') && scanner.ReadWord(text)))
    return;
  // The added bar ends the last name like the others: "a|b" becomes "a|b|", giving "a" and then
  // "b".
  text += '|';
  size_t bar = text.find('|');
  CopyName(m_firstName, text, 0, bar);
  size_t start = bar + 1;
  // The count is only an upper bound. With a count of 5 and text "a|b", the search finds no
  // further bar after "b" and the loop ends with one further name.
  while (int(m_furtherNames.size()) < m_nNameCount) {
    bar = text.find('|', start);
    if (bar == std::string::npos) break;
    m_furtherNames.emplace_back();
    CopyName(m_furtherNames.back(), text, start, bar);
    start = bar + 1;
  }
}

std::string FormatCatalogRecord(int version, int compressed, int packedSize, int plainSize,
                                const std::vector<std::string>& names) {
  char numbers[80];
  // The count field leaves out the first name, so two names are written with a count of 1.
  int furtherCount = names.empty() ? 0 : int(names.size()) - 1;
  snprintf(numbers, sizeof numbers, "%d|%d|%d|%d|%d|", version, compressed, packedSize,
           plainSize, furtherCount);
  std::string line = numbers;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) line += '|';
    line += names[i];
  }
  return line;
}

}  // namespace vmr
