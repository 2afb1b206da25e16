// Holds a file open with no sharing, as another program may, for the CA
// file checks of scripts/wine-smoke.sh. Usage: hold_file.exe PATH; prints
// "ready" once the file is open and keeps it so for a minute or until
// ended. Exits 1 with the error code where it cannot be opened.
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: hold_file.exe PATH\n");
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "hold_file: error %lu\n", GetLastError());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  Sleep(60000);
  CloseHandle(file);
  return 0;
}
