// Results of the plugin core's script-facing operations. The adapters map them to
// their own error channels (HRESULT for the ActiveX control, a script exception
// or a silent success for the NPAPI plugin). Never renumber: adapters switch on them.
#pragma once

namespace plugin_core {

enum PluginResult : int {
  PLUGIN_OK = 0,                // the operation ran (or had nothing to do)
  PLUGIN_E_MODULE_NOT_FOUND = 1,  // the DLL's own file name is not in its module path
  PLUGIN_E_ORIGIN_REFUSED = 2,    // the calling page's origin is not an allowed origin
  PLUGIN_E_NO_WINDOW = 3,         // the plugin has no window yet (NPAPI start)
  PLUGIN_E_INTERNAL = 4,          // unexpected failure caught at the core's boundary
};

// Short English name of a result, for log lines.
const char* PluginResultName(PluginResult result);

}  // namespace plugin_core
