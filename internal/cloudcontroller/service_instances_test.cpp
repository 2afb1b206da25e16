/*
 * Checks the lookup of a service instance from the address it asks to the record or error it
 * gives, with canned responses in place of a network. One group of tests hands bodies straight to
 * ReadServiceInstance, ListsSpace and ResponseError and compares values or whole messages, so a
 * change of wording there fails here. Another compares whole addresses. The rest run
 * FindServiceInstance over an InMemoryHttp: outcomes are queued in the order the requests will be
 * made, the call is run, then the result and the recorded requests are examined. Most tests are
 * tables whose expected text stands for either a value or an error message.
 */
#include "internal/cloudcontroller/service_instances.h"

#include <gtest/gtest.h>

#include "internal/cloudcontroller/response.h"

#include "test/support/fakes.h"

namespace cloudcontroller {
namespace {

using testing_support::InMemoryHttp;

// One managed instance, as the API sends it, with what it may add.
constexpr std::string_view kManaged = R"({
  "pagination": {"total_results": 1, "total_pages": 1, "first": {"href": "x"}, "next": null},
  "resources": [{
    "guid": "inst-1", "name": "my-db", "type": "managed",
    "dashboard_url": "https://dash.example.com/service-instances/inst-1",
    "tags": [], "maintenance_info": {}, "upgrade_available": false,
    "last_operation": {"type": "create", "state": "succeeded"},
    "relationships": {"space": {"data": {"guid": "other-space"}},
                      "service_plan": {"data": {"guid": "plan-1"}}},
    "metadata": {"labels": {}, "annotations": {}},
    "a_member_added_later": {"deep": [1, 2, {"x": null}]}
  }],
  "included": {
    "service_offerings": [{"guid": "offering-0", "name": "wrong"}, {"guid": "offering-1", "name": "trovask-db"}],
    "service_plans": [{"guid": "plan-0", "name": "wrong",
                       "relationships": {"service_offering": {"data": {"guid": "offering-0"}}}},
                      {"guid": "plan-1", "name": "small",
                       "relationships": {"service_offering": {"data": {"guid": "offering-1"}}}}]
  }
})";

// The part of a reading that the table below compares. The default for user_provided lets the
// managed cases leave it out.
struct Record {
  std::string dashboard;
  std::string plan;
  std::string offering;
  bool user_provided = false;
};

