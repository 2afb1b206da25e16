// Reading the v3 API's answers: a page of service instances with their
// included plans and offerings, and error documents.
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "internal/cloudcontroller/service_instances.h"
#include "platform/http/url.h"
#include "platform/json/utf8.h"

namespace cloudcontroller {
namespace {

using Json = nlohmann::json;

// Answers are UTF-8; a stray byte reads as U+FFFD rather than failing the
// whole answer, as the CLI's own reader takes it.
Json parse(std::string_view body) { return Json::parse(json::ReplaceInvalidUtf8(body), nullptr, false); }

// The member `key` of an object; nullptr when `value` is missing, no
// object, or has no such member.
const Json* member(const Json* value, std::string_view key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

base::Error malformed(std::string_view why) {
  return base::Error(
      "The Cloud Controller's answer to the service instance lookup is not a list of service "
      "instances: " +
      std::string(why));
}

// The string at the end of a path of members: empty where the path ends early
// or in null (the API leaves out what does not apply), an error where it
// ends in anything but a string.
base::Result<std::string> text(const Json* value, std::initializer_list<std::string_view> path) {
  std::string where;
  for (const std::string_view key : path) {
    value = member(value, key);
    where += (where.empty() ? "" : ".") + std::string(key);
  }
  if (value == nullptr || value->is_null()) return std::string();
  if (!value->is_string()) return malformed(where + " is " + value->type_name() + ", not a text");
  return value->get<std::string>();
}

// The entry of an included list with that GUID; the API lists each related
// resource once, in no promised order.
const Json* byGuid(const Json* list, const std::string& guid) {
  if (guid.empty() || list == nullptr || !list->is_array()) return nullptr;
  for (const Json& entry : *list)
    if (const Json* id = member(&entry, "guid"); id != nullptr && id->is_string() && *id == guid) return &entry;
  return nullptr;
}

}  // namespace

base::Result<cfplugin::ServiceModel> ReadServiceInstance(std::string_view body, std::string_view name) {
  const Json document = parse(body);
  if (document.is_discarded() || !document.is_object()) return malformed("it is not a JSON object");
  const Json* resources = member(&document, "resources");
  if (resources == nullptr || !resources->is_array()) return malformed("it has no list of resources");
  if (resources->empty()) return base::Error("Service instance " + std::string(name) + " not found");
  const Json* instance = &resources->front();

  cfplugin::ServiceModel record;
  TRY_ASSIGN(record.Guid, text(instance, {"guid"}));
  TRY_ASSIGN(record.Name, text(instance, {"name"}));
  TRY_ASSIGN(record.DashboardUrl, text(instance, {"dashboard_url"}));
  TRY_ASSIGN(const std::string type, text(instance, {"type"}));
  record.IsUserProvided = type == "user-provided";
  // A user-provided instance has no plan, so no offering either.
  TRY_ASSIGN(record.ServicePlan.Guid, text(instance, {"relationships", "service_plan", "data", "guid"}));
  const Json* included = member(&document, "included");
  const Json* plan = byGuid(member(included, "service_plans"), record.ServicePlan.Guid);
  TRY_ASSIGN(record.ServicePlan.Name, text(plan, {"name"}));
  TRY_ASSIGN(const std::string offering_guid, text(plan, {"relationships", "service_offering", "data", "guid"}));
  const Json* offering = byGuid(member(included, "service_offerings"), offering_guid);
  TRY_ASSIGN(record.ServiceOffering.Name, text(offering, {"name"}));
  return record;
}

base::Error AnswerError(const http::Response& response) {
  std::string message =
      "The Cloud Controller answered the service instance lookup with status " + std::to_string(response.status);
  if (const auto location = response.headers.Get("Location"))
    return base::Error(message + ", a redirect to " + http::Redacted(*location) + ", which is not followed");
  // A router's or proxy's page is no error document: its status says it all.
  const Json document = parse(response.body);
  const Json* errors = member(&document, "errors");
  if (errors == nullptr || !errors->is_array() || errors->empty()) return base::Error(message);
  const Json* first = &errors->front();
  for (const std::string_view key : {"title", "detail"})
    if (const Json* part = member(first, key); part != nullptr && part->is_string() && !part->empty())
      message += ": " + part->get<std::string>();
  return base::Error(message);
}

}  // namespace cloudcontroller
