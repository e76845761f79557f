// Writer of packed resource files (the format is described in pack_file.h).
// Operator side only: the deliverables decode, they never encode.
// Portable, no shared state; deterministic: the same entries and level give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace publish {

struct PackInput {
  std::string relativePath;  // at most 259 bytes; stored zero-padded in 260
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The unpacked layout: entry count, the 268-byte entry table, the data back to back.
// False (with `error`) when a path does not fit or the total exceeds the decoder's limit.
bool BuildPackPayload(const std::vector<PackInput>& entries, std::vector<uint8_t>& payload,
                      std::string& error);

// Raw LZMA1 (end marker included) of `data` at preset `level` (0..9); fills the five
// property bytes. The dictionary is cut to the data size so small packs decode in
// little memory.
bool CompressLzma1(const uint8_t* data, size_t size, int level, uint8_t properties[5],
                   std::vector<uint8_t>& stream, std::string& error);

// Served body: properties, the size field ("<digits>" then zero bytes), the stream.
std::vector<uint8_t> AssemblePackBody(const uint8_t properties[5], uint64_t unpackedSize,
                                      const std::vector<uint8_t>& stream);

// All three steps.
bool EncodePackedFile(const std::vector<PackInput>& entries, int level,
                      std::vector<uint8_t>& body, std::string& error);

}  // namespace publish
