package main

import (
	"bytes"
	"crypto/tls"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"net/url"
	"sort"
	"strconv"
	"strings"
)

// The Cloud Controller stand-in: the two v2 requests behind the CLI's
// GetService (or the 404s of a foundation whose v2 API is off), the v3 list
// of service instances, and the UAA's token refresh, all on one HTTPS
// server, as a CLI config whose API and UAA are the same address expects.

// ccReference names a plan or an offering.
type ccReference struct {
	Guid string `json:"guid"`
	Name string `json:"name"`
}

type ccInstance struct {
	Guid       string   `json:"guid"`
	Name       string   `json:"name"`
	Type       string   `json:"type"` // "managed" or "user-provided"
	SpaceGuid  string   `json:"space_guid"`
	SharedWith []string `json:"shared_with"`
	// Kept as configured, so that null and absent stay apart in responses:
	// nil when absent, "null" when null.
	DashboardURL json.RawMessage `json:"dashboard_url"`
	Plan         ccReference     `json:"plan"`
	Offering     ccReference     `json:"offering"`
}

func (i ccInstance) userProvided() bool { return i.Type == "user-provided" }

// ccResponse is a scripted response that replaces the v3 list's own.
type ccResponse struct {
	Status  int                 `json:"status"`
	Headers map[string][]string `json:"headers"`
	Body    string              `json:"body"`
	// A body of this many bytes instead of Body: an empty list padded
	// with a long text.
	Generate int64 `json:"generate"`
	// The fields of a 103 Early Hints head sent before the response.
	EarlyHints map[string][]string `json:"early_hints"`
}

type uaaConfig struct {
	RefreshToken    string `json:"refresh_token"`
	AccessToken     string `json:"access_token"`
	NewRefreshToken string `json:"new_refresh_token"`
}

type ccConfig struct {
	// The Authorization values accepted on /v2 and /v3.
	Tokens []string `json:"tokens"`
	// "on", "router-404" (the default) or "cc-404".
	V2            string       `json:"v2"`
	Instances     []ccInstance `json:"instances"`
	IncludedExtra bool         `json:"included_extra"`
	V3Response    *ccResponse  `json:"v3_response"`
	// Added to every response.
	SetCookie string     `json:"set_cookie"`
	UAA       *uaaConfig `json:"uaa"`

	// Unfiltered lists every instance in every response, whatever the name,
	// space or page asked for: a filter not honoured, a proxy's page.
	Unfiltered bool `json:"unfiltered"`
	// V3Responses replaces the v3 list's response for the names it holds.
	V3Responses map[string]ccResponse `json:"v3_responses"`
	// SpaceFilterIgnored lists the instances of the names asked for in
	// every space, the space_guids filter not honoured, the paging kept.
	SpaceFilterIgnored bool `json:"space_filter_ignored"`
	// SharedSpacesResponse replaces every response for an instance's shared
	// spaces.
	SharedSpacesResponse *ccResponse `json:"shared_spaces_response"`
}

const (
	v2On        = "on"
	v2RouterOff = "router-404"
	v2CCOff     = "cc-404"
)

// runCloudController serves the stand-in over HTTPS on 127.0.0.1:0 with a
// throw-away CA (or plain HTTP with -plain), recording every request as a
// JSON line. It prints the port and serves until standard input closes.
func runCloudController(args []string) error {
	flags := flag.NewFlagSet("cloud-controller", flag.ExitOnError)
	configPath := flags.String("config", "", "JSON file with the instances and settings")
	recordPath := flags.String("record", "", "file to append one JSON line per request to")
	caPath := flags.String("ca", "", "file to write the CA certificate to")
	plain := flags.Bool("plain", false, "serve plain HTTP")
	flags.Parse(args)

	config := ccConfig{V2: v2RouterOff}
	if err := readJSON(*configPath, &config); err != nil {
		return err
	}
	switch config.V2 {
	case v2On, v2RouterOff, v2CCOff:
	default:
		return fmt.Errorf("v2 must be %q, %q or %q, not %q", v2On, v2RouterOff, v2CCOff, config.V2)
	}
	rec, err := openRecorder(*recordPath)
	if err != nil {
		return err
	}
	port, err := startCloudController(config, rec, *caPath, *plain, "127.0.0.1")
	if err != nil {
		return err
	}
	return serveUntilInputCloses(port)
}

