#include "internal/plugin/response_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test/support/peer_processes.h"

namespace plugin {
namespace {

// The dashboard's response is read as the plugin's Go build reads it into its
// record, keys given more than once included: Go's encoding/json reads
// every document of the table, and the reader must say the same.
TEST(ReadResponseJSON, ReadsKeysGivenTwiceAsGoDoes) {
  const std::vector<std::string> documents = {
      // A later null leaves a string as it was, in any letter case.
      R"({"backup_guid":"G","BACKUP_GUID":null})",
      R"({"backup_guid":"G","backup_guid":null,"Backup_Guid":null})",
      R"({"backup_guid":null,"backup_guid":"G"})",
      R"({"backup_guid":"first","Backup_GUID":"second"})",
      "{\"backup_guid\":\"G\",\"bac\xE2\x84\xAAup_guid\":null,\"\\u0062ackup_guid\":\"escaped\"}",
      R"({"plan":"p","service":"s","PLAN":null,"service":"t","encryption_key":"k","Encryption_Key":null})",
      // Members of other values do not count, however named.
      R"({"backup_guid":"G","x":{"backup_guid":null,"backup_guid":"nested"},"list":[{"backup_guid":"in list"}]})",
      // A wrong type anywhere is an error, before or after a right one.
      R"({"backup_guid":5,"backup_guid":"G"})",
      R"({"backup_guid":"G","backup_guid":{"id":"H"}})",
      R"({"plan":"p","PLAN":[],"plan":"q"})",
      R"({"service":true,"backup_guid":7})",
      // The whole document.
      "null",
      "[]",
      R"("G")",
      "1.5",
      R"({"backup_guid":"G"} {"backup_guid":"H"})",
  };
  const std::vector<std::string> go = testing_support::GoReadings({"json-records", "prepare"}, documents);
  ASSERT_EQ(go.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i]);
    const auto record = ReadResponseJSON(documents[i]);
    nlohmann::json reading = nlohmann::json::object();
    if (record) reading["fields"] = {record->BackupGUID, record->EncryptionKey, record->Service, record->Plan};
    else reading["error"] = record.error().message();
    EXPECT_EQ(reading, nlohmann::json::parse(go[i]));
  }
}

}  // namespace
}  // namespace plugin
