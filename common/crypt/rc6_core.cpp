/*
 * Carries out the RC6 cipher on single 16-byte blocks, with the byte scramble that goes with it.
 * ExpandKey has to fill the word table first; EncryptBlock and DecryptBlock then read that same
 * table, one walking it upwards and the other downwards. Nothing is kept between calls, so the
 * caller owns both data and table.
 */
#include "common/crypt/rc6_core.h"

namespace common {
namespace {

constexpr uint32_t kP32 = 0xB7E15163u;
constexpr uint32_t kQ32 = 0x9E3779B9u;
constexpr int kLogW = 5;

uint32_t RotateLeft(uint32_t value, uint32_t amount) {
  amount &= 31u;
  // Shifting a 32-bit value by 32 is undefined in C++, so an amount of zero returns early.
  return amount ? (value << amount) | (value >> (32u - amount)) : value;
}

uint32_t RotateRight(uint32_t value, uint32_t amount) {
  amount &= 31u;
  return amount ? (value >> amount) | (value << (32u - amount)) : value;
}

uint32_t LoadWord(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void StoreWord(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

void XorGroups(unsigned char* data, size_t length, const uint8_t (&table)[6]) {
  for (size_t i = 0; i < length; ++i) data[i] ^= table[i % 6];
}

void SwapEnds(unsigned char* data, size_t length) {
  unsigned char first = data[0];
  data[0] = data[length - 1];
  data[length - 1] = first;
}

}  // namespace

void ExpandKey(uint32_t keyWord, uint32_t (&table)[kTableWords]) {
  table[0] = kP32;
  for (int i = 1; i < kTableWords; ++i) table[i] = table[i - 1] + kQ32;
  uint32_t a = 0, b = 0, l = keyWord;
  int i = 0;
  // 108 steps pass over the table three times. The key is one word, so l takes part in each step.
  for (int step = 0; step < 3 * kTableWords; ++step) {
    a = table[i] = RotateLeft(table[i] + a + b, 3);
    b = l = RotateLeft(l + a + b, a + b);
    i = (i + 1) % kTableWords;
  }
}

void PreScramble(unsigned char* data, size_t length, const uint8_t (&table)[6]) {
  if (!data || length == 0) return;
  SwapEnds(data, length);
  XorGroups(data, length, table);
}

void UndoPreScramble(unsigned char* data, size_t length, const uint8_t (&table)[6]) {
  if (!data || length == 0) return;
  // The XOR goes by position, so it must come off before the ends move back. In 32 bytes the last
  // one uses table[1], since 31 % 6 is 1.
  XorGroups(data, length, table);
  SwapEnds(data, length);
}

void EncryptBlock(unsigned char* block, const uint32_t (&s)[kTableWords]) {
  uint32_t a = LoadWord(block), b = LoadWord(block + 4), c = LoadWord(block + 8),
           d = LoadWord(block + 12);
  b += s[0];
  d += s[1];
  for (int i = 1; i <= kRounds; ++i) {
    uint32_t t = RotateLeft(b * (2 * b + 1), kLogW);
    uint32_t u = RotateLeft(d * (2 * d + 1), kLogW);
    // t and u are both taken before a and c change; each also sets the other half's rotation, of
    // which only the low five bits count.
    a = RotateLeft(a ^ t, u) + s[2 * i];
    c = RotateLeft(c ^ u, t) + s[2 * i + 1];
    uint32_t first = a;
    a = b;
    b = c;
    c = d;
    d = first;
  }
  a += s[2 * kRounds + 2];
  c += s[2 * kRounds + 3];
  StoreWord(block, a);
  StoreWord(block + 4, b);
  StoreWord(block + 8, c);
  StoreWord(block + 12, d);
}

void DecryptBlock(unsigned char* block, const uint32_t (&s)[kTableWords]) {
  uint32_t a = LoadWord(block), b = LoadWord(block + 4), c = LoadWord(block + 8),
           d = LoadWord(block + 12);
  c -= s[2 * kRounds + 3];
  a -= s[2 * kRounds + 2];
  for (int i = kRounds; i >= 1; --i) {
    // The words move back first, so that b and d hold the values from which encryption derived t
    // and u.
    uint32_t last = d;
    d = c;
    c = b;
    b = a;
    a = last;
    uint32_t u = RotateLeft(d * (2 * d + 1), kLogW);
    uint32_t t = RotateLeft(b * (2 * b + 1), kLogW);
    c = RotateRight(c - s[2 * i + 1], t) ^ u;
    a = RotateRight(a - s[2 * i], u) ^ t;
  }
  d -= s[1];
  b -= s[0];
  StoreWord(block, a);
  StoreWord(block + 4, b);
  StoreWord(block + 8, c);
  StoreWord(block + 12, d);
}

}  // namespace common