// startCloudController serves the stand-in on the loopback address
// (127.0.0.1 or ::1) in the background, over HTTPS with its CA written to
// caPath if it is not empty, or over plain HTTP; it returns the port.
func startCloudController(config ccConfig, rec *recorder, caPath string, plain bool, address string) (int, error) {
	listener, err := net.Listen("tcp", net.JoinHostPort(address, "0"))
	if err != nil {
		return 0, err
	}
	if !plain {
		pair, err := newCertificatesWritingCA(certGood, caPath)
		if err != nil {
			listener.Close()
			return 0, err
		}
		listener = tls.NewListener(listener, &tls.Config{Certificates: []tls.Certificate{pair}})
	}
	server := &http.Server{
		Handler:  &cloudController{config: config, rec: rec},
		ErrorLog: log.New(io.Discard, "", 0),
	}
	go server.Serve(listener)
	return listener.Addr().(*net.TCPAddr).Port, nil
}

type cloudController struct {
	config ccConfig
	rec    *recorder
}

func (cc *cloudController) ServeHTTP(w http.ResponseWriter, r *http.Request) {
	body, _ := io.ReadAll(r.Body)
	cc.rec.record(map[string]interface{}{
		"method": r.Method, "url": r.RequestURI, "host": r.Host, "headers": r.Header, "body": string(body),
	})
	if cc.config.SetCookie != "" {
		w.Header().Add("Set-Cookie", cc.config.SetCookie)
	}
	switch path := r.URL.Path; {
	case path == "/oauth/token":
		cc.serveToken(w, r, body)
	case path == "/v2" || strings.HasPrefix(path, "/v2/"):
		cc.serveV2(w, r)
	case path == "/v3/service_instances":
		cc.serveServiceInstances(w, r)
	case strings.HasPrefix(path, "/v3/service_instances/") && strings.HasSuffix(path, sharedSpacesSuffix):
		cc.serveSharedSpaces(w, r, strings.TrimSuffix(strings.TrimPrefix(path, "/v3/service_instances/"), sharedSpacesSuffix))
	default:
		writeV3Error(w, http.StatusNotFound, 10000, "CF-NotFound", "Unknown request")
	}
}

func (cc *cloudController) authorised(r *http.Request) bool {
	given := r.Header.Get("Authorization")
	for _, token := range cc.config.Tokens {
		if given != "" && given == token {
			return true
		}
	}
	return false
}

// writeJSON responds with value as JSON, its & < > as they are, as the API
// writes them.
func writeJSON(w http.ResponseWriter, status int, value interface{}) {
	var buffer bytes.Buffer
	encoder := json.NewEncoder(&buffer)
	encoder.SetEscapeHTML(false)
	encoder.Encode(value)
	body := bytes.TrimSuffix(buffer.Bytes(), []byte("\n"))
	w.Header().Set("Content-Type", "application/json; charset=utf-8")
	w.Header().Set("Content-Length", strconv.Itoa(len(body)))
	w.WriteHeader(status)
	w.Write(body)
}

// writeV2Error responds in the v2 API's error shape.
func writeV2Error(w http.ResponseWriter, status, code int, description, errorCode string) {
	writeJSON(w, status, map[string]interface{}{"code": code, "description": description, "error_code": errorCode})
}

// writeV3Error responds in the v3 API's error shape.
func writeV3Error(w http.ResponseWriter, status, code int, title, detail string) {
	writeJSON(w, status, map[string]interface{}{
		"errors": []interface{}{map[string]interface{}{"code": code, "title": title, "detail": detail}},
	})
}

// writeRouterNotFound responds as the gorouter does for a route it does not
// know: plain text, which the CLI's v2 client cannot read as an API error.
func writeRouterNotFound(w http.ResponseWriter, r *http.Request) {
	host, _, err := net.SplitHostPort(r.Host)
	if err != nil {
		host = r.Host
	}
	w.Header().Set("Content-Type", "text/plain; charset=utf-8")
	w.Header().Set("X-Cf-Routererror", "unknown_route")
	w.WriteHeader(http.StatusNotFound)
	fmt.Fprintf(w, "404 Not Found: Requested route ('%s') does not exist.\n", host)
}

