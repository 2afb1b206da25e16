// Prints a file's owner and access list in SDDL, as Windows (or Wine)
// reports them, for the checks of scripts/wine-smoke.sh. Usage:
// file_acl.exe PATH; exits 1 with the error code when they cannot be read.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: file_acl.exe PATH\n");
    return 2;
  }
  const SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR descriptor = NULL;
  const DWORD error = GetNamedSecurityInfoW(argv[1], SE_FILE_OBJECT, wanted, NULL, NULL, NULL, NULL, &descriptor);
  if (error != ERROR_SUCCESS) {
    fprintf(stderr, "file_acl: error %lu\n", error);
    return 1;
  }
  char* text = NULL;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, wanted, &text, NULL)) {
    fprintf(stderr, "file_acl: error %lu\n", GetLastError());
    return 1;
  }
  printf("%s\n", text);
  LocalFree(text);
  LocalFree(descriptor);
  return 0;
}
