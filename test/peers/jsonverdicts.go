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
	return eachDocument(func(document []byte) error {
		var value interface{}
		if err := json.Unmarshal(document, &value); err != nil {
			fmt.Println(err)
		} else {
			fmt.Println("ok")
		}
		return nil
	})
}

// eachDocument calls read with each document of standard input, one per
// line in hex.
func eachDocument(read func(document []byte) error) error {
	lines := bufio.NewScanner(os.Stdin)
	lines.Buffer(nil, 64<<20)
	for lines.Scan() {
		document, err := hex.DecodeString(lines.Text())
		if err != nil {
			return err
		}
		if err := read(document); err != nil {
			return err
		}
	}
	return lines.Err()
}