// The UAA's refresh grant, as the CLI uses it: client "cf" with an empty
// secret, the refresh token in the form.
func (cc *cloudController) serveToken(w http.ResponseWriter, r *http.Request, body []byte) {
	if r.Method != http.MethodPost {
		writeJSON(w, http.StatusMethodNotAllowed, map[string]string{"error": "method_not_allowed"})
		return
	}
	if client, secret, ok := r.BasicAuth(); !ok || client != "cf" || secret != "" {
		writeJSON(w, http.StatusUnauthorized, map[string]string{"error": "unauthorized", "error_description": "Bad credentials"})
		return
	}
	form, err := url.ParseQuery(string(body))
	if err != nil || form.Get("grant_type") != "refresh_token" {
		writeJSON(w, http.StatusBadRequest, map[string]string{"error": "unsupported_grant_type"})
		return
	}
	uaa := cc.config.UAA
	if uaa == nil || form.Get("refresh_token") != uaa.RefreshToken {
		writeJSON(w, http.StatusUnauthorized, map[string]string{"error": "invalid_token"})
		return
	}
	writeJSON(w, http.StatusOK, map[string]interface{}{
		"access_token": uaa.AccessToken, "token_type": "bearer", "refresh_token": uaa.NewRefreshToken, "expires_in": 599,
	})
}

// serveV2 serves the v2 API as the foundation is set up: on, or off
// behind the router or the Cloud Controller itself. An API that is off
// responds before it looks at the token.
func (cc *cloudController) serveV2(w http.ResponseWriter, r *http.Request) {
	switch cc.config.V2 {
	case v2RouterOff:
		writeRouterNotFound(w, r)
		return
	case v2CCOff:
		writeV2Error(w, http.StatusNotFound, 10000, "Unknown request", "CF-NotFound")
		return
	}
	if !cc.authorised(r) {
		writeV2Error(w, http.StatusUnauthorized, 1000, "Invalid Auth Token", "CF-InvalidAuthToken")
		return
	}
	parts := strings.Split(strings.Trim(r.URL.Path, "/"), "/")
	switch {
	case len(parts) == 4 && parts[1] == "spaces" && parts[3] == "service_instances":
		cc.serveV2SpaceInstances(w, r, parts[2])
	case len(parts) == 3 && parts[1] == "services":
		cc.serveV2Offering(w, parts[2])
	default:
		writeV2Error(w, http.StatusNotFound, 10000, "Unknown request", "CF-NotFound")
	}
}

// The instances of a space (its own and those shared into it), filtered
// by q=name:NAME, with the plan inlined as inline-relations-depth=1 asks.
func (cc *cloudController) serveV2SpaceInstances(w http.ResponseWriter, r *http.Request, space string) {
	query, err := url.ParseQuery(r.URL.RawQuery)
	if err != nil {
		writeV2Error(w, http.StatusBadRequest, 10005, "The query parameter is invalid: "+err.Error(), "CF-BadQueryParameter")
		return
	}
	var names []string
	for _, q := range query["q"] {
		if !strings.HasPrefix(q, "name:") {
			writeV2Error(w, http.StatusBadRequest, 10005, "The query parameter is invalid: "+q, "CF-BadQueryParameter")
			return
		}
		names = append(names, strings.TrimPrefix(q, "name:"))
	}
	withUserProvided := query.Get("return_user_provided_service_instances") == "true"
	inline := query.Get("inline-relations-depth") != "" && query.Get("inline-relations-depth") != "0"
	resources := []interface{}{}
	for _, instance := range cc.config.Instances {
		filtered := !inSpaces(instance, []string{space}) || (names != nil && !contains(names, instance.Name))
		if (filtered && !cc.config.Unfiltered) || (instance.userProvided() && !withUserProvided) {
			continue
		}
		resources = append(resources, v2Instance(instance, inline))
	}
	writeJSON(w, http.StatusOK, map[string]interface{}{
		"total_results": len(resources), "total_pages": 1, "prev_url": nil, "next_url": nil, "resources": resources,
	})
}

