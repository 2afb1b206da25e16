// windows.h first: aclapi.h and sddl.h use its types without including it.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/base/private_file.h"
#include "platform/base/system_message.h"
#include "platform/base/wide_string.h"

namespace base {
namespace {

/// One kind of a process's token information (TOKEN_USER, TOKEN_OWNER);
/// empty when it cannot be read.
std::vector<unsigned char> TokenInformation(HANDLE process, TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> information(size);
  if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size)) information.clear();
  CloseHandle(token);
  return information;
}

std::string SidString(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "an unreadable SID";
  std::string result = text;
  LocalFree(text);
  return result;
}

// Opened for overlapped writes, so that each write can be given up after a
// while (AppendPrivate); a pipe's server may identify the plugin but not
// act as it.
HANDLE Open(const std::wstring& path, SECURITY_ATTRIBUTES* created, DWORD flags) {
  return CreateFileW(
      path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, created,
      OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | flags, nullptr);
}

/// Why the file or pipe (`what`) behind `file` is not the caller's to write
/// a private string into; empty when it is. Owned by the user, by the
/// user's default owner (the administrators when elevated), by the system
/// or the administrators, who may read every file anyway; or on a file
/// system without owners (Wine's pipes have none unless their server gives
/// one). Unlike a POSIX mode, the owner does not say who else may
/// read a file here, its access list does; and the trace file that an
/// elevated run made belongs to the administrators while letting the user
/// alone in, so their files are not taken for another user's.
std::string ForeignOwner(HANDLE file, PSID user, PSID default_owner, const std::string& what) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) return "its owner cannot be read: " + SystemMessage(error);
  std::string foreign;
  if (owner != nullptr && !EqualSid(owner, user) && (default_owner == nullptr || !EqualSid(owner, default_owner)) &&
      !IsWellKnownSid(owner, WinLocalSystemSid) && !IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
    foreign = what + " belongs to another user (" + SidString(owner) + ")";
  LocalFree(descriptor);
  return foreign;
}

/// Why the process serving the pipe behind `pipe` is not to be written to;
/// empty when it runs as the user or as the system. Another user may serve
/// an instance of a pipe of the user's that lets them. Where Windows names
/// no process (Wine says 0), the pipe's owner decides alone.
std::string ForeignServer(HANDLE pipe, PSID user) {
  ULONG process_id = 0;
  if (!GetNamedPipeServerProcessId(pipe, &process_id) || process_id == 0) return {};
  const std::string server = "the pipe's server (process " + std::to_string(process_id) + ")";
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (process == nullptr) {
    const DWORD error = GetLastError();
    return server + " cannot be identified: " + SystemMessage(error);
  }
  const std::vector<unsigned char> information = TokenInformation(process, TokenUser);
  CloseHandle(process);
  if (information.empty()) return server + " cannot be identified: its user cannot be read";
  PSID server_user = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
  if (EqualSid(server_user, user) || IsWellKnownSid(server_user, WinLocalSystemSid)) return {};
  return server + " runs as another user (" + SidString(server_user) + ")";
}

}  // namespace

