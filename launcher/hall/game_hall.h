// Cooperation with the QQGame hall. This build does not talk to the hall: the
// shortcut start opens nothing and no connection is made, so NotifyHallEnd has
// nobody to tell. Main thread.
#pragma once

// "-QQGameShortCut": ask the hall to open this game. The caller exits afterwards.
void OpenHallEntry();

// Connects with the hall's process parameter; true when the library was loaded.
bool ConnectHall(const char* procPara);

// Tells a connected hall that the launcher ends.
void NotifyHallEnd();

// True once the hall accepted the connection.
bool IsHallConnected();
