// Cooperation with the QQGame hall: the shortcut start that asks the hall to open
// this game, the connection through the hall's process-message library with the
// handler of its requests, and the end notice.
//
// OpenHallEntry, ConnectHall and NotifyHallEnd run on the main thread. The handler
// (CProcEventHandler) runs on whatever thread the library calls it on: it only
// shows, hides and posts to windows, and writes the session's start parameter
// procPara. The library, its object and the handler stay until the process ends; the
// handler reaches the session through its link, so a request after the session is
// gone does nothing.
#pragma once
#include <cstdint>

namespace launcher {

class Session;

// The hall's application id of this game, an installation setting in decimal.
// Anything else counts as 0.
unsigned long ParseHallAppId(const char* appId);

// "-QQGameShortCut": starts the hall program with the protocol command that opens
// the game `appId`. Does nothing when the hall's folder cannot be read from the
// registry. The caller exits afterwards.
void OpenHallEntry(unsigned long appId);

// Hall form of the command line: loads the library from the program folder (by full
// path: the current folder is never searched), creates its object, registers
// the handler of `session` and connects with `procPara`. False when the library or its
// export is missing or `procPara` is empty; true otherwise, connected or not.
bool ConnectHall(Session& session, const char* procPara);

// Tells a connected hall that the launcher ends (message 2541).
void NotifyHallEnd();

// True once the hall accepted the connection.
bool IsHallConnected();

}  // namespace launcher
