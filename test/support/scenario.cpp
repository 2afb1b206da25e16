/*
 * Loads the shared test scenario once and fills in its ${name} placeholders. The dashboard's
 * routes are expanded at load time from the file's own values. The Cloud Controller template stays
 * raw, since its ${dashboard} is known only once a caller passes an address to CloudController.
 */
#include "test/support/scenario.h"

#include <regex>
#include <stdexcept>

#include "test/support/files.h"

namespace testing_support {
namespace {

// Makes one pass, so a placeholder inside a substituted value stays as it is. With guid set to
// abc, "/x/${guid}/y" appends "/x/" and "abc", moves rest past the brace, and adds the tail "/y"
// after the loop.
std::string expandedString(const std::string& text, const ScenarioValues& values) {
  static const std::regex kPlaceholder(R"(\$\{([a-z_]+)\})");
  std::string out;
  auto rest = text.cbegin();
  for (std::sregex_iterator at(text.begin(), text.end(), kPlaceholder), end; at != end; ++at) {
    const auto value = values.find((*at)[1].str());
    if (value == values.end())
      throw std::runtime_error("the scenario names " + at->str() + ", which it does not define here");
    out.append(rest, (*at)[0].first).append(value->second);
    rest = (*at)[0].second;
  }
  return out.append(rest, text.cend());
}

// `document` with each ${NAME} in its strings and keys replaced by the
// value of NAME, as `peers scenario` replaces them; throws for a NAME
// without one.
nlohmann::json expanded(const nlohmann::json& document, const ScenarioValues& values) {
  if (document.is_string()) return expandedString(document.get<std::string>(), values);
  if (document.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const nlohmann::json& item : document) out.push_back(expanded(item, values));
    return out;
  }
  if (document.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, item] : document.items()) out[expandedString(key, values)] = expanded(item, values);
    return out;
  }
  return document;
}

}  // namespace

nlohmann::json Scenario::CloudController(const std::string& dashboard_origin) const {
  // Works on a copy, so the shared scenario stays unchanged for later callers.
  ScenarioValues with_dashboard = values;
  with_dashboard["dashboard"] = dashboard_origin;
  return expanded(cc_template, with_dashboard);
}

const Scenario& TestScenario() {
  static const Scenario scenario = [] {
    const std::string text = ReadFile(DRP_TEST_SCENARIO);
    // With exceptions off, bad JSON yields a discarded value, which the object check below also
    // rejects.
    const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
    if (!file.is_object()) throw std::runtime_error("cannot read the scenario " DRP_TEST_SCENARIO);
    Scenario s;
    s.values = file.value("values", ScenarioValues{});
    s.backup = s.values.at("backup");
    s.routes = expanded(file.at("dashboard").at("routes"), s.values);
    const std::string endpoints = "/v1/instances/" + s.values.at("guid") + "/disaster-recovery/";
    // The route keys are already expanded here, so the lookup needs the real guid; at() throws if
    // the route is absent.
    s.prepare_response = s.routes.at(endpoints + "prepare").at("body");
    s.restore_response = s.routes.at(endpoints + "perform").at("body");
    s.cc_template = file.at("cloud_controller");
    return s;
  }();
  return scenario;
}

}  // namespace testing_support
