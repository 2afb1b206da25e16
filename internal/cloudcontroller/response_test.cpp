#include "internal/cloudcontroller/response.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test/support/peer_processes.h"

namespace cloudcontroller {
namespace {

constexpr std::string_view kInstance = R"({"guid":"i1","name":"inst","type":"managed","dashboard_url":"https://d/i1",)"
                                       R"("relationships":{"service_plan":{"data":{"guid":"p1"}}}})";
constexpr std::string_view kPlans =
    R"("service_plans":[{"guid":"p0","name":"other","relationships":{"service_offering":{"data":{"guid":"o0"}}}},)"
    R"({"guid":"p1","name":"small","relationships":{"service_offering":{"data":{"guid":"o1"}}}}])";
constexpr std::string_view kOfferings =
    R"("service_offerings":[{"guid":"o0","name":"wrong"},{"guid":"o1","name":"trovask-db"}])";

// A page listing `resources`, with members after them (the included ones
// by default).
std::string page(const std::string& resources, const std::string& after = "") {
  return R"({"resources":[)" + resources + "]," +
         (after.empty() ? R"("included":{)" + std::string(kPlans) + "," + std::string(kOfferings) + "}" : after) + "}";
}

// The instance with `members` in place of its relationships.
std::string instance(const std::string& members) {
  std::string resource(kInstance);
  const std::size_t at = resource.find(R"("relationships")");
  return resource.substr(0, at) + members + "}";
}

// What the reader makes of a page, in the form the Go peer tells Go's
// reading: the error, how many instances bear the name, the record.
nlohmann::json reading(const base::Result<ListedInstance>& listed) {
  const std::string malformed =
      "The Cloud Controller's response to the service instance lookup is not a list of service instances: ";
  const std::string lists = "The Cloud Controller's response lists ";
  if (listed) {
    const cfplugin::ServiceModel& record = listed->record;
    return {{"found", 1},
            {"instance",
             {record.Guid, record.Name, record.DashboardUrl, record.IsUserProvided ? "true" : "false",
              record.ServicePlan.Guid, record.ServicePlan.Name, record.ServiceOffering.Name}}};
  }
  const std::string& message = listed.error().message();
  if (message == InstanceNotFound("inst").message()) return {{"found", 0}};
  if (message.starts_with(lists)) return {{"found", std::stoi(message.substr(lists.size()))}};
  if (message.starts_with(malformed)) return {{"error", message.substr(malformed.size())}};
  return {{"error", message}};
}

// The v3 API's page is read as Go's encoding/json reads it into records of
// strings, records and lists: every occurrence of a key in order into the
// same member, an object given again adding to the first, a null leaving a
// string or a record as it was. Go reads every document of the table.
TEST(ReadServiceInstance, ReadsKeysGivenTwiceAsGoDoes) {
  const std::string plan = R"("service_plan":{"data":{"guid":"p1"}})";
  const std::string inst = std::string(kInstance);
  const std::vector<std::string> documents = {
      page(inst),
      // The instance's relationships given twice, or one of their parts.
      page(instance(R"("relationships":{)" + plan + R"(},"relationships":{"space":{"data":{"guid":"s"}}}})")),
      page(instance(R"("relationships":{)" + plan + R"(},"Relationships":null})")),
      page(instance(
          R"("relationships":{"service_plan":{"data":{"guid":"p0"}},"SERVICE_PLAN":{"data":{"guid":"p1"}}}})")),
      page(instance(R"("relationships":{)" + plan + R"(},"relationships":{"service_plan":{"data":{"guid":null}}}})")),
      page(instance(R"("relationships":{"service_plan":{"data":{"guid":"p1"},"data":null}}})")),
      page(instance(R"("relationships":{"service_plan":{"data":{"guid":null,"guid":"p0"},"Data":{"GUID":"p1"}}}})")),
      // The included resources given twice.
      page(inst, R"("included":{)" + std::string(kPlans) + R"(},"included":{)" + std::string(kOfferings) + "}"),
      page(inst, R"("included":{)" + std::string(kPlans) + "," + std::string(kOfferings) + R"(},"included":null)"),
      page(inst, R"("INCLUDED":{)" + std::string(kOfferings) + R"(},"included":{)" + std::string(kPlans) + "}"),
      // Members of the instance, and of an included entry, given twice.
      page(R"({"name":"inst","dashboard_url":"https://d/a","DASHBOARD_URL":null,"guid":"i1","guid":"i2"})"),
      page(R"({"name":"inst","type":"user-provided","type":null})"),
      page(inst, R"("included":{"service_plans":[{"guid":"p0","guid":"p1","name":"small","name":null}]})"),
      // A later null leaves the first instance its name: two of that name,
      // which is refused; a later name replaces it.
      page(instance(R"("name":null})") + "," + inst),
      page(R"({"name":"inst","guid":"i1","name":null},)" + inst),
      page(R"({"name":null,"name":"inst","guid":"i1"},{"name":"other","NAME":null})"),
      page(R"({"name":"inst","guid":"i1","Name":"other"},)" + inst),
      // A wrong type, before or after a right one, in the instance or in
      // what it links to.
      page(R"({"name":5,"name":"inst"})"),
      page(R"({"name":"inst","dashboard_url":"https://d/a","dashboard_url":{"href":"https://d/b"}})"),
      page(instance(R"("relationships":{"service_plan":{"data":{"guid":["p0"],"guid":"p1"}}}})")),
      page(inst, R"("included":{"service_plans":[{"guid":"p1","name":true,"name":"small"}]})"),
      page(inst, R"("included":{"service_plans":[{"guid":"p0","GUID":false},)" +
                     std::string(kPlans.substr(kPlans.find('[') + 1)) + "}"),
      page(R"({"name":"inst","type":"user-provided"})", R"("included":{"service_offerings":[{"guid":{}}]})"),
      page(inst, R"("included":{"service_plans":[{"guid":"p1","relationships":{"service_offering":{"data":)"
                 R"({"guid":"o1","guid":1}}}}],)" +
                     std::string(kOfferings) + "}"),
  };
  const std::vector<std::string> go = testing_support::GoReadings({"json-records", "lookup", "inst"}, documents);
  ASSERT_EQ(go.size(), documents.size());
  for (std::size_t i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i]);
    EXPECT_EQ(reading(ReadServiceInstance(documents[i], "inst")), nlohmann::json::parse(go[i]));
  }
}

}  // namespace
}  // namespace cloudcontroller
