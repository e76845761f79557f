// Applies a parsed registry script to the registry (Win32). Blocking; any thread.
#pragma once
#include <windows.h>

#include "activex/registry_script.h"

namespace activex::regscript {

// Registration: Delete and ForceRemove keys are deleted whole first, then every key is
// created with its values. Stops at the first failure and returns its HRESULT.
HRESULT Register(const Script& script);

// Removal: NoRemove keys stay (their listed children go), ForceRemove keys are deleted
// whole, other keys lose their listed values and are deleted when no subkey is left.
// Keys that are already missing are skipped. Returns the first failure's HRESULT.
HRESULT Unregister(const Script& script);

// Parses and applies a script text in one step; a malformed script gives E_UNEXPECTED.
HRESULT RunText(const std::string& text, const Variables& variables, bool doRegister);

}  // namespace activex::regscript