func v2Instance(instance ccInstance, inline bool) map[string]interface{} {
	self := "/v2/service_instances/" + instance.Guid
	if instance.userProvided() {
		self = "/v2/user_provided_service_instances/" + instance.Guid
	}
	entity := map[string]interface{}{
		"name": instance.Name, "credentials": map[string]interface{}{}, "space_guid": instance.SpaceGuid,
		"tags": []string{}, "space_url": "/v2/spaces/" + instance.SpaceGuid,
		"service_bindings_url": self + "/service_bindings", "routes_url": self + "/routes",
		"service_keys_url": self + "/service_keys",
	}
	if instance.userProvided() {
		entity["type"] = "user_provided_service_instance"
		entity["syslog_drain_url"], entity["route_service_url"] = "", ""
	} else {
		entity["type"] = "managed_service_instance"
		entity["service_plan_guid"], entity["service_guid"] = instance.Plan.Guid, instance.Offering.Guid
		entity["service_plan_url"] = "/v2/service_plans/" + instance.Plan.Guid
		entity["gateway_data"], entity["maintenance_info"] = nil, map[string]interface{}{}
		entity["last_operation"] = lastOperation()
		if instance.DashboardURL != nil {
			entity["dashboard_url"] = instance.DashboardURL
		}
		if inline {
			entity["service_plan"] = map[string]interface{}{
				"metadata": v2Metadata(instance.Plan.Guid, "/v2/service_plans/"+instance.Plan.Guid),
				"entity": map[string]interface{}{
					"name": instance.Plan.Name, "service_guid": instance.Offering.Guid, "free": true,
					"active": true, "public": true, "description": "The " + instance.Plan.Name + " plan",
				},
			}
		}
	}
	return map[string]interface{}{"metadata": v2Metadata(instance.Guid, self), "entity": entity}
}

func v2Metadata(guid, url string) map[string]interface{} {
	return map[string]interface{}{
		"guid": guid, "url": url, "created_at": "2020-01-01T00:00:00Z", "updated_at": "2020-01-01T00:00:00Z",
	}
}

func lastOperation() map[string]interface{} {
	return map[string]interface{}{
		"type": "create", "state": "succeeded", "description": "",
		"created_at": "2020-01-01T00:00:00Z", "updated_at": "2020-01-01T00:00:00Z",
	}
}

// An offering, found by its GUID among the configured instances' offerings.
func (cc *cloudController) serveV2Offering(w http.ResponseWriter, guid string) {
	for _, instance := range cc.config.Instances {
		if offering := instance.Offering; !instance.userProvided() && offering.Guid == guid {
			writeJSON(w, http.StatusOK, map[string]interface{}{
				"metadata": v2Metadata(guid, "/v2/services/"+guid),
				"entity": map[string]interface{}{
					"label": offering.Name, "description": "The " + offering.Name + " service", "active": true,
					"bindable": true, "documentation_url": nil, "tags": []string{}, "service_broker_guid": "broker-guid",
				},
			})
			return
		}
	}
	writeV2Error(w, http.StatusNotFound, 120003, "The service could not be found: "+guid, "CF-ServiceNotFound")
}

// instanceQuery is what a v3 list request asks for. A nil filter matches
// every instance.
type instanceQuery struct {
	names, spaceGuids []string
	page, perPage     int
	// Resource ("service_plan", "service_plan.service_offering") -> keys.
	fields map[string][]string
	// The filters as given, for the links of the pagination block.
	filters url.Values
}

// The keys fields[RESOURCE] allows for a service instance list, per
// resource. The API knows other resources (space, space.organization...)
// that the stand-in does not serve.
var ccFieldKeys = map[string][]string{
	"service_plan": {"guid", "name", "relationships.service_offering"},
	"service_plan.service_offering": {
		"guid", "name", "description", "documentation_url", "tags", "relationships.service_broker",
	},
}

