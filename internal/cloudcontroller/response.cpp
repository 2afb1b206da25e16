// Reading the v3 API's responses: a page of service instances with their
// included plans and offerings, shared spaces, and error documents.
#include <initializer_list>
#include <utility>
#include <vector>

#include "internal/cloudcontroller/response.h"
#include "platform/http/url.h"
#include "platform/json/string_fields.h"
#include "platform/json/value.h"

namespace cloudcontroller {
namespace {

using json::Kind;
using json::Value;

base::Error malformed(std::string_view why) {
  return base::Error(
      "The Cloud Controller's response to the service instance lookup is not a list of service "
      "instances: " +
      std::string(why));
}

// A resource of the response, with what Go's decoder calls it in an error:
// the Go type of its record and the list it is in.
struct Resource {
  std::optional<Value> value;
  std::string_view type;  // "ServiceInstance"
  std::string_view list;  // "resources"
};

// The last string at the end of a path of members, read as Go's decoder
// reads it into a record: each occurrence replaces what came before, a null
// leaves it (none where there is none: the API leaves out what does not
// apply), and an occurrence that is neither a string nor null is an error in
// Go's words. Nothing is decoded, so that reading every resource's name
// copies none of them.
base::Result<std::optional<Value>> lastString(const Resource& resource, std::initializer_list<std::string_view> path) {
  std::optional<Value> found;
  std::optional<Kind> wrong;
  if (resource.value)
    resource.value->ForEachAt(path, [&](const Value& value) {
      if (value.kind() == Kind::kString) found = value;
      else if (value.kind() != Kind::kNull && !wrong) wrong = value.kind();
    });
  if (!wrong) return found;
  std::string field(resource.list);
  for (const std::string_view key : path) field += "." + std::string(key);
  // Go names the record holding the string: below the resource's own, that
  // of a relationship's data.
  const std::string_view record = path.size() == 1 ? resource.type : "RelationshipData";
  return malformed(json::StringFieldTypeError(*wrong, record, field));
}

// That string decoded, empty where there is none.
base::Result<std::string> stringAt(const Resource& resource, std::initializer_list<std::string_view> path) {
  TRY_ASSIGN(const std::optional<Value> found, lastString(resource, path));
  return found ? found->String() : std::string();
}

// Whether that string is exactly `wanted`, or the error of reading it.
base::Result<bool> stringIs(const Resource& resource, std::initializer_list<std::string_view> path,
                            std::string_view wanted) {
  TRY_ASSIGN(const std::optional<Value> found, lastString(resource, path));
  return found && found->Is(wanted);
}

// The entry of an included list with that GUID, in `found`; the API lists
// each related resource once, in no promised order. Every entry's GUID is
// read, as Go's reader reads them all.
base::Result<Resource> byGuid(const std::optional<Value>& list, const std::string& guid, Resource found) {
  if (!list) return found;
  base::Status read;
  list->ForEachElement([&](const Value& entry) {
    const auto is_wanted = stringIs({entry, found.type, found.list}, {"guid"}, guid);
    if (!is_wanted && read) read = is_wanted.error();
    if (is_wanted && *is_wanted && !found.value && !guid.empty()) found.value = entry;
  });
  TRY(read);
  return found;
}

// The error for a response that lists more than one instance of the name.
base::Error notUnique(std::string_view name, const std::vector<Value>& named, std::size_t count) {
  const auto guid = [](const Value& resource) {
    const auto id = resource.At({"guid"});
    return id ? id->String() : std::string();
  };
  return base::Error("The Cloud Controller's response lists " + std::to_string(count) + " service instances called " +
                     std::string(name) + (count > 2 ? ", among them " : ": ") + guid(named[0]) + " and " +
                     guid(named[1]));
}

}  // namespace

base::Result<ListedInstance> ReadServiceInstance(std::string_view body, std::string_view name) {
  auto document = Value::Parse(body);
  if (!document) return malformed(document.error().message());
  if (document->kind() != Kind::kObject) return malformed("it is not a JSON object");
  const std::optional<Value> resources = document->At({"resources"});
  if (!resources || resources->kind() != Kind::kArray) return malformed("it has no list of resources");
  // Only an instance of the very name asked for: a response that lists
  // others (a filter not honoured, a proxy's cached page) must not send the
  // command to another instance's dashboard. The first two are kept.
  std::vector<Value> named;
  std::size_t count = 0;
  base::Status names_read;
  resources->ForEachElement([&](const Value& resource) {
    const auto is_named = stringIs({resource, "ServiceInstance", "resources"}, {"name"}, name);
    if (!is_named && names_read) names_read = is_named.error();
    if (!is_named || !*is_named) return;
    if (++count <= 2) named.push_back(resource);
  });
  TRY(names_read);
  if (count == 0) return InstanceNotFound(name);
  if (count > 1) return notUnique(name, named, count);
  const Resource instance = {named.front(), "ServiceInstance", "resources"};

  cfplugin::ServiceModel record;
  TRY_ASSIGN(record.Guid, stringAt(instance, {"guid"}));
  TRY_ASSIGN(record.Name, stringAt(instance, {"name"}));
  TRY_ASSIGN(record.DashboardUrl, stringAt(instance, {"dashboard_url"}));
  TRY_ASSIGN(const std::string type, stringAt(instance, {"type"}));
  record.IsUserProvided = type == "user-provided";
  // A user-provided instance has no plan, so no offering either.
  TRY_ASSIGN(record.ServicePlan.Guid, stringAt(instance, {"relationships", "service_plan", "data", "guid"}));
  TRY_ASSIGN(const Resource plan, byGuid(document->At({"included", "service_plans"}), record.ServicePlan.Guid,
                                         {std::nullopt, "ServicePlan", "included.service_plans"}));
  TRY_ASSIGN(record.ServicePlan.Name, stringAt(plan, {"name"}));
  TRY_ASSIGN(const std::string offering_guid, stringAt(plan, {"relationships", "service_offering", "data", "guid"}));
  TRY_ASSIGN(const Resource offering, byGuid(document->At({"included", "service_offerings"}), offering_guid,
                                             {std::nullopt, "ServiceOffering", "included.service_offerings"}));
  TRY_ASSIGN(record.ServiceOffering.Name, stringAt(offering, {"name"}));
  TRY_ASSIGN(std::string space_guid, stringAt(instance, {"relationships", "space", "data", "guid"}));
  return ListedInstance{std::move(record), std::move(space_guid)};
}

base::Result<bool> ListsSpace(std::string_view body, std::string_view guid, std::string_view space_guid) {
  const auto malformed = [&](std::string_view why) {
    return base::Error("The Cloud Controller's response to the shared spaces lookup of service instance " +
                       std::string(guid) + " is not a list of spaces: " + std::string(why));
  };
  auto document = Value::Parse(body);
  if (!document) return malformed(document.error().message());
  const std::optional<Value> spaces = document->At({"data"});
  if (!spaces || spaces->kind() != Kind::kArray) return malformed("it has no data list");
  bool listed = false;
  spaces->ForEachElement([&](const Value& space) {
    if (const auto id = space.At({"guid"}); id && id->Is(space_guid)) listed = true;
  });
  return listed;
}

base::Error InstanceNotFound(std::string_view name) {
  return base::Error("Service instance " + std::string(name) + " not found");
}

base::Error ResponseError(const http::Response& response, std::string_view lookup) {
  std::string message =
      "The Cloud Controller responded to " + std::string(lookup) + " with status " + std::to_string(response.status);
  if (const auto location = response.headers.Get("Location"))
    return base::Error(message + ", a redirect to " + http::Redacted(*location) + ", which is not followed");
  // A router's or proxy's page is no error document: its status says it all.
  const auto document = Value::Parse(response.body);
  const std::optional<Value> errors = document ? document->At({"errors"}) : std::nullopt;
  std::optional<Value> first;
  if (errors)
    errors->ForEachElement([&](const Value& error) {
      if (!first) first = error;
    });
  if (!first) return base::Error(message);
  for (const std::string_view key : {"title", "detail"}) {
    const auto part = first->At({key});
    if (const std::string words = part ? part->String() : ""; !words.empty()) message += ": " + words;
  }
  return base::Error(message);
}

}  // namespace cloudcontroller
