// The record of a prepared backup: the form of the dashboard's response and
// of the printed output.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/error.h"

namespace plugin {

struct ResponseJSON {
  std::string BackupGUID;     // "backup_guid"
  std::string EncryptionKey;  // "encryption_key"
  std::string Service;        // "service"
  std::string Plan;           // "plan"
};

/// Reads the dashboard's response: one JSON object (or null) whose four keys,
/// matched without regard to letter case, set the fields they name.
base::Result<ResponseJSON> ReadResponseJSON(std::string_view body);

/// The response's "backup_guid" where it is a readable string (even when other
/// members are not), empty otherwise.
std::string ReadBackupGUID(std::string_view body);

/// The record as indented JSON, members in field order.
std::string WriteResponseJSON(const ResponseJSON& response);

}  // namespace plugin