// serveServiceInstances responds to GET /v3/service_instances: one page of the
// matching instances, and the plans and offerings the fields ask for.
func (cc *cloudController) serveServiceInstances(w http.ResponseWriter, r *http.Request) {
	if response := cc.config.V3Response; response != nil {
		writeScripted(w, *response)
		return
	}
	if response, found := cc.config.V3Responses[r.URL.Query().Get("names")]; found {
		writeScripted(w, response)
		return
	}
	if !cc.authorised(r) {
		writeV3Error(w, http.StatusUnauthorized, 1000, "CF-InvalidAuthToken", "Invalid Auth Token")
		return
	}
	query, err := parseInstanceQuery(r.URL.RawQuery)
	if err != nil {
		writeV3Error(w, http.StatusBadRequest, 10005, "CF-BadQueryParameter", "The query parameter is invalid: "+err.Error())
		return
	}
	var matches []ccInstance
	for _, instance := range cc.config.Instances {
		named := query.names == nil || contains(query.names, instance.Name)
		inSpace := query.spaceGuids == nil || cc.config.SpaceFilterIgnored || inSpaces(instance, query.spaceGuids)
		if (named && inSpace) || cc.config.Unfiltered {
			matches = append(matches, instance)
		}
	}
	page := pageOf(matches, query.page, query.perPage)
	if cc.config.Unfiltered {
		page = matches
	}
	resources := []interface{}{}
	for _, instance := range page {
		resources = append(resources, v3Instance(instance, r.Host))
	}
	response := map[string]interface{}{
		"pagination": pagination(r.Host, query, len(matches)),
		"resources":  resources,
	}
	if len(query.fields) > 0 {
		response["included"] = cc.included(page, query.fields)
	}
	writeJSON(w, http.StatusOK, response)
}

const sharedSpacesSuffix = "/relationships/shared_spaces"

// serveSharedSpaces responds to GET /v3/service_instances/GUID/relationships/
// shared_spaces: the spaces the instance is shared into.
func (cc *cloudController) serveSharedSpaces(w http.ResponseWriter, r *http.Request, guid string) {
	if response := cc.config.SharedSpacesResponse; response != nil {
		writeScripted(w, *response)
		return
	}
	if !cc.authorised(r) {
		writeV3Error(w, http.StatusUnauthorized, 1000, "CF-InvalidAuthToken", "Invalid Auth Token")
		return
	}
	for _, instance := range cc.config.Instances {
		if instance.Guid != guid {
			continue
		}
		spaces := []interface{}{}
		for _, space := range instance.SharedWith {
			spaces = append(spaces, map[string]string{"guid": space})
		}
		writeJSON(w, http.StatusOK, map[string]interface{}{
			"data":  spaces,
			"links": map[string]interface{}{"self": href("https://" + r.Host + r.URL.Path)},
		})
		return
	}
	writeV3Error(w, http.StatusNotFound, 10010, "CF-ResourceNotFound", "Service instance not found")
}

func writeScripted(w http.ResponseWriter, response ccResponse) {
	writeEarlyHints(w, response.EarlyHints)
	status := withScriptedHeaders(w, response.Headers, response.Status)
	if response.Generate > 0 {
		writePadded(w, status, `{"pagination":{"total_results":0},"resources":[],"pad":"`, response.Generate, false)
		return
	}
	w.WriteHeader(status)
	io.WriteString(w, response.Body)
}