// The links run from the instance's service_plan GUID, plan-1, to the included plan of that GUID,
// and from its service_offering GUID, offering-1, to the included offering. In kManaged both
// included lists begin with an entry named "wrong", so a reader that took the first entry instead
// of following the GUIDs would fail.
TEST(ReadServiceInstance, LinksThePlanAndOfferingByGuid) {
  struct Case {
    std::string name;
    std::string body;
    Record want;
  };
  // What kManaged reads as: plan-1 is "small", and its offering-1 is "trovask-db".
  const Record managed = {"https://dash.example.com/service-instances/inst-1", "small", "trovask-db"};
  // Changes the first occurrence of `from` in kManaged. Where the text is not found, replace
  // throws std::out_of_range, so an edit to kManaged that breaks a case stops the test and does
  // not quietly run the case on the unchanged body. `from` must therefore match the spacing and
  // quotes of kManaged exactly.
  const auto replaced = [](std::string_view from, std::string_view to) {
    std::string body(kManaged);
    body.replace(body.find(from), from.size(), to);
    return body;
  };
  // A missing link is not an error: with no included block the instance is still read, its plan
  // and offering names left empty. The lone byte E9 comes out as the three bytes EF BF BD, which
  // are U+FFFD in UTF-8. In both literals the hex escape ends where it should because the `l`
  // after it is not a hex digit; a letter from a to f there would be taken into the escape.
  const std::vector<Case> cases = {
      // An instance shared into the space from another looks the same; the
      // included lists hold unrelated entries first, in no order.
      {"managed and shared in", std::string(kManaged), managed},
      {"dashboard_url null",
       replaced(R"("https://dash.example.com/service-instances/inst-1")", "null"),
       {"", "small", "trovask-db"}},
      {"dashboard_url absent",
       replaced(R"("dashboard_url": "https://dash.example.com/service-instances/inst-1",)", ""),
       {"", "small", "trovask-db"}},
      {"user-provided",
       R"({"resources": [{"guid": "u", "name": "my-db", "type": "user-provided", "tags": [],
                          "relationships": {"space": {"data": {"guid": "s"}}}}],
           "included": {"service_plans": [], "service_offerings": []}})",
       {"", "", "", true}},
      {"no included block",
       R"({"resources": [{"name": "my-db", "type": "managed", "dashboard_url": "https://d/x",
                                                "relationships": {"service_plan": {"data": {"guid": "p"}}}}]})",
       {"https://d/x", "", ""}},
      {"a byte that is not UTF-8",
       replaced("\"small\"", "\"sm\xe9ll\""),
       {managed.dashboard, "sm\xef\xbf\xbdll", "trovask-db"}},
  };
  // Checks each body against the one name, my-db. The ASSERT comes before the record is touched,
  // as a failed reading has none; it ends the whole test, so the cases after a failed one are not
  // run.
  for (const Case& c : cases) {
    const auto listed = ReadServiceInstance(c.body, "my-db");
    ASSERT_TRUE(listed.ok()) << c.name << ": " << listed.error().message();
    EXPECT_EQ(listed->record.DashboardUrl, c.want.dashboard) << c.name;
    EXPECT_EQ(listed->record.ServicePlan.Name, c.want.plan) << c.name;
    EXPECT_EQ(listed->record.ServiceOffering.Name, c.want.offering) << c.name;
    EXPECT_EQ(listed->record.IsUserProvided, c.want.user_provided) << c.name;
  }
  // The members the table leaves out: the GUIDs, the name and the space. The space is given as it
  // stands in the response, here other-space, and is not compared with a targeted one at this
  // level; FindServiceInstance does that.
  const auto listed = ReadServiceInstance(kManaged, "my-db");
  EXPECT_EQ(listed->record.Guid, "inst-1");
  EXPECT_EQ(listed->record.Name, "my-db");
  EXPECT_EQ(listed->record.ServicePlan.Guid, "plan-1");
  EXPECT_EQ(listed->space_guid, "other-space");
  // An instance with no relationships is still read, with an empty space GUID. FindServiceInstance
  // relies on this: an empty one is not taken as a match for the targeted space.
  EXPECT_EQ(ReadServiceInstance(R"({"resources": [{"name": "my-db"}]})", "my-db")->space_guid, "");
}

// The messages are compared whole. Text that is not valid JSON and members of the wrong type are
// told in the words of Go's decoder, while a body that is no object, or has no list of resources,
// gets words of its own. Both kinds follow the same prefix; an empty list does not, as it is a
// good response that lacks the instance.
TEST(ReadServiceInstance, FailsWithTheCliWordingOrSaysWhatIsWrong) {
  const std::string malformed =
      "The Cloud Controller's response to the service instance lookup is not a list of service instances: ";
  // Bad syntax wins over what was read before it: the body cut short has already given an instance
  // called my db, and the one with trailing text would otherwise be a plain not found. The run of
  // 4 << 20 brackets is 4194304 bytes, as long as kMaxResponseBytes allows, and has to end in an
  // error, not in an exhausted stack. In the type errors the record named is the one that directly
  // holds the member, RelationshipData for a GUID under data, followed by the path from the top.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"pagination": {"total_results": 0}, "resources": [], "included": {}})", "Service instance my db not found"},
      {"<html><body>502 Bad Gateway</body></html>", malformed + "invalid character '<' looking for beginning of value"},
      {"[]", malformed + "it is not a JSON object"},
      {R"({"resources": [{"dashboard_url": "x"}]} trailing)",
       malformed + "invalid character 't' after top-level value"},
      {R"({"resources": [{"name": "my db", "dashboard_url": "x")", malformed + "unexpected end of JSON input"},
      {std::string(4 << 20, '['), malformed + "invalid character '[' exceeded max depth"},
      {R"({"errors": []})", malformed + "it has no list of resources"},
      {R"({"resources": {"guid": "x"}})", malformed + "it has no list of resources"},
      {R"({"resources": [{"name": "my db", "dashboard_url": 42}]})",
       malformed +
           "json: cannot unmarshal number into Go struct field ServiceInstance.resources.dashboard_url of type string"},
      {R"({"resources": [{"name": "my db", "relationships": {"service_plan": {"data": {"guid": ["p"]}}}}]})",
       malformed + "json: cannot unmarshal array into Go struct field "
                   "RelationshipData.resources.relationships.service_plan.data.guid of type string"},
      {R"({"resources": [{"name": "my db", "type": true}]})",
       malformed + "json: cannot unmarshal bool into Go struct field ServiceInstance.resources.type of type string"},
      {R"({"resources": [{"name": "my db", "relationships": {"space": {"data": {"guid": 7}}}}]})",
       malformed + "json: cannot unmarshal number into Go struct field "
                   "RelationshipData.resources.relationships.space.data.guid of type string"},
  };
  // Bodies are cut to 200 bytes in the failure messages because one of them is 4 MiB long.
  for (const auto& [body, want] : cases) {
    const auto record = ReadServiceInstance(body, "my db");
    ASSERT_FALSE(record.ok()) << body.substr(0, 200);
    EXPECT_EQ(record.error().message(), want) << body.substr(0, 200);
  }
}

