// Command index-entry writes the public cf plugin repository's index entry
// with that repository's YAML library, so that its check (the file equals
// its own re-serialisation) passes by construction:
//
//	index-entry <ENTRY.json >repo-index.yml
//
// ENTRY.json is one plugin's entry as a JSON object with the index's keys
// ("company" null for none; "created" and "updated" as RFC 3339 times);
// release-tools/write-index-entry.py gathers it. A key the index does not
// have, a missing key or a time in another form is refused, naming it.
package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"os"
	"time"

	"gopkg.in/yaml.v2"
)

// The entry's fields, in the order the repository's marshaller writes them.
type Author struct {
	Contact  string `json:"contact" yaml:"contact"`
	Homepage string `json:"homepage" yaml:"homepage"`
	Name     string `json:"name" yaml:"name"`
}

type Binary struct {
	Checksum string `json:"checksum" yaml:"checksum"`
	Platform string `json:"platform" yaml:"platform"`
	URL      string `json:"url" yaml:"url"`
}

type Plugin struct {
	Authors     []Author  `json:"authors" yaml:"authors"`
	Binaries    []Binary  `json:"binaries" yaml:"binaries"`
	Company     *string   `json:"company" yaml:"company"`
	Created     time.Time `json:"-" yaml:"created"`
	Description string    `json:"description" yaml:"description"`
	Homepage    string    `json:"homepage" yaml:"homepage"`
	Name        string    `json:"name" yaml:"name"`
	Updated     time.Time `json:"-" yaml:"updated"`
	Version     string    `json:"version" yaml:"version"`
}

type Index struct {
	Plugins []Plugin `yaml:"plugins"`
}

var keys = []string{"authors", "binaries", "company", "created", "description", "homepage", "name", "updated", "version"}

// entry reads the JSON object: every key once, nothing else.
func entry(text []byte) (Plugin, error) {
	var plugin Plugin
	var fields map[string]json.RawMessage
	if err := json.Unmarshal(text, &fields); err != nil {
		return plugin, err
	}
	for _, key := range keys {
		if _, ok := fields[key]; !ok {
			return plugin, fmt.Errorf("no %q", key)
		}
	}
	// The times are read as strings first, so that a fault names its key.
	decoder := json.NewDecoder(bytes.NewReader(text))
	decoder.DisallowUnknownFields()
	var times struct {
		Plugin
		Created string `json:"created"`
		Updated string `json:"updated"`
	}
	if err := decoder.Decode(&times); err != nil {
		return plugin, err
	}
	plugin = times.Plugin
	for _, t := range []struct {
		key, text string
		into      *time.Time
	}{{"created", times.Created, &plugin.Created}, {"updated", times.Updated, &plugin.Updated}} {
		parsed, err := time.Parse(time.RFC3339, t.text)
		if err != nil {
			return plugin, fmt.Errorf("%s %q is not a time as RFC 3339 writes it (2006-01-02T15:04:05Z)", t.key, t.text)
		}
		*t.into = parsed
	}
	return plugin, nil
}

func main() {
	if len(os.Args) != 1 {
		fmt.Fprintln(os.Stderr, "usage: index-entry <ENTRY.json >repo-index.yml")
		os.Exit(2)
	}
	text, err := io.ReadAll(os.Stdin)
	if err != nil {
		fmt.Fprintln(os.Stderr, "index-entry:", err)
		os.Exit(1)
	}
	plugin, err := entry(text)
	if err != nil {
		fmt.Fprintln(os.Stderr, "index-entry: the entry:", err)
		os.Exit(1)
	}
	out, err := yaml.Marshal(Index{Plugins: []Plugin{plugin}})
	if err != nil {
		fmt.Fprintln(os.Stderr, "index-entry:", err)
		os.Exit(1)
	}
	if _, err := os.Stdout.Write(out); err != nil {
		fmt.Fprintln(os.Stderr, "index-entry:", err)
		os.Exit(1)
	}
}