// parseInstanceQuery reads the filters, the paging and the fields of a v3
// list request, refusing what the API refuses: an unknown parameter, a
// page out of range, a fields resource or key not allowed. Parameters are
// read in name order, so that the first fault named is always the same.
func parseInstanceQuery(raw string) (instanceQuery, error) {
	values, err := url.ParseQuery(raw)
	if err != nil {
		return instanceQuery{}, err
	}
	query := instanceQuery{page: 1, perPage: 50, fields: map[string][]string{}, filters: url.Values{}}
	names := make([]string, 0, len(values))
	for name := range values {
		names = append(names, name)
	}
	sort.Strings(names)
	for _, name := range names {
		// As in the API, the last of a repeated parameter counts.
		value := values[name][len(values[name])-1]
		switch name {
		case "names":
			query.names = strings.Split(value, ",")
		case "space_guids":
			query.spaceGuids = strings.Split(value, ",")
		case "page":
			if query.page, err = strconv.Atoi(value); err != nil || query.page < 1 {
				return query, errors.New("Page must be greater than 0")
			}
			continue
		case "per_page":
			if query.perPage, err = strconv.Atoi(value); err != nil || query.perPage < 1 || query.perPage > 5000 {
				return query, errors.New("Per page must be between 1 and 5000")
			}
			continue
		default:
			resource, ok := fieldsResource(name)
			if !ok {
				return query, fmt.Errorf("Unknown query parameter(s): '%s'", name)
			}
			keys, err := fieldKeys(resource, value)
			if err != nil {
				return query, err
			}
			query.fields[resource] = keys
		}
		query.filters.Set(name, value)
	}
	return query, nil
}

// fieldsResource reads RESOURCE out of a parameter named fields[RESOURCE].
func fieldsResource(name string) (string, bool) {
	if !strings.HasPrefix(name, "fields[") || !strings.HasSuffix(name, "]") {
		return "", false
	}
	return strings.TrimSuffix(strings.TrimPrefix(name, "fields["), "]"), true
}

// fieldKeys checks a fields value against the keys its resource allows.
func fieldKeys(resource, value string) ([]string, error) {
	allowed, known := ccFieldKeys[resource]
	if !known {
		return nil, fmt.Errorf("Fields [%s] valid resources are: 'service_plan', 'service_plan.service_offering'", resource)
	}
	keys := strings.Split(value, ",")
	for _, key := range keys {
		if !contains(allowed, key) {
			return nil, fmt.Errorf("Fields valid keys for '%s' are: '%s'", resource, strings.Join(allowed, "', '"))
		}
	}
	return keys, nil
}

func contains(list []string, item string) bool {
	for _, candidate := range list {
		if candidate == item {
			return true
		}
	}
	return false
}

// inSpaces says whether an instance is in one of the spaces, or shared
// into one.
func inSpaces(instance ccInstance, spaces []string) bool {
	if contains(spaces, instance.SpaceGuid) {
		return true
	}
	for _, shared := range instance.SharedWith {
		if contains(spaces, shared) {
			return true
		}
	}
	return false
}

func pageOf(matches []ccInstance, page, perPage int) []ccInstance {
	start := (page - 1) * perPage
	if start >= len(matches) {
		return nil
	}
	end := start + perPage
	if end > len(matches) {
		end = len(matches)
	}
	return matches[start:end]
}

// pagination is the block the API puts before the resources, with links
// that keep the request's filters.
func pagination(host string, query instanceQuery, total int) map[string]interface{} {
	pages := (total + query.perPage - 1) / query.perPage
	if pages == 0 {
		pages = 1
	}
	link := func(page int) interface{} {
		values := url.Values{}
		for name, value := range query.filters {
			values[name] = value
		}
		values.Set("page", strconv.Itoa(page))
		values.Set("per_page", strconv.Itoa(query.perPage))
		return map[string]string{"href": "https://" + host + "/v3/service_instances?" + values.Encode()}
	}
	var next, previous interface{}
	if query.page < pages {
		next = link(query.page + 1)
	}
	if query.page > 1 {
		previous = link(query.page - 1)
	}
	return map[string]interface{}{
		"total_results": total, "total_pages": pages, "first": link(1), "last": link(pages),
		"next": next, "previous": previous,
	}
}

