// Bounded waits for a test thread that owns windows. Windows only.
//
// The Dispatch/Pump waits handle this thread's messages while they wait, so that
// messages other processes send to its windows are answered; a test that inspects
// its own queue afterwards (PeekMessage) uses PollUntil, which leaves it alone.
// Every wait ends at its time-out; none blocks for good.
#pragma once
#include <windows.h>

#include <functional>

namespace testbed {

// Dispatches this thread's messages until `done` holds or `timeoutMs` passes; returns
// whether it held. `done` sees each message taken from the queue before its dispatch
// (returning true there keeps it from being dispatched), and nullptr after each
// dispatch and each wake-up, so that a state change made while a sent message was
// handled is seen too. A WM_QUIT ends the wait with false.
bool DispatchUntil(const std::function<bool(const MSG*)>& done, DWORD timeoutMs);

// Dispatches messages until `done()` holds or `timeoutMs` passes; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

// Dispatches messages for `milliseconds`.
void PumpFor(DWORD milliseconds);

// Dispatches messages until one numbered `message` arrives, which is taken from the
// queue without dispatch (into `taken` when given). False at the time-out.
bool WaitForMessage(UINT message, DWORD timeoutMs, MSG* taken = nullptr);

// Checks `done()` every `intervalMs` until it holds or `timeoutMs` passes, without
// touching this thread's messages; returns done().
bool PollUntil(const std::function<bool()>& done, DWORD timeoutMs, DWORD intervalMs = 10);

// A top-level window by class and title (FindWindowA; nullptr matches any), waited for
// with messages dispatched. nullptr at the time-out.
HWND WaitForWindow(const char* className, const char* title, DWORD timeoutMs);

// The first top-level window of the process `processId` with the class `className`.
HWND FindProcessWindow(DWORD processId, const char* className);
HWND WaitProcessWindow(DWORD processId, const char* className, DWORD timeoutMs);

// True once `window` is destroyed (messages dispatched meanwhile).
bool WaitWindowGone(HWND window, DWORD timeoutMs);

}  // namespace testbed
