// Pulldock: the game's updater and launcher.
#include <windows.h>

#include "launcher/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  try {
    return RunLauncher(instance, commandLine ? commandLine : "", showCommand);
  } catch (...) {
    return 0;
  }
}
