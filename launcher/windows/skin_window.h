// The skin window, class "Irregular": a layered popup drawn from PNG images with
// per-pixel alpha (standalone mode only). The main window and the progress window
// follow it when it is dragged. Main thread only.
#pragma once
#include <windows.h>

namespace launcher {

class Session;

// Messages of other programs: show (10002) and hide (10003) the skin.
constexpr UINT kSkinShowMessage = 10002;
constexpr UINT kSkinHideMessage = 10003;

// The main window sits at this offset of the skin's top-left corner.
constexpr int kMainOffsetX = 331;
constexpr int kMainOffsetY = 139;

// Registers "Irregular". False when registration fails.
bool RegisterSkinWindowClass(HINSTANCE instance);

// Loads the five skin images from the current folder, once. False unless all load.
bool LoadSkinImages();

// Creates the skin window of `session` centred on the primary screen, the size of the
// background image. Null when the images are not loaded or the class is not registered.
HWND CreateSkinWindow(Session& session, HINSTANCE instance);

// Composes the skin with both buttons in their normal look and pushes it to
// `skinWindow` (nothing without one).
void DrawSkinNormal(HWND skinWindow);

}  // namespace launcher
