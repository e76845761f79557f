#include "download/config/engine_state.h"

#include "common/fixed_text.h"

namespace vmr {

const char kBuiltInResHost[] = "127.0.0.1/";
const char kDefaultGameName[] = "kvrq";

bool g_bUseSpareHost = false;
bool g_bOldEnvironment = false;
int g_nResourceVersion = 0;
char g_szGameName[kGameNameSize] = "kvrq";
bool g_bLogEnable = false;
bool g_bPrintLog = false;
std::string g_strPlatform;
std::string g_strGame;
std::string g_strResHost = kBuiltInResHost;

#ifdef _WIN32
HWND g_hostWindow = nullptr;
HWND g_mainWindow = nullptr;

HWND MainWindowHandle() { return g_mainWindow; }
#endif

void ResetEngineStateForNewManager() {
  g_strPlatform.clear();
  g_strGame.clear();
  g_strResHost = kBuiltInResHost;
  g_bOldEnvironment = false;
  g_nResourceVersion = 0;
}

}  // namespace vmr