// A response may list resources that are not the instance asked for (a
// filter not honoured, a proxy's cached page): only one of exactly that
// name is taken, wherever it is listed.
TEST(ReadServiceInstance, TakesOnlyTheInstanceOfThatName) {
  const auto resource = [](std::string_view guid, std::string_view name) {
    return R"({"guid": ")" + std::string(guid) + R"(", "name": )" + std::string(name) +
           R"(, "dashboard_url": "https://d/)" + std::string(guid) + R"("})";
  };
  // Joins the resources, in the order given, into a page with no included block. The entries are
  // raw JSON too, so a case may list an array or a number among them.
  const auto response = [](std::vector<std::string> resources) {
    std::string body = R"({"resources": [)";
    for (std::size_t i = 0; i < resources.size(); ++i) body += (i == 0 ? "" : ", ") + resources[i];
    return body + "]}";
  };
  struct Case {
    std::string body;
    std::string dashboard;  // of the instance taken, or the error
  };
  // The start of the error for more than one instance of the name; the count and the GUIDs follow
  // it.
  const std::string lists = "The Cloud Controller's response lists ";
  const std::vector<Case> cases = {
      {response({resource("o", R"("other-inst")"), resource("i", R"("inst")")}), "https://d/i"},
      {response({resource("i", R"("in\u0073t")"), resource("n", "null"), "[]", "7"}), "https://d/i"},
      // Every name is read, as Go's reader reads them: one that is not a
      // string makes the response unreadable.
      {response({resource("i", R"("inst")"), R"({"name": 5})"}),
       "The Cloud Controller's response to the service instance lookup is not a list of service instances: json: "
       "cannot "
       "unmarshal number into Go struct field ServiceInstance.resources.name of type string"},
      {response({resource("o", R"("other-inst")")}), "Service instance inst not found"},
      {response({resource("a", R"("INST")"), resource("b", R"("inst ")"), resource("c", R"(" inst")"),
                 resource("d", R"("ins")"), resource("e", R"("inst\u0000")"), R"({"guid": "f"})"}),
       "Service instance inst not found"},
      {response({resource("i1", R"("inst")"), resource("o", R"("other")"), resource("i2", R"("inst")")}),
       lists + "2 service instances called inst: i1 and i2"},
      {response({resource("i1", R"("inst")"), resource("i2", R"("inst")"), resource("i3", R"("inst")")}),
       lists + "3 service instances called inst, among them i1 and i2"},
      // Members are matched as the CLI's own reader matches them: without
      // regard to case; a list given again replaces the first.
      {R"({"Resources": [{"NAME": "inst", "Dashboard_URL": "https://d/upper"}]})", "https://d/upper"},
      {R"({"resources": [{"name": "inst", "dashboard_url": "https://d/i"}], "resources": []})",
       "Service instance inst not found"},
      {response({resource("o", R"("other-inst")"), resource("u", R"("\u0069\u006E\u0073\u0074")")}), "https://d/u"},
  };
  // One comparison serves both outcomes: a URL where an error was expected, or the reverse, shows
  // up as a mismatch of text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto listed = ReadServiceInstance(c.body, "inst");
    EXPECT_EQ(listed.ok() ? listed->record.DashboardUrl : listed.error().message(), c.dashboard);
    if (listed.ok()) {
      // The record holds the decoded name, also where the response spelled it in escapes.
      EXPECT_EQ(listed->record.Name, "inst");
    }
  }
}