// v3Instance is an instance as the v3 API shows it, with the members the
// API adds beside those a lookup reads.
func v3Instance(instance ccInstance, host string) map[string]interface{} {
	base := "https://" + host + "/v3/"
	self := base + "service_instances/" + instance.Guid
	resource := map[string]interface{}{
		"guid": instance.Guid, "name": instance.Name, "type": instance.Type, "tags": []string{},
		"created_at": "2020-01-01T00:00:00Z", "updated_at": "2020-01-01T00:00:00Z",
		"last_operation": lastOperation(),
		"metadata":       map[string]interface{}{"labels": map[string]string{}, "annotations": map[string]string{}},
	}
	relationships := map[string]interface{}{"space": relationship(instance.SpaceGuid)}
	links := map[string]interface{}{
		"self": href(self), "space": href(base + "spaces/" + instance.SpaceGuid),
		"service_credential_bindings": href(base + "service_credential_bindings?service_instance_guids=" + instance.Guid),
		"service_route_bindings":      href(base + "service_route_bindings?service_instance_guids=" + instance.Guid),
	}
	if instance.userProvided() {
		resource["syslog_drain_url"], resource["route_service_url"] = "", ""
		links["credentials"] = href(self + "/credentials")
	} else {
		resource["maintenance_info"], resource["upgrade_available"] = map[string]interface{}{}, false
		if instance.DashboardURL != nil {
			resource["dashboard_url"] = instance.DashboardURL
		}
		relationships["service_plan"] = relationship(instance.Plan.Guid)
		links["service_plan"] = href(base + "service_plans/" + instance.Plan.Guid)
		links["parameters"] = href(self + "/parameters")
		links["shared_spaces"] = href(self + "/relationships/shared_spaces")
	}
	resource["relationships"], resource["links"] = relationships, links
	return resource
}

func relationship(guid string) map[string]interface{} {
	return map[string]interface{}{"data": map[string]string{"guid": guid}}
}

func href(url string) map[string]string { return map[string]string{"href": url} }

// included holds the plans and offerings of the managed instances on the
// page, each once, with only the keys asked for. They come in reverse
// order, after an unrelated pair if so configured, so that a reader that
// links by position rather than by GUID goes wrong.
func (cc *cloudController) included(page []ccInstance, fields map[string][]string) map[string]interface{} {
	type planOf struct{ plan, offering ccReference }
	var plans []planOf
	var offerings []ccReference
	if cc.config.IncludedExtra {
		extra := planOf{ccReference{"unrelated-plan-guid", "unrelated-plan"}, ccReference{"unrelated-offering-guid", "unrelated-offering"}}
		plans, offerings = append(plans, extra), append(offerings, extra.offering)
	}
	seenPlans, seenOfferings := map[string]bool{}, map[string]bool{}
	for i := len(page) - 1; i >= 0; i-- {
		instance := page[i]
		if instance.userProvided() {
			continue
		}
		if !seenPlans[instance.Plan.Guid] {
			seenPlans[instance.Plan.Guid] = true
			plans = append(plans, planOf{instance.Plan, instance.Offering})
		}
		if !seenOfferings[instance.Offering.Guid] {
			seenOfferings[instance.Offering.Guid] = true
			offerings = append(offerings, instance.Offering)
		}
	}
	included := map[string]interface{}{}
	if keys, asked := fields["service_plan"]; asked {
		views := []interface{}{}
		for _, p := range plans {
			views = append(views, planView(p.plan, p.offering, keys))
		}
		included["service_plans"] = views
	}
	if keys, asked := fields["service_plan.service_offering"]; asked {
		views := []interface{}{}
		for _, offering := range offerings {
			views = append(views, offeringView(offering, keys))
		}
		included["service_offerings"] = views
	}
	return included
}

func planView(plan, offering ccReference, keys []string) map[string]interface{} {
	view := map[string]interface{}{}
	for _, key := range keys {
		switch key {
		case "guid":
			view["guid"] = plan.Guid
		case "name":
			view["name"] = plan.Name
		case "relationships.service_offering":
			view["relationships"] = map[string]interface{}{"service_offering": relationship(offering.Guid)}
		}
	}
	return view
}

func offeringView(offering ccReference, keys []string) map[string]interface{} {
	view := map[string]interface{}{}
	for _, key := range keys {
		switch key {
		case "guid":
			view["guid"] = offering.Guid
		case "name":
			view["name"] = offering.Name
		case "description":
			view["description"] = "The " + offering.Name + " service"
		case "documentation_url":
			view["documentation_url"] = nil
		case "tags":
			view["tags"] = []string{}
		case "relationships.service_broker":
			view["relationships"] = map[string]interface{}{"service_broker": relationship("broker-guid")}
		}
	}
	return view
}
