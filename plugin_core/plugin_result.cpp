/*
 * Turns a result code into fixed English text; a value outside the listed ones drops past the
 * switch to "unknown", never null.
 */
#include "plugin_core/plugin_result.h"

namespace plugin_core {

const char* PluginResultName(PluginResult result) {
  switch (result) {
    case PLUGIN_OK: return "ok";
    case PLUGIN_E_MODULE_NOT_FOUND: return "module not found";
    case PLUGIN_E_ORIGIN_REFUSED: return "origin refused";
    case PLUGIN_E_NO_WINDOW: return "no window";
    case PLUGIN_E_INTERNAL: return "internal error";
  }
  return "unknown";
}

}  // namespace plugin_core
