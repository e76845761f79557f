// RC6 (w = 32, r = 16) with a one-word key, and the 6-byte pre-scramble that runs
// before it. Shared by the decoder and the operators' encoder. Portable; no state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/crypt/host_crypt.h"

namespace common {

constexpr int kRounds = 16;
constexpr int kTableWords = 2 * kRounds + 4;  // 36
constexpr size_t kBlockBytes = 16;

void ExpandKey(uint32_t keyWord, uint32_t (&table)[kTableWords]);

// Swaps the first and the last byte, then XORs each 6-byte group with the table.
void PreScramble(unsigned char* data, size_t length, const uint8_t (&table)[6]);
// Exact inverse of PreScramble.
void UndoPreScramble(unsigned char* data, size_t length, const uint8_t (&table)[6]);

// One 16-byte block in place; words are little-endian.
void EncryptBlock(unsigned char* block, const uint32_t (&table)[kTableWords]);
void DecryptBlock(unsigned char* block, const uint32_t (&table)[kTableWords]);

}  // namespace common
