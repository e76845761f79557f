// The stand-in browser's side of the plugin interface: the function table handed
// to NP_Initialize (identifiers, objects, properties, evaluation, memory, values),
// and the bookkeeping a test reads back (exceptions, live plugin objects).
//
// Contract: one thread; one page and one plugin instance at a time.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "npapi/np_interface.h"
#include "testbed/browser/page_model.h"

namespace testbed {

struct BrowserHost {
  std::unique_ptr<Page> page = std::make_unique<Page>();
  NPP_t instance = {};
  HWND topWindow = nullptr;
  std::string lastException;
};

BrowserHost& Host();

// The browser's function table with every function the stand-in provides.
NPNetscapeFuncs MakeBrowserFuncs();

// Invalidates the plugin's objects that are still alive, as a browser does after
// the instance is destroyed.
void InvalidatePluginObjects();

// Identifier helpers for the stand-in itself.
NPIdentifier StringIdentifier(const char* name);

}  // namespace testbed
