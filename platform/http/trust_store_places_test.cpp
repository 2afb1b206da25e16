// The README's table of trust-store places is the list the plugin tries
// (trust_store_places.def), row for row, so that it is never a second
// hand-kept copy.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace http {
namespace {

std::string kindString(std::string_view kind) { return kind == "kHashedDirectory" ? "hashed directory" : "bundle"; }

const std::vector<std::string> kRows = {
#define PLACE(path, kind, whose) std::string("| `") + path + "` | " + kindString(#kind) + " | " + whose + " |",
#include "platform/http/trust_store_places.def"
#undef PLACE
};

// The rows below the README's table head "| Place | Kind | Whose |".
std::vector<std::string> readmeRows() {
  std::ifstream readme(DRP_README);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(readme, line) && line != "| Place | Kind | Whose |") {
  }
  std::getline(readme, line);  // | --- | --- | --- |
  while (std::getline(readme, line) && line.starts_with("|")) rows.push_back(line);
  return rows;
}

TEST(TrustStorePlaces, TheReadmeTableIsTheListThePluginTries) {
  ASSERT_TRUE(std::ifstream(DRP_README)) << DRP_README;
  EXPECT_EQ(readmeRows(), kRows);
}

}  // namespace
}  // namespace http
