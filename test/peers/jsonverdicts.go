package main

import (
	"bufio"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"os"
)

// writeJSONVerdicts reads documents from standard input, one per line in
// hex (so that any bytes may travel), and writes for each the error Go's
// encoding/json gives when it reads it, or "ok": what the plugin's own
// reader is held against.
func writeJSONVerdicts() error {
	lines := bufio.NewScanner(os.Stdin)
	lines.Buffer(nil, 64<<20)
	for lines.Scan() {
		document, err := hex.DecodeString(lines.Text())
		if err != nil {
			return err
		}
		var value interface{}
		if err := json.Unmarshal(document, &value); err != nil {
			fmt.Println(err)
		} else {
			fmt.Println("ok")
		}
	}
	return lines.Err()
}
