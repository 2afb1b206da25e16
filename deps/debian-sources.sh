# shellcheck shell=bash
# Sourced by deps/build.sh: the deb-src entries of its private apt
# configuration, taken from the machine's own apt sources, so that a
# machine that reaches Debian through a mirror or a cache of its own fetches
# the sources the same way. Not part of the recipe's hash: where the sources
# come from does not change the libraries (apt checks the archive's
# signature, and the .dsc files are recorded as they are).

# debian_source_entries KEYRING LIST PARTS: for every deb entry of Debian
# 12's archive (suite bookworm, bookworm-updates or bookworm-security, with
# the main component) in LIST and PARTS/*.list (apt's one-line format) and
# PARTS/*.sources (its deb822 stanzas), a deb-src entry of main at the same
# address and suite, signed by KEYRING, one a line, each once. On standard
# error, which file gave each. Nothing if there is none.
debian_source_entries() {
  local keyring=$1 list=$2 parts=${3%/} files=() file
  [ ! -f "$list" ] || files+=("$list")
  for file in "$parts"/*.list "$parts"/*.sources; do
    [ ! -f "$file" ] || files+=("$file")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v keyring="$keyring" '
    # One deb entry: URI, suite and its components, separated by spaces.
    function take(uri, suite, components) {
      if (uri ~ /^cdrom:/ || suite !~ /^bookworm(-updates|-security)?$/) return
      if ((" " components " ") !~ / main /) return
      sub(/\/+$/, "", uri)
      entry = "deb-src [signed-by=" keyring "] " uri " " suite " main"
      if (entry in seen) return
      seen[entry] = 1
      print entry
      printf "%s: %s %s\n", FILENAME, uri, suite >"/dev/stderr"
    }
    # The deb822 stanza gathered so far.
    function stanza_end(   uris, suites, n, m, i, j) {
      if (tolower(field["enabled"]) != "no" && (" " field["types"] " ") ~ / deb /) {
        n = split(field["uris"], uris, " ")
        m = split(field["suites"], suites, " ")
        for (i = 1; i <= n; i++)
          for (j = 1; j <= m; j++) take(uris[i], suites[j], field["components"])
      }
      delete field
      last = ""
    }
    FNR == 1 { stanza_end() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { stanza_end(); next }
      if ($0 ~ /^[ \t]/) {  # a continued field
        if (last != "") field[last] = field[last] " " $0
        next
      }
      name = tolower($0); sub(/:.*/, "", name)
      value = $0; sub(/^[^:]*:/, "", value)
      gsub(/[ \t]+/, " ", value); sub(/^ /, "", value); sub(/ $/, "", value)
      field[name] = value
      last = name
      next
    }
    {  # one-line: deb [OPTIONS] URI SUITE COMPONENT...
      line = $0; sub(/#.*/, "", line)
      if (line ~ /\[/) { sub(/\[[^]]*\]/, "", line) }
      n = split(line, word, " ")
      if (n < 4 || word[1] != "deb") next
      components = ""
      for (i = 4; i <= n; i++) components = components " " word[i]
      take(word[2], word[3], components)
    }
    END { stanza_end() }
  ' "${files[@]}"
}