// The API's response for an instance's shared spaces lists them under data.
TEST(ListsSpace, FindsTheSpaceAmongTheSharedOnesOrSaysWhatIsWrong) {
  // The prefix names the instance by the GUID passed to ListsSpace, here inst-1, since the
  // response itself does not give it.
  const std::string malformed =
      "The Cloud Controller's response to the shared spaces lookup of service instance inst-1 is not a list of "
      "spaces: ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"data": [{"guid": "space-0"}, {"guid": "space-1"}], "links": {"self": {"href": "x"}}})", "listed"},
      {R"({"Data": [{"GUID": "space-\u0031", "name": null}]})", "listed"},
      {R"({"data": [], "links": {}})", "not listed"},
      {R"({"data": [{"guid": "SPACE-1"}, {"guid": "space-1 "}, {"guid": "space-"}, {"name": "space-1"},
                    "space-1", {"guid": ["space-1"]}, {"guid": null}], "space-1": {"guid": "space-1"}})",
       "not listed"},
      {"<html><body>502 Bad Gateway</body></html>", malformed + "invalid character '<' looking for beginning of value"},
      {R"({"data": [{"guid": "space-1"})", malformed + "unexpected end of JSON input"},
      {"[]", malformed + "it has no data list"},
      {R"({"data": {"guid": "space-1"}})", malformed + "it has no data list"},
      {R"({"errors": [{"title": "CF-ResourceNotFound"}]})", malformed + "it has no data list"},
  };
  for (const auto& [body, want] : cases) {
    SCOPED_TRACE(body);
    const auto listed = ListsSpace(body, "inst-1", "space-1");
    // Two answers are told apart: ok() says whether the response could be read, and the value
    // inside says whether the space is listed.
    EXPECT_EQ(listed.ok() ? (*listed ? "listed" : "not listed") : listed.error().message(), want);
  }
}

// Called without a lookup, ResponseError speaks of the service instance lookup, its default; the
// wording for the shared spaces lookup is checked through FindServiceInstance further down.
TEST(ResponseError, NamesTheStatusAndTheFirstErrorOfADocument) {
  const std::string prefix = "The Cloud Controller responded to the service instance lookup with status ";
  struct Case {
    long status;
    std::string body;
    std::vector<http::Header> headers;
    std::string want;
  };
  // Title and detail are each added after a colon, so an error with no detail ends at its title,
  // and the second error of a document is not mentioned. A body that is no error document, or one
  // with an empty list, leaves the status alone; none of the HTML or plain text is quoted. A
  // redirect names its Location, since the request does not follow it.
  const std::vector<Case> cases = {
      {401,
       R"({"errors": [{"code": 1000, "title": "CF-InvalidAuthToken", "detail": "Invalid Auth Token"},
                      {"title": "second"}]})",
       {},
       prefix + "401: CF-InvalidAuthToken: Invalid Auth Token"},
      {400,
       R"({"errors": [{"code": 10005, "title": "CF-BadQueryParameter"}]})",
       {},
       prefix + "400: CF-BadQueryParameter"},
      {503, R"({"errors": []})", {}, prefix + "503"},
      {502, "<html><body><h1>502 Bad Gateway</h1></body></html>", {}, prefix + "502"},
      {404, "404 Not Found: Requested route ('api.example.com') does not exist.", {}, prefix + "404"},
      {302,
       "",
       {{"Location", "https://login.example.com/?user=a"}},
       prefix + "302, a redirect to https://login.example.com/?user=a, which is not followed"},
  };
  for (const Case& c : cases) {
    http::Response response{c.status, {}, c.body};
    for (const http::Header& header : c.headers) response.headers.Add(header.name, header.value);
    EXPECT_EQ(ResponseError(response).message(), c.want) << c.body;
  }
}

