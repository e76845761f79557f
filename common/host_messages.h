// Window messages between the plugin window, the updater (Pulldock) and the game.
// The numbers are a contract between three processes; never renumber them.
// Global on purpose, like the WM_ constants of windows.h that they extend.
#pragma once

enum HostMessage : unsigned {
  WM_HOST_PROGRESS = 2525,    // to plugin: wParam 0 = total bar, 1 = file bar; lParam percent
  WM_HOST_STATUS = 2526,      // to plugin: status text id / speed
  WM_HOST_LAUNCH_GAME = 2527, // to plugin: start the game itself
  WM_HOST_SET_UPDATER = 2529, // to plugin (sent): wParam = updater's main window
  WM_HOST_IME = 2530,         // game to plugin: 1 = input method on, other = off
  WM_HOST_SET_GAME = 2531,    // game to plugin: wParam = game window
  WM_HOST_NET_ERROR = 2532,   // transfer failed; wParam = the engine run it comes from (one per run)
  WM_GAME_IME_CHAR = 2533,    // plugin to game: forwarded WM_IME_CHAR
  WM_HOST_SAVE_ERROR = 2534,  // a file could not be saved
  WM_HOST_FILE_BUSY = 2535,   // a file is in use
  WM_GAME_RESIZE = 2536,      // plugin to game (sent): wParam width, lParam height
  WM_UPDATER_SELF_UPDATE = 2537,  // to the updater: stop, hand off to its own updater
  WM_UPDATER_INSTALL = 2538,      // to the updater: stop, hand off to the full installer
  WM_GAME_HALL_POSTED = 2539,     // updater to game (posted): a relayed hall event
  WM_GAME_HALL_SENT = 2540,       // updater to game (sent): a relayed hall event
  WM_UPDATER_QUIT = 2541,         // to the updater: tell the hall and quit
};

// lParam of WM_HOST_NET_ERROR from the engine to the updater's own main window: why the
// run failed. What the plugin receives is not tagged (always 0).
enum HostNetErrorKind : unsigned {
  kNetErrorNetwork = 0,  // a transfer failed: host, connection or answer
  kNetErrorRefused = 1,  // the manifest or a file failed its check: the update cannot be verified
  kNetErrorDiskFull = 2, // a file could not be stored: the disk is full
};
