#include "launcher/shell/shell_state.h"

namespace launcher {

StartParams g_startParams;
LaunchMode g_launchMode = LaunchMode::Standalone;

HWND g_mainWindow;
HWND g_skinWindow;
HWND g_browserWindow;
HWND g_progressWindow;

std::atomic<bool> g_gameStarted{false};
bool g_intoGameCalled;
bool g_pageLoaded;
DWORD g_pageTimerStart;
bool g_progressView;

int g_progressPercent1;
int g_progressPercent2;
RECT g_progressBackgroundRect;

LoginPage* g_loginPage;

HWND HostWindowHandle() { return reinterpret_cast<HWND>(g_startParams.hostWindow); }

void SetHostWindowHandle(HWND window) {
  // Handles are 32-bit values on the wire; keep the sign as a plugin sends it.
  g_startParams.hostWindow = static_cast<intptr_t>(static_cast<int32_t>(reinterpret_cast<intptr_t>(window)));
}

}  // namespace launcher