// Keys are encoded as well as values: the brackets of fields[service_plan] become %5B and %5D. A
// space becomes %20 and é its two UTF-8 bytes, %C3%A9. Without this the & and # in the name would
// end the value early.
TEST(ServiceInstancesUrl, EncodesEveryValue) {
  EXPECT_EQ(ServiceInstancesUrl("https://api.example.com/", "space-1", "my db&x=#1 é"),
            "https://api.example.com/v3/service_instances?names=my%20db%26x%3D%231%20%C3%A9&space_guids=space-1"
            "&fields%5Bservice_plan%5D=guid%2Cname%2Crelationships.service_offering"
            "&fields%5Bservice_plan.service_offering%5D=guid%2Cname&per_page=1");
  // The slashes in the GUID become %2F, so the dots between them cannot climb out of
  // service_instances, and ? and # cannot start a query or a fragment.
  EXPECT_EQ(SharedSpacesUrl("https://api.example.com//", "a/../b?c#d"),
            "https://api.example.com/v3/service_instances/a%2F..%2Fb%3Fc%23d/relationships/shared_spaces");
}

// Both requests of a lookup, the list and an instance's shared spaces, go
// out alike.
TEST(FindServiceInstance, AsksOutsideTheJarWithTheTokenUnchanged) {
  // The outcomes answer the requests in turn. kManaged gives the instance the space other-space,
  // not the targeted space-1, which is what makes FindServiceInstance send the second request.
  InMemoryHttp client;
  client.outcomes.push_back(InMemoryHttp::Respond(200, std::string(kManaged)));
  client.outcomes.push_back(InMemoryHttp::Respond(200, R"({"data": [{"guid": "space-1"}]})"));
  // verify_certificates is true by default, so it is set to false here: finding false in both
  // requests shows that the query's value was carried over.
  const auto record = FindServiceInstance({.api = "https://api.example.com",
                                           .space_guid = "space-1",
                                           .name = "my-db",
                                           .token = "bearer t0k",
                                           .verify_certificates = false},
                                          client);
  ASSERT_TRUE(record.ok()) << record.error().message();
  EXPECT_EQ(record->ServicePlan.Name, "small");
  // Must stop the test on failure, as the lines below index both requests.
  ASSERT_EQ(client.requests.size(), 2u);
  EXPECT_EQ(client.requests[0].url, ServiceInstancesUrl("https://api.example.com", "space-1", "my-db"));
  EXPECT_EQ(client.requests[1].url, SharedSpacesUrl("https://api.example.com", "inst-1"));
  // The token is the whole header value, so no scheme is put before it. Checking both requests
  // alike guards against one of them being built apart from the shared settings.
  for (const http::Request& request : client.requests) {
    SCOPED_TRACE(request.url);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.headers.Get("Authorization"), "bearer t0k");
    EXPECT_EQ(request.headers.Get("Accept"), "application/json");
    EXPECT_FALSE(request.body);
    EXPECT_FALSE(request.use_cookie_jar);
    EXPECT_FALSE(request.follow_redirects);
    EXPECT_EQ(request.max_response_body, kMaxResponseBytes);
    EXPECT_FALSE(request.verify_certificates);
  }
}

