// vmr::CatalogRecord: the first line of a catalog section,
//   "%d|%d|%d|%d|%d|%s" = version|compressed|packed size|plain size|name count|names
// where names is a first name, then further names each after a '|'.
// Parsing follows scanf's rules for that pattern (white space before numbers and the
// text is skipped, the text ends at white space, at most 10239 bytes); fields that are
// not read stay 0. Each name is kept in a 64-byte slot: longer names are cut to 63.
// Plain value type; no shared state.
#pragma once
#include <string>
#include <vector>

namespace vmr {

constexpr size_t kCatalogNameSlot = 64;
constexpr size_t kCatalogTextMax = 10239;

struct CatalogNameSlot {
  char text[kCatalogNameSlot] = {};
};

class CatalogRecord {
 public:
  explicit CatalogRecord(const std::string& line);

  bool IsCompressed() const { return m_nCompressed != 0; }
  // Size of the file as transferred.
  int TransferSize() const { return m_nCompressed ? m_nPackedSize : m_nPlainSize; }

  int m_nVersion = 0;
  int m_nCompressed = 0;
  int m_nPackedSize = 0;
  int m_nPlainSize = 0;
  int m_nNameCount = 0;            // as read; further names taken are at most this many
  CatalogNameSlot m_firstName;
  std::vector<CatalogNameSlot> m_furtherNames;  // the names taken, in order
};

// The line of a record. Names must hold no white space and no '|' (the caller checks).
std::string FormatCatalogRecord(int version, int compressed, int packedSize, int plainSize,
                                const std::vector<std::string>& names);

}  // namespace vmr
