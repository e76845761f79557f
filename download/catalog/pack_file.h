// Packed resource files: one raw-LZMA container that holds one or more files with
// their relative paths below the data directory.
//
// Served body (all bytes of the download):
//   0   5   LZMA properties (lc/lp/pb byte, dictionary size u32 LE)
//   5   32  unpacked size U, decimal ASCII; leading blanks skipped, ends at the first non-digit
//   37  ..  raw LZMA1 stream, no header; decoding stops when U bytes are out
// Unpacked data (U bytes):
//   0   4   N, number of entries, u32 LE
//   4   N x 268 entries: 4 reserved, 4 size (u32 LE), 260 path (NUL-terminated, '\' or '/')
//   ..  the entries' data back to back, in entry order
//
// Portable, no system calls, no shared state: any thread may decode at any time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vmr {

constexpr size_t kPackPropertiesSize = 5;
constexpr size_t kPackSizeFieldSize = 32;
constexpr size_t kPackHeaderSize = kPackPropertiesSize + kPackSizeFieldSize;  // 37
constexpr size_t kPackEntrySize = 268;
constexpr size_t kPackEntryPathSize = 260;

// Largest unpacked size accepted (1 GiB). A larger size field is refused before any
// allocation. Memory of one decoding: U for the output plus the decoder's dictionary,
// which is never larger than U (nor than the size the properties name).
constexpr uint64_t kMaxPackUnpackedSize = uint64_t(1) << 30;

// Result codes of DecodePackedFile.
enum PackResult {
  kPackOk = 0,
  kPackTooShort,         // body shorter than the 37-byte header
  kPackBadSizeField,     // size field holds no number, or a size too small for N
  kPackTooLarge,         // size field beyond kMaxPackUnpackedSize
  kPackOutOfMemory,      // output or decoder memory could not be allocated
  kPackUncompressFailed, // bad properties, corrupt stream, or stream shorter than U
  kPackBadTable,         // entry table or entry sizes run past the unpacked data
  kPackBadEntryName,     // an entry path has no terminating zero within 260 bytes
};

// Short English name of a result code, for logs and test messages.
const char* PackResultName(PackResult result);

// One contained file. `data` points into PackContents::buffer.
struct PackEntry {
  std::string relativePath;  // as stored, without the terminating zero
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool safePath = false;     // IsSafePackPath(relativePath)
};

// Memory of the unpacked data: allocated once at its full size, not cleared (the decoder
// writes every byte), so a size field that the stream does not fill touches no more
// memory than the stream really produces.
class PackBuffer {
 public:
  bool Allocate(size_t size);  // false when the memory is not available
  void Release();
  uint8_t* data() { return m_bytes.get(); }
  const uint8_t* data() const { return m_bytes.get(); }
  size_t size() const { return m_size; }

 private:
  std::unique_ptr<uint8_t[]> m_bytes;
  size_t m_size = 0;
};

// The decoded pack. Owns the unpacked bytes that the entries point into; move it,
// do not copy it.
struct PackContents {
  PackContents() = default;
  PackContents(PackContents&&) = default;
  PackContents& operator=(PackContents&&) = default;
  PackContents(const PackContents&) = delete;
  PackContents& operator=(const PackContents&) = delete;

  uint64_t unpackedSize = 0;  // U from the size field (set once the header is read)
  PackBuffer buffer;
  std::vector<PackEntry> entries;
};

// Decodes a whole served body. On kPackOk `out` holds every entry in table order;
// on any other result `out.entries` is empty (unpackedSize is set once the size field
// was read, also when it is too large, for the "malloc size %d space failed!" text). Entry paths are not judged here beyond
// `safePath`: the caller refuses unsafe ones at their turn in the table, so that
// earlier entries are stored as before.
PackResult DecodePackedFile(const uint8_t* body, size_t size, PackContents& out);

// Reads the size field as the format says (blanks, then digits). Returns false when
// no digit is found or the number exceeds kMaxPackUnpackedSize (then *tooLarge is set
// and *size holds the number read, for the error text).
bool ReadPackSizeField(const uint8_t* field, uint64_t* size, bool* tooLarge);

// True when `relativePath` stays below the folder it is joined to: not empty, no
// component "..", not starting with '\' or '/' (root or "\\share"), no drive ("X:").
bool IsSafePackPath(const std::string& relativePath);

}  // namespace vmr
