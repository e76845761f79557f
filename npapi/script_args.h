// Conversions of script arguments for the plugin's methods. Portable; any thread.
#pragma once
#include <cstddef>

#include "npapi/np_interface.h"

namespace npapi {

// ResetSize(width, height): both 32-bit integers, or both doubles whose fraction is
// dropped. Any other pairing, and doubles that are not finite or fall outside the
// 32-bit range, give false (the call does nothing).
bool ResetSizeArguments(const NPVariant& width, const NPVariant& height, int* outWidth,
                        int* outHeight);

// The browser's UTF-8 bytes of a start command into a NUL-terminated field, cut to
// size - 1 bytes. False (field cleared) when the variant is not a string.
bool StartCommandArgument(const NPVariant& command, char* out, size_t size);

}  // namespace npapi
