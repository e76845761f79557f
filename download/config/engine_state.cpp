/*
 * Defines the engine's fallback texts and its process-wide spare-host flag.
 */
#include "download/config/engine_state.h"

namespace vmr {

const char kBuiltInResHost[] = "127.0.0.1/";
const char kDefaultGameName[] = "kvrq";

bool g_bUseSpareHost = false;

}  // namespace vmr