// An instance of the targeted space is taken as listed; one the response
// gives another space only where its shared spaces list the targeted one,
// asked in one request more. A response listing more than one of the name is
// refused before any.
TEST(FindServiceInstance, TakesAnInstanceOfAnotherSpaceOnlyWhereItIsSharedIn) {
  // Answers the first request with a page of the given resources, raw JSON separated by commas.
  const auto list = [](std::string_view resources) {
    return InMemoryHttp::Respond(200, R"({"resources": [)" + std::string(resources) + "]}");
  };
  // An instance called db in the given space. Its dashboard URL ends in its GUID, so the expected
  // URL names the instance.
  const auto in = [](std::string_view guid, std::string_view space) {
    return R"({"guid": ")" + std::string(guid) + R"(", "name": "db", "dashboard_url": "https://d/)" +
           std::string(guid) + R"(", "relationships": {"space": {"data": {"guid": ")" + std::string(space) + R"("}}}})";
  };
  // Answers the second request, for the spaces an instance is shared into.
  const auto spaces = [](std::string_view body) { return InMemoryHttp::Respond(200, std::string(body)); };
  // The number of requests shows at which step the lookup ended: 1 when the list settled it, 2
  // when the shared spaces were asked for.
  struct Case {
    std::string what;
    std::vector<http::Outcome> responses;
    std::string want;  // the instance's dashboard, or the error
    std::size_t requests;
  };
  const std::string shared_lookup = "The Cloud Controller responded to the shared spaces lookup of service instance o ";
  const std::string not_found = "Service instance db not found";
  // The space is compared exactly, so SPACE-1 counts as another space and costs the second
  // request, as does an instance with no space given. With no GUID either there is nothing to ask
  // about, and the answer is not found after one request. Two instances of the name are refused
  // even when one is in the targeted space, because ReadServiceInstance fails before any space is
  // compared. When the second request fails, its error is returned as it is and is not turned into
  // not found.
  const std::vector<Case> cases = {
      {"in the space", {list(in("h", "space-1"))}, "https://d/h", 1},
      {"shared in",
       {list(in("o", "space-2")), spaces(R"({"data": [{"guid": "space-3"}, {"guid": "space-1"}]})")},
       "https://d/o",
       2},
      {"shared elsewhere only", {list(in("o", "space-2")), spaces(R"({"data": [{"guid": "space-3"}]})")}, not_found, 2},
      {"shared nowhere", {list(in("o", "space-2")), spaces(R"({"data": []})")}, not_found, 2},
      {"a space that differs in case", {list(in("o", "SPACE-1")), spaces(R"({"data": []})")}, not_found, 2},
      {"no space given", {list(R"({"guid": "o", "name": "db"})"), spaces(R"({"data": []})")}, not_found, 2},
      {"no space and no GUID given", {list(R"({"name": "db", "dashboard_url": "https://d/x"})")}, not_found, 1},
      {"in the space and shared in",
       {list(in("h", "space-1") + ", " + in("o", "space-2"))},
       "The Cloud Controller's response lists 2 service instances called db: h and o",
       1},
      {"two of other spaces",
       {list(in("o", "space-2") + ", " + in("p", "space-3"))},
       "The Cloud Controller's response lists 2 service instances called db: o and p",
       1},
      {"shared spaces not found",
       {list(in("o", "space-2")),
        InMemoryHttp::Respond(404, R"({"errors": [{"code": 10010, "title": "CF-ResourceNotFound",
                                                  "detail": "Service instance not found"}]})")},
       shared_lookup + "with status 404: CF-ResourceNotFound: Service instance not found",
       2},
      {"shared spaces redirected",
       {list(in("o", "space-2")), InMemoryHttp::Respond(302, "", {{"Location", "https://login.example.com/"}})},
       shared_lookup + "with status 302, a redirect to https://login.example.com/, which is not followed",
       2},
      {"shared spaces unreadable",
       {list(in("o", "space-2")), spaces("<html>")},
       "The Cloud Controller's response to the shared spaces lookup of service instance o is not a list of spaces: "
       "invalid character '<' looking for beginning of value",
       2},
      {"shared spaces not reached",
       {list(in("o", "space-2")), {std::nullopt, base::Error("Get \"https://api.example.com/v3/...\": EOF")}},
       "Get \"https://api.example.com/v3/...\": EOF",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new client for each case keeps unused outcomes and recorded requests from carrying over
    // into the next one.
    InMemoryHttp client;
    for (const http::Outcome& response : c.responses) client.outcomes.push_back(response);
    const auto record = FindServiceInstance(
        {.api = "https://api.example.com", .space_guid = "space-1", .name = "db", .token = "bearer t"}, client);
    EXPECT_EQ(record.ok() ? record->DashboardUrl : record.error().message(), c.want);
    EXPECT_EQ(client.requests.size(), c.requests);
    // In the cases with a second request the listed instance is o, so the address must be built
    // from the GUID in the response, not from the name db.
    if (client.requests.size() == 2) {
      EXPECT_EQ(client.requests[1].url, SharedSpacesUrl("https://api.example.com", "o"));
    }
  }
}

// The three calls share one client, and their order matters: the first takes the refused
// connection, the second the 403, and the third must take nothing.
TEST(FindServiceInstance, ReportsTheClientsErrorsAndRefusesANameWithAComma) {
  InMemoryHttp client;
  client.outcomes.push_back({std::nullopt, base::Error("Get \"https://api.example.com/v3/...\": connection refused")});
  client.outcomes.push_back(InMemoryHttp::Respond(403, R"({"errors": [{"title": "CF-NotAuthorized",
                                                          "detail": "You are not authorized to perform the requested action"}]})"));
  // Captures the client by reference, so that the requests of all the calls are counted together.
  const auto find = [&](std::string_view name) {
    return FindServiceInstance({.api = "https://api.example.com", .space_guid = "s", .name = name, .token = "bearer t"},
                               client);
  };
  const auto refused = find("db");
  EXPECT_EQ(refused.error().message(), "Get \"https://api.example.com/v3/...\": connection refused");
  const auto forbidden = find("db");
  EXPECT_EQ(forbidden.error().message(),
            "The Cloud Controller responded to the service instance lookup with status 403: CF-NotAuthorized: You are "
            "not authorized to perform the requested action");
  // The API splits names at commas, so a,b would be looked up as the two names a and b.
  const auto comma = find("a,b");
  EXPECT_EQ(comma.error().message(),
            "Service instance name \"a,b\" holds a comma, which the Cloud Controller's v3 API cannot look up");
  // Still the two requests of the earlier calls: the name with a comma was refused before anything
  // was sent.
  EXPECT_EQ(client.requests.size(), 2u);
}

