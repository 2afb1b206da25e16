module indexentry

go 1.19

require gopkg.in/yaml.v2 v2.4.0

// Debian's copy (golang-gopkg-yaml.v2-dev): the release builds without network.
replace gopkg.in/yaml.v2 => /usr/share/gocode/src/gopkg.in/yaml.v2
