// Whether a resource file is served packed or plain, and its served body.
// Portable, no shared state: any number of threads may call it at once. The result
// depends only on the content, the mode and the level, never on timing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/publish/publisher.h"

namespace publish {

// Bytes of a file's start compressed first (at the chosen level) to tell whether the
// whole may pack; a smaller file is probed whole.
constexpr size_t kPackProbeSize = 64 * 1024;

// The whole file is compressed only when the probe saves at least this many
// thousandths; below that the start looks incompressible and the file is served plain.
// Looser than the final rule (a tenth) so that a file whose start packs a little worse
// than the rest still gets its full trial.
constexpr size_t kProbeSavingPerMille = 30;

// Whether one file of `size` bytes fits a packed file: its entry table and data together
// within the unpacked size a client takes (kMaxPackUnpackedSize; the format's own
// sizes are 32-bit). A larger file is published plain, whatever the mode.
bool FitsPackedFile(uint64_t size);

// kAuto: packed when the packed body is at most nine tenths of the content (the whole
// file is compressed only when the probe of its start says it may reach that);
// kAll: always packed; kNone: always plain. Sets `packed` and fills `packedBody` for a
// packed file; a plain file is served as its content. False with `error` when packing
// fails.
bool DecidePacking(const std::string& relativePath, const std::vector<uint8_t>& content,
                   PackMode mode, int level, bool& packed, std::vector<uint8_t>& packedBody,
                   std::string& error);

}  // namespace publish
