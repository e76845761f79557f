#include "tools/publish/delta_segments.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

namespace publish {
namespace {

// Content-defined anchors: where a gear hash of the last 64 bytes has its top 12 bits
// clear (one position in 4 KiB), at least kAnchorGap bytes after the last anchor.
constexpr int kAnchorBits = 12;
constexpr uint64_t kAnchorGap = 512;

std::array<uint64_t, 256> GearTable() {
  std::array<uint64_t, 256> table{};
  uint64_t state = 0x5a61726e44656c74ULL;  // fixed: publications must not depend on the run
  for (uint64_t& value : table) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    value = z ^ (z >> 31);
  }
  return table;
}

// Calls found(position, key) for every anchor of `content`, in order.
template <typename Found>
void ForEachAnchor(const uint8_t* content, size_t size, Found&& found) {
  static const std::array<uint64_t, 256> kGear = GearTable();
  uint64_t hash = 0;
  uint64_t next = 64;  // the first anchor sees 64 bytes
  for (size_t at = 0; at < size; ++at) {
    hash = (hash << 1) + kGear[content[at]];
    if (at + 1 >= next && (hash >> (64 - kAnchorBits)) == 0) {
      found(uint64_t(at + 1), hash);
      next = at + 1 + kAnchorGap;
    }
  }
}

// The shift most anchors of a segment vote for; ties go to the smaller distance, then
// to the smaller shift.
int64_t Elected(const std::map<int64_t, uint32_t>& votes, int64_t otherwise) {
  int64_t best = otherwise;
  uint32_t bestVotes = 0;
  for (const auto& vote : votes) {
    const uint64_t distance = vote.first < 0 ? uint64_t(-vote.first) : uint64_t(vote.first);
    const uint64_t bestDistance = best < 0 ? uint64_t(-best) : uint64_t(best);
    if (vote.second > bestVotes || (vote.second == bestVotes && distance < bestDistance)) {
      best = vote.first;
      bestVotes = vote.second;
    }
  }
  return best;
}

}  // namespace

std::vector<DeltaSegment> PlanDeltaSegments(const uint8_t* oldContent, size_t oldSize, const uint8_t* newContent,
                                            size_t newSize, uint64_t segmentSize, uint64_t window) {
  std::vector<DeltaSegment> segments;
  for (uint64_t at = 0; at < newSize; at += segmentSize) {
    DeltaSegment segment;
    segment.offset = at;
    segment.length = std::min<uint64_t>(segmentSize, newSize - at);
    segment.reference.length = std::min<uint64_t>(window, oldSize);
    segments.push_back(segment);
  }
  if (oldSize <= window) return segments;  // one window holds the whole older content

  std::unordered_map<uint64_t, uint64_t> oldAnchors;  // key -> first position
  ForEachAnchor(oldContent, oldSize, [&](uint64_t position, uint64_t key) { oldAnchors.emplace(key, position); });
  std::vector<std::map<int64_t, uint32_t>> votes(segments.size());
  ForEachAnchor(newContent, newSize, [&](uint64_t position, uint64_t key) {
    const auto found = oldAnchors.find(key);
    if (found == oldAnchors.end()) return;
    const size_t index = size_t(std::min<uint64_t>((position - 1) / segmentSize, segments.size() - 1));
    ++votes[index][int64_t(found->second) - int64_t(position)];
  });

  int64_t shift = 0;  // a segment with no anchor found keeps its predecessor's
  for (size_t i = 0; i < segments.size(); ++i) {
    shift = Elected(votes[i], shift);
    DeltaSegment& segment = segments[i];
    const uint64_t length = segment.reference.length;
    const int64_t margin = length > segment.length ? int64_t((length - segment.length) / 2) : 0;
    const int64_t start = int64_t(segment.offset) + shift - margin;
    const int64_t last = int64_t(oldSize - length);
    segment.reference.offset = uint64_t(std::max<int64_t>(0, std::min<int64_t>(start, last)));
  }
  return segments;
}

}  // namespace publish
