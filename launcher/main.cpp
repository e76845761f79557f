// Pulldock: the game's updater and launcher.
#include <windows.h>

#include "launcher/hall/library_search.h"
#include "launcher/startup.h"

// The program entry point stays global: the runtime calls it by this name.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  launcher::RemoveCurrentFolderFromLibrarySearch();
  try {
    return launcher::RunLauncher(instance, commandLine ? commandLine : "", showCommand);
  } catch (...) {
    return 0;
  }
}