// The API's address as the CLI gives it, with any number of trailing
// slashes; a `+` in a name, which a query reads as a space, goes encoded.
TEST(ServiceInstancesUrl, HasOneSlashBeforeV3AndEncodesAPlus) {
  // The part of the address that is the same in every case. It begins with & because names comes
  // first in the query.
  const std::string query =
      "&space_guids=s&fields%5Bservice_plan%5D=guid%2Cname%2Crelationships.service_offering"
      "&fields%5Bservice_plan.service_offering%5D=guid%2Cname&per_page=1";
  struct Case {
    std::string api;
    std::string name;
    std::string url;
  };
  // Only slashes at the end are dropped; a path within the address, such as /cf, is kept before
  // /v3.
  const std::vector<Case> cases = {
      {"https://api.example.com", "db", "https://api.example.com/v3/service_instances?names=db" + query},
      {"https://api.example.com///", "db", "https://api.example.com/v3/service_instances?names=db" + query},
      {"https://api.example.com/cf/", "a+b", "https://api.example.com/cf/v3/service_instances?names=a%2Bb" + query},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceInstancesUrl(c.api, "s", c.name), c.url) << c.api << " " << c.name;
}

// Only a 200 carries the list: another success is reported with its
// status, not read as a list.
TEST(FindServiceInstance, AnotherSuccessThan200IsReportedWithItsStatus) {
  // The 203 carries kManaged, a list that would be read without error under a 200, so its refusal
  // shows that the status alone decides. Neither call goes on to a second request, so one outcome
  // is enough for each.
  InMemoryHttp client;
  client.outcomes.push_back(InMemoryHttp::Respond(204));
  client.outcomes.push_back(InMemoryHttp::Respond(203, std::string(kManaged)));
  const InstanceQuery query = {.api = "https://api.example.com", .space_guid = "s", .name = "my-db", .token = "t"};
  const std::string prefix = "The Cloud Controller responded to the service instance lookup with status ";
  EXPECT_EQ(FindServiceInstance(query, client).error().message(), prefix + "204");
  EXPECT_EQ(FindServiceInstance(query, client).error().message(), prefix + "203");
}

}  // namespace
}  // namespace cloudcontroller
