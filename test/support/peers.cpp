#include "test/support/peers.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::string PeersProgram() { return DRP_PEERS; }

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() / ("drp-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The overload taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& text) const {
  std::ofstream(path_ / name, std::ios::binary) << text;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

FakeCli::FakeCli(const nlohmann::json& config) {
  dir_.Write("cli.json", config.dump());
  process_ = std::make_unique<Background>(std::vector<std::string>{
      PeersProgram(), "cli", "-config", dir_.File("cli.json"), "-record", dir_.File("record.jsonl")});
  const std::string line = process_->ReadLine();
  port_ = static_cast<std::uint16_t>(std::stoi(line));
}

std::vector<nlohmann::json> FakeCli::Records() const {
  std::vector<nlohmann::json> records;
  std::istringstream lines(dir_.Read("record.jsonl"));
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

}  // namespace testing_support
