// Results of this DLL at its boundaries (COM methods, exports). One table: every
// failure it reports is one of these.
#pragma once
#include <windows.h>
#include <olectl.h>

namespace activex {

constexpr HRESULT kOk = S_OK;
constexpr HRESULT kFalse = S_FALSE;                      // "no" answers: not dirty, not translated
constexpr HRESULT kOwnNameNotInPath = E_FAIL;            // GameStart: the DLL carries another file name
constexpr HRESULT kOriginRefused = E_ACCESSDENIED;       // the page's origin is not an allowed one
constexpr HRESULT kBadSafetyMask = E_FAIL;               // IObjectSafety: unknown option bits asked for
constexpr HRESULT kNullPointer = E_POINTER;              // an out pointer was null
constexpr HRESULT kOutOfMemory = E_OUTOFMEMORY;          // allocation failed
constexpr HRESULT kInternalFailure = E_UNEXPECTED;       // a C++ exception stopped at the firewall
constexpr HRESULT kNoClass = CLASS_E_CLASSNOTAVAILABLE;  // DllGetClassObject: not a class of ours
constexpr HRESULT kNoAggregation = CLASS_E_NOAGGREGATION;// aggregation asked for with an IID other than IUnknown
constexpr HRESULT kNotImplemented = E_NOTIMPL;           // an OLE method this control does not need
constexpr HRESULT kNotRunning = OLE_E_NOTRUNNING;        // in-place call while the control has no window
constexpr HRESULT kInvalidVerb = OLEOBJ_S_INVALIDVERB;   // DoVerb with a verb the control does not know
constexpr HRESULT kNoConnection = CONNECT_E_NOCONNECTION;// Unadvise with a cookie that was never given
constexpr HRESULT kBadSource = CONNECT_E_CANNOTCONNECT;  // Advise with a sink of the wrong interface

}  // namespace activex
