package main

import (
	_ "embed"
	"encoding/json"
	"flag"
	"fmt"
	"net"
	"os"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
)

// The demo's foundation, which the demo, the smoke tests of the shipped
// files and the benchmark all run against.
//
//go:embed demo-scenario.json
var demoScenario []byte

// scenario is a whole foundation for the plugin: a dashboard, optionally a
// Cloud Controller, and CLI stand-ins pointing at them. Every string may name
// ${VALUE} for one of its values, ${dashboard} and ${api} for the origins
// of the dashboard and the Cloud Controller.
type scenario struct {
	Values          map[string]string          `json:"values"`
	Dashboard       json.RawMessage            `json:"dashboard"`
	CloudController json.RawMessage            `json:"cloud_controller"`
	CLIs            map[string]json.RawMessage `json:"clis"`
}

var placeholder = regexp.MustCompile(`\$\{([a-z_]+)\}`)

// expand puts the values in for their placeholders; one left unknown is an
// error, so that a scenario never serves a "${...}" by mistake.
func expand(raw json.RawMessage, values map[string]string) ([]byte, error) {
	var unknown string
	out := placeholder.ReplaceAllStringFunc(string(raw), func(name string) string {
		value, ok := values[name[2:len(name)-1]]
		if !ok && unknown == "" {
			unknown = name
		}
		return value
	})
	if unknown != "" {
		return nil, fmt.Errorf("the scenario names %s, which it does not define here", unknown)
	}
	return []byte(out), nil
}

func decodeExpanded(raw json.RawMessage, values map[string]string, into interface{}) error {
	text, err := expand(raw, values)
	if err != nil {
		return err
	}
	return json.Unmarshal(text, into)
}

// runScenario starts a scenario's stand-ins in this one process and prints
// one line of NAME=VALUE words: the port of each stand-in (dashboard,
// cloud_controller, and one per CLI by its name) and the scenario's values.
// In DIR it leaves each CLI's answers as NAME.json (for `peers cli -config`),
// the dashboard's routes and responses as dashboard.json (what it serves),
// the CAs as ca.pem (the dashboard's) and api-ca.pem, and the records:
// dashboard.jsonl, cloud-controller.jsonl and cli.jsonl (every CLI's).
// It serves until standard input closes.
func runScenario(args []string) error {
	var file, dir, host, flavour string
	var plainAPI bool
	flags := flag.NewFlagSet("scenario", flag.ExitOnError)
	flags.StringVar(&file, "file", "", "the scenario, a JSON file (default: the demo's)")
	flags.StringVar(&dir, "dir", "", "directory for the answers, CAs and records")
	flags.StringVar(&host, "host", "localhost",
		"the host the origins name: a name for 127.0.0.1, or 127.0.0.1 or [::1] to serve on that address")
	flags.StringVar(&flavour, "cert", certGood, "the dashboard's certificate (see dashboard -cert)")
	flags.BoolVar(&plainAPI, "plain-api", false, "serve the Cloud Controller over plain HTTP")
	given := map[string]string{}
	flags.Func("value", "NAME=VALUE: a value that the scenario's ${NAME} stands for, set or replaced (repeatable)",
		func(word string) error {
			name, value, found := strings.Cut(word, "=")
			if !found || name == "" {
				return fmt.Errorf("%q is not NAME=VALUE", word)
			}
			given[name] = value
			return nil
		})
	flags.Parse(args)
	if dir == "" {
		return fmt.Errorf("scenario: -dir is required")
	}
	listen := "127.0.0.1"
	if ip := net.ParseIP(strings.Trim(host, "[]")); ip != nil {
		if !ip.IsLoopback() {
			return fmt.Errorf("scenario: -host %s is not a loopback address", host)
		}
		listen = ip.String()
	}

	text := demoScenario
	if file != "" {
		var err error
		if text, err = os.ReadFile(file); err != nil {
			return err
		}
	}
	var s scenario
	if err := json.Unmarshal(text, &s); err != nil {
		return fmt.Errorf("scenario: %v", err)
	}
	if s.Values == nil {
		s.Values = map[string]string{}
	}
	for name, value := range given {
		s.Values[name] = value
	}
	values := map[string]string{}
	for name, value := range s.Values {
		if strings.ContainsAny(value, " =\n") {
			return fmt.Errorf("scenario: the value %s must be one word", name)
		}
		values[name] = value
	}
	ports := map[string]int{}
	at := func(name string) string { return filepath.Join(dir, name) }
	origin := func(scheme string, port int) string { return fmt.Sprintf("%s://%s:%d", scheme, host, port) }

	var script dashboardScript
	dashboard, err := expand(s.Dashboard, values)
	if err == nil {
		err = json.Unmarshal(dashboard, &script)
	}
	if err != nil {
		return fmt.Errorf("scenario: dashboard: %v", err)
	}
	if err := os.WriteFile(at("dashboard.json"), dashboard, 0o644); err != nil {
		return err
	}
	rec, err := openRecorder(at("dashboard.jsonl"))
	if err != nil {
		return err
	}
	if ports["dashboard"], err = startDashboard(script, rec, at("ca.pem"), flavour, false, listen); err != nil {
		return err
	}
	values["dashboard"] = origin("https", ports["dashboard"])

	if len(s.CloudController) > 0 {
		config := ccConfig{V2: v2RouterOff}
		if err := decodeExpanded(s.CloudController, values, &config); err != nil {
			return fmt.Errorf("scenario: cloud_controller: %v", err)
		}
		if rec, err = openRecorder(at("cloud-controller.jsonl")); err != nil {
			return err
		}
		if ports["cloud_controller"], err = startCloudController(config, rec, at("api-ca.pem"), plainAPI, listen); err != nil {
			return err
		}
		scheme := "https"
		if plainAPI {
			scheme = "http"
		}
		values["api"] = origin(scheme, ports["cloud_controller"])
	}

	if rec, err = openRecorder(at("cli.jsonl")); err != nil {
		return err
	}
	for name, raw := range s.CLIs {
		text, err := expand(raw, values)
		if err != nil {
			return fmt.Errorf("scenario: clis: %s: %v", name, err)
		}
		config := &cliConfig{}
		if err := json.Unmarshal(text, config); err != nil {
			return fmt.Errorf("scenario: clis: %s: %v", name, err)
		}
		if err := os.WriteFile(at(name+".json"), text, 0o644); err != nil {
			return err
		}
		if ports[name], err = startCLI(config, rec); err != nil {
			return err
		}
	}

	words := []string{}
	for name, port := range ports {
		words = append(words, fmt.Sprintf("%s=%d", name, port))
	}
	for name, value := range s.Values {
		words = append(words, name+"="+value)
	}
	sort.Strings(words)
	fmt.Println(strings.Join(words, " "))
	return waitForInputToClose()
}
