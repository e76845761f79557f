// The stand-in browser's side of the plugin interface: the function table handed
// to NP_Initialize (identifiers, objects, properties, evaluation, memory, values),
// and the bookkeeping a test reads back (exceptions, live plugin objects).
//
// Contract: one thread; one page with up to kInstanceSlots plugin instances, of which
// the script commands drive the current one.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "npapi/np_interface.h"
#include "testbed/browser/page_model.h"

namespace testbed {

constexpr size_t kInstanceSlots = 2;

struct BrowserHost {
  std::unique_ptr<Page> page = std::make_unique<Page>();
  NPP_t instances[kInstanceSlots] = {};
  size_t current = 0;
  HWND topWindow = nullptr;
  std::string lastException;

  NPP Current() { return &instances[current]; }
  bool Owns(NPP npp) const {
    for (const NPP_t& slot : instances) {
      if (npp == &slot) return true;
    }
    return false;
  }
};

BrowserHost& Host();

// The browser's function table with every function the stand-in provides.
NPNetscapeFuncs MakeBrowserFuncs();

// Invalidates the plugin's objects of `npp` that are still alive, as a browser does
// after that instance is destroyed.
void InvalidatePluginObjects(NPP npp);

// Identifier helpers for the stand-in itself.
NPIdentifier StringIdentifier(const char* name);

}  // namespace testbed
