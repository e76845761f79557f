// Test helper for the Python end-to-end tests: reads a message box as a user sees it.
//   box_text TITLE TIMEOUT-MS
// Waits for a top-level dialog window (class "#32770") titled TITLE and writes its
// text to standard output as hexadecimal bytes (the text in the process's code page,
// so a code page 936 text comes out as its bytes), one line. The box is left open.
// Exit status 0; 1 when no such box came; 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The static control that carries a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: box_text TITLE TIMEOUT-MS\n");
    return 2;
  }
  const DWORD timeoutMs = static_cast<DWORD>(strtoul(argv[2], nullptr, 10));
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND box = FindWindowA("#32770", argv[1])) {
      char text[4096] = "";
      const UINT length = GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
      if (length > 0) {
        for (UINT i = 0; i < length; ++i) printf("%02x", static_cast<unsigned char>(text[i]));
        printf("\n");
        return 0;
      }
    }
    if (GetTickCount() - start >= timeoutMs) break;
    Sleep(100);
  }
  fprintf(stderr, "box_text: no box titled %s\n", argv[1]);
  return 1;
}
