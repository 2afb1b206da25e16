// Command repoindex checks a repo-index.yml as the public cf plugin
// repository validates its own index, with the same YAML library:
//
//	repoindex FILE [DIR]
//
// The file must be one list "plugins:" whose entries have exactly the
// repository's keys, and must equal its own re-serialisation with the
// plugins sorted by name; every url is https and names the version, the
// version is semver, the platforms are the repository's. With DIR, each
// binary is read from DIR (the url's last segment) and its SHA-1 must equal
// the checksum. Every fault found is printed; the exit status is 1 if any.
package main

import (
	"bytes"
	"crypto/sha1"
	"encoding/hex"
	"fmt"
	"os"
	"path"
	"path/filepath"
	"regexp"
	"sort"
	"strings"
	"time"

	"gopkg.in/yaml.v2"
)

// The entry's fields, in the order the marshaller writes them.
type Author struct {
	Contact  string `yaml:"contact"`
	Homepage string `yaml:"homepage"`
	Name     string `yaml:"name"`
}

type Binary struct {
	Checksum string `yaml:"checksum"`
	Platform string `yaml:"platform"`
	URL      string `yaml:"url"`
}

type Plugin struct {
	Authors     []Author  `yaml:"authors"`
	Binaries    []Binary  `yaml:"binaries"`
	Company     *string   `yaml:"company"`
	Created     time.Time `yaml:"created"`
	Description string    `yaml:"description"`
	Homepage    string    `yaml:"homepage"`
	Name        string    `yaml:"name"`
	Updated     time.Time `yaml:"updated"`
	Version     string    `yaml:"version"`
}

type Index struct {
	Plugins []Plugin `yaml:"plugins"`
}

// The platforms are the repository's own list, not release/platforms.txt:
// the check holds the index entry, and so the table it is written from, to
// what the repository accepts.
var (
	semver    = regexp.MustCompile(`^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$`)
	platforms = map[string]bool{"osx": true, "linux32": true, "linux64": true, "win32": true, "win64": true}
)

func check(text []byte, dir string) []string {
	var faults []string
	fault := func(format string, args ...any) { faults = append(faults, fmt.Sprintf(format, args...)) }

	var index Index
	if err := yaml.UnmarshalStrict(text, &index); err != nil {
		return []string{"not the repository's form: " + err.Error()}
	}
	// Every key must be present, not just known: read the entries again as
	// plain maps.
	var raw struct {
		Plugins []map[string]any `yaml:"plugins"`
	}
	if err := yaml.Unmarshal(text, &raw); err != nil {
		return []string{err.Error()}
	}
	keys := []string{"authors", "binaries", "company", "created", "description", "homepage", "name", "updated", "version"}
	for i, entry := range raw.Plugins {
		for _, key := range keys {
			if _, ok := entry[key]; !ok {
				fault("plugin %d: no %s", i, key)
			}
		}
	}

	sorted := index
	sort.SliceStable(sorted.Plugins, func(i, j int) bool {
		return strings.ToLower(sorted.Plugins[i].Name) < strings.ToLower(sorted.Plugins[j].Name)
	})
	again, err := yaml.Marshal(sorted)
	if err != nil {
		return append(faults, err.Error())
	}
	if !bytes.Equal(again, text) {
		fault("the yaml file is not sorted: it differs from its re-serialisation:\n%s", again)
	}

	for _, p := range index.Plugins {
		if p.Name == "" || p.Description == "" || p.Homepage == "" || p.Created.IsZero() || p.Updated.IsZero() {
			fault("%s: name, description, homepage, created and updated must be set", p.Name)
		}
		if len(p.Authors) == 0 {
			fault("%s: no authors", p.Name)
		}
		for _, a := range p.Authors {
			if a.Name == "" {
				fault("%s: an author without a name", p.Name)
			}
		}
		if !semver.MatchString(p.Version) {
			fault("%s: version %q is not semver", p.Name, p.Version)
		}
		if len(p.Binaries) == 0 {
			fault("%s: no binaries", p.Name)
		}
		for _, b := range p.Binaries {
			if !platforms[b.Platform] {
				fault("%s: platform %q is not one of osx, linux32, linux64, win32, win64", p.Name, b.Platform)
			}
			if !strings.HasPrefix(b.URL, "https://") {
				fault("%s: url %s is not https", p.Name, b.URL)
			}
			if !strings.Contains(b.URL, p.Version) {
				fault("%s: url %s does not name version %s", p.Name, b.URL, p.Version)
			}
			if dir == "" {
				continue
			}
			data, err := os.ReadFile(filepath.Join(dir, path.Base(b.URL)))
			if err != nil {
				fault("%s: %s: %v", p.Name, b.Platform, err)
				continue
			}
			sum := sha1.Sum(data)
			if got := hex.EncodeToString(sum[:]); got != b.Checksum {
				fault("%s: %s: checksum %s, but the file's SHA-1 is %s", p.Name, b.Platform, b.Checksum, got)
			}
		}
	}
	return faults
}

func main() {
	if len(os.Args) < 2 || len(os.Args) > 3 {
		fmt.Fprintln(os.Stderr, "usage: repoindex FILE [DIR]")
		os.Exit(2)
	}
	text, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	dir := ""
	if len(os.Args) == 3 {
		dir = os.Args[2]
	}
	faults := check(text, dir)
	for _, f := range faults {
		fmt.Fprintf(os.Stderr, "repoindex: %s: %s\n", os.Args[1], f)
	}
	if len(faults) > 0 {
		os.Exit(1)
	}
	fmt.Printf("repoindex: %s: ok\n", os.Args[1])
}
