#include "internal/plugin/response_json.h"

#include <array>
#include <span>

#include "platform/json/string_fields.h"
#include "platform/json/writer.h"

namespace plugin {
namespace {

constexpr std::array<std::string_view, 4> kKeys = {"backup_guid", "encryption_key", "service", "plan"};
// The record's name in the errors of Go's decoder, which users of the
// plugin's Go build read: "json: cannot unmarshal number into Go struct
// field ResponseJSON.plan of type string".
constexpr std::string_view kGoTypeName = "plugin.ResponseJSON";

}  // namespace

base::Result<ResponseJSON> ReadResponseJSON(std::string_view body) {
  TRY_ASSIGN(std::vector<std::string> values, json::ReadStringFields(body, kGoTypeName, kKeys));
  return ResponseJSON{std::move(values[0]), std::move(values[1]), std::move(values[2]), std::move(values[3])};
}

std::string ReadBackupGUID(std::string_view body) {
  auto values = json::ReadStringFields(body, kGoTypeName, std::span(kKeys).first(1));
  return values ? std::move((*values)[0]) : std::string();
}

std::string WriteResponseJSON(const ResponseJSON& response) {
  return json::IndentedObject({{std::string(kKeys[0]), response.BackupGUID},
                               {std::string(kKeys[1]), response.EncryptionKey},
                               {std::string(kKeys[2]), response.Service},
                               {std::string(kKeys[3]), response.Plan}});
}

}  // namespace plugin
