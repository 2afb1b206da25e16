// A named pipe's server, for the trace checks of scripts/wine-smoke.sh.
// Usage: trace_pipe.exe read|stall PIPE [OWNER_SID]. Creates the pipe
// (with OWNER_SID as its owner if given), prints "ready" and serves one
// client: `read` copies all it sends to standard output until it closes;
// `stall` reads nothing, through a buffer of one byte, until the client
// closes. Either gives up after a minute. Exits 1 with the error code
// where the pipe cannot be made.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 4 || (wcscmp(argv[1], L"read") != 0 && wcscmp(argv[1], L"stall") != 0)) {
    fprintf(stderr, "usage: trace_pipe.exe read|stall PIPE [OWNER_SID]\n");
    return 2;
  }
  const int stall = wcscmp(argv[1], L"stall") == 0;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, NULL, FALSE};
  if (argc == 4) {
    wchar_t sddl[256];
    swprintf(sddl, 256, L"O:%lsD:(A;;GA;;;WD)", argv[3]);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor,
                                                              NULL)) {
      fprintf(stderr, "trace_pipe: owner: error %lu\n", GetLastError());
      return 1;
    }
  }
  const DWORD buffer = stall ? 1 : 65536;
  const HANDLE pipe = CreateNamedPipeW(argv[2], PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                       1, buffer, buffer, 0, &attributes);
  if (pipe == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "trace_pipe: error %lu\n", GetLastError());
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  OVERLAPPED connected = {0};
  connected.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
  if (!ConnectNamedPipe(pipe, &connected) && GetLastError() == ERROR_IO_PENDING &&
      WaitForSingleObject(connected.hEvent, 60000) != WAIT_OBJECT_0)
    return 1;
  _setmode(_fileno(stdout), _O_BINARY);
  for (int waited = 0; waited < 60000;) {
    if (stall) {
      DWORD available = 0;
      if (!PeekNamedPipe(pipe, NULL, 0, NULL, &available, NULL)) break;  // the client closed
      Sleep(20);
      waited += 20;
      continue;
    }
    char bytes[65536];
    OVERLAPPED read = {0};
    read.hEvent = connected.hEvent;
    ResetEvent(read.hEvent);
    DWORD count = 0;
    if (!ReadFile(pipe, bytes, sizeof bytes, NULL, &read) && GetLastError() != ERROR_IO_PENDING) break;
    if (WaitForSingleObject(read.hEvent, 60000) != WAIT_OBJECT_0 || !GetOverlappedResult(pipe, &read, &count, FALSE))
      break;
    fwrite(bytes, 1, count, stdout);
    fflush(stdout);
  }
  return 0;
}
