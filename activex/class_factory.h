// The class factory handed out by DllGetClassObject: one per request, creating objects
// of one object-map entry. Apartment rules of the objects it creates; the factory
// itself is free-threaded (reference count only). Keeps the module locked while alive.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "activex/com_module.h"

namespace activex {

// Gives the factory of `clsid` with interface `iid`, or CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** out);

}  // namespace activex
