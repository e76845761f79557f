// The browser's function table, copied by NP_Initialize, and checked wrappers over
// the few browser functions the plugin calls. A wrapper whose function the browser
// did not supply answers like a failed call (null, false, no-op).
//
// Contract: browser's page thread only; process-wide; nothing blocks.
#pragma once
#include <string>

#include "npapi/np_interface.h"

namespace npapi {

// Copies the browser's table (the caller has checked its size and version).
void SetBrowserFuncs(const NPNetscapeFuncs& funcs);
void ClearBrowserFuncs();

NPError GetValue(NPP npp, NPNVariable variable, void* value);
NPIdentifier GetStringIdentifier(const char* name);
NPObject* CreateObject(NPP npp, NPClass* objectClass);
NPObject* RetainObject(NPObject* object);
void ReleaseObject(NPObject* object);
bool GetProperty(NPP npp, NPObject* object, const char* name, NPVariant* result);
bool SetProperty(NPP npp, NPObject* object, const char* name, const NPVariant& value);
bool Evaluate(NPP npp, NPObject* object, const char* script, NPVariant* result);
void ReleaseVariantValue(NPVariant* variant);
void SetException(NPObject* object, const char* message);

// A string variant whose bytes the browser owns (allocated with its MemAlloc), as
// results handed to the browser must be. False (and a void variant) without memory.
bool MakeStringVariant(const char* text, size_t length, NPVariant* result);
bool MakeStringVariant(const char* text, NPVariant* result);

// The bytes of a string variant, or an empty string for any other type.
std::string VariantText(const NPVariant& variant);

}  // namespace npapi
