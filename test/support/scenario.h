// The foundation the tests share, test/peers/test-scenario.json, in the
// form `peers scenario` reads (see test/peers/scenario.go): the dashboard's
// routes and responses, the Cloud Controller's record of the instance, and
// the values they are made of. Tests serve these routes and check what the
// plugin makes of the responses against them, so that a response is changed
// in that one file. The addresses the tests check are written out in them
// (/service-instances/abc, the instance db), as the plugin derives them.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace testing_support {

using ScenarioValues = std::map<std::string, std::string>;

struct Scenario {
  ScenarioValues values;         // by name, as the file gives them
  std::string backup;            // the backup GUID the prepare's response names
  nlohmann::json routes;         // the dashboard's, for DashboardOptions
  std::string prepare_response;  // the body of the prepare's 201
  std::string restore_response;  // the body of the restore's 201
  nlohmann::json cc_template;    // the Cloud Controller's config, ${dashboard} unexpanded

  /// The Cloud Controller stand-in's config, with the dashboard at
  /// `dashboard_origin` (SCHEME://HOST:PORT).
  nlohmann::json CloudController(const std::string& dashboard_origin) const;
};

/// The scenario, read once, each ${NAME} but ${dashboard} replaced by the
/// value of NAME; throws if it cannot be read.
const Scenario& TestScenario();

}  // namespace testing_support