// The path is taken as UTF-8. A file created here gets an access list of
// its own granting the user alone (the folder's inherited one may let
// others read it, as in C:\Users\Public or a folder off the drive's root).
Result<std::FILE*> OpenPrivateForAppending(const std::string& path) {
  const std::vector<unsigned char> user_information = TokenInformation(GetCurrentProcess(), TokenUser);
  if (user_information.empty())
    return Error("open " + path + ": the user's identity cannot be read: " + SystemMessage(GetLastError()));
  PSID user = reinterpret_cast<const TOKEN_USER*>(user_information.data())->User.Sid;
  const std::vector<unsigned char> owner_information = TokenInformation(GetCurrentProcess(), TokenOwner);
  PSID default_owner =
      owner_information.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner_information.data())->Owner;

  const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
  std::vector<unsigned char> acl_storage(acl_size);
  ACL* acl = reinterpret_cast<ACL*>(acl_storage.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    return Error("open " + path + ": " + SystemMessage(GetLastError()));
  SECURITY_ATTRIBUTES created = {sizeof created, &descriptor, FALSE};

  // A symbolic link or junction is opened as itself, not followed, and
  // refused; other reparse points (a cloud file's placeholder) are opened
  // again through to their data.
  const std::wstring wide = Wide(path);
  HANDLE file = Open(wide, &created, FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) return Error("open " + path + ": " + SystemMessage(GetLastError()));
  const bool on_disk = GetFileType(file) == FILE_TYPE_DISK;
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (on_disk && GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    if (IsReparseTagNameSurrogate(tag.ReparseTag))
      return Error("open " + path + ": a symbolic link, which is not followed");
    file = Open(wide, &created, 0);
    if (file == INVALID_HANDLE_VALUE) return Error("open " + path + ": " + SystemMessage(GetLastError()));
  }
  if (GetFileType(file) == FILE_TYPE_PIPE) {
    std::string foreign = ForeignOwner(file, user, default_owner, "the pipe");
    if (foreign.empty()) foreign = ForeignServer(file, user);
    if (!foreign.empty()) {
      CloseHandle(file);
      return Error("open " + path + ": " + foreign);
    }
  }
  if (on_disk) {
    if (const std::string foreign = ForeignOwner(file, user, default_owner, "the file"); !foreign.empty()) {
      CloseHandle(file);
      return Error("open " + path + ": " + foreign);
    }
    // A hard link is opened as the file it names, which may be any file of
    // the user's.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      return Error("open " + path + ": " + SystemMessage(error));
    }
    if (information.nNumberOfLinks > 1) {
      CloseHandle(file);
      return Error("open " + path + ": a file with " + std::to_string(information.nNumberOfLinks) +
                   " names (hard links), which is not written to");
    }
  }

  const int descriptor_number = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND);
  if (descriptor_number < 0) {
    CloseHandle(file);
    return Error("open " + path + ": no C file descriptor is left");
  }
  std::FILE* stream = _fdopen(descriptor_number, "ab");
  if (stream == nullptr) {
    _close(descriptor_number);
    return Error("open " + path + ": no C stream is left");
  }
  return stream;
}

// Waits for each write at most kAppendTimeout, then cancels it: a pipe
// whose server does not read (or a disk that hangs) must not hold the
// command. A file is written at its end, as one opened for appending.
Status AppendPrivate(std::FILE* file, std::string_view bytes) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return Error(SystemMessage(GetLastError()));
  Status status;
  while (status && !bytes.empty()) {
    overlapped.Offset = overlapped.OffsetHigh = 0xFFFFFFFF;
    const DWORD chunk = bytes.size() > 1 << 30 ? 1 << 30 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), chunk, &written, &overlapped)) {
      // Done at once (a disk file, a device such as NUL or the console).
    } else if (GetLastError() != ERROR_IO_PENDING) {
      status = Error(SystemMessage(GetLastError()));
    } else if (const DWORD waited = WaitForSingleObject(overlapped.hEvent, static_cast<DWORD>(kAppendTimeout.count()));
               waited != WAIT_OBJECT_0) {
      const DWORD error = waited == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
      CancelIoEx(handle, &overlapped);
      GetOverlappedResult(handle, &overlapped, &written, TRUE);
      status = Error(error != ERROR_SUCCESS
                         ? SystemMessage(error)
                         : "not taken by its reader within " + std::to_string(kAppendTimeout.count()) + " ms");
    } else if (!GetOverlappedResult(handle, &overlapped, &written, FALSE)) {
      status = Error(SystemMessage(GetLastError()));
    }
    if (status && written == 0) status = Error("nothing was written");
    bytes.remove_prefix(written);
  }
  CloseHandle(overlapped.hEvent);
  return status;
}

}  // namespace base
