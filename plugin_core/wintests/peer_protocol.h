// What the plugin core's tests and their peer process agree on.
#pragma once
#include <windows.h>

// Posted by a peer to the plugin window after its script: every message the peer
// posted before it has been queued ahead of it.
constexpr UINT kPeerDone = WM_APP + 0x77;

// A peer that is never told to end quits after this long.
constexpr UINT kPeerLifetimeMs = 60000;
