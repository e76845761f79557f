// A program that only carries a version block: the candidates of the self-update
// tests, which are checked and handed over but never run.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
