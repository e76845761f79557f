// A process that loads the ActiveX DLL (argv[1]) and then crashes by calling code at
// address 0x1234, so the dump file name is known in advance.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2 || !LoadLibraryA(argv[1])) {
    printf("cannot load the plugin DLL\n");
    return 2;
  }
  auto nowhere = reinterpret_cast<void (*)()>(static_cast<uintptr_t>(0x1234));
  nowhere();
  return 0;
}
