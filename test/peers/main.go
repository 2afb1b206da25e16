// Command peers plays the programs the plugin talks to, for the tests and
// the demo: the cf CLI's plugin service ("cli"), a service instance's
// HTTPS dashboard ("dashboard"), the Cloud Controller with its UAA
// ("cloud-controller"), all three at once as one scenario describes them
// ("scenario", by default the demo's), a writer of reference gob streams
// ("golden"), a writer of a stream defining many types ("many-types"), a
// reader of one ("read-chain"), Go's verdicts on JSON documents
// ("json-verdicts") and what Go reads of them into the plugin's records
// ("json-records"). Standard library only.
package main

import (
	"fmt"
	"os"
)

func main() {
	if len(os.Args) < 2 {
		usage()
	}
	var err error
	switch os.Args[1] {
	case "cli":
		err = runCLI(os.Args[2:])
	case "golden":
		err = writeGolden(os.Args[2:])
	case "read-chain":
		err = readChain()
	case "many-types":
		err = writeManyTypes(os.Args[2:])
	case "json-verdicts":
		err = writeJSONVerdicts()
	case "json-records":
		err = writeJSONRecords(os.Args[2:])
	case "dashboard":
		err = runDashboard(os.Args[2:])
	case "cloud-controller":
		err = runCloudController(os.Args[2:])
	case "scenario":
		err = runScenario(os.Args[2:])
	default:
		usage()
	}
	if err != nil {
		fmt.Fprintln(os.Stderr, "peers:", err)
		os.Exit(2)
	}
}

func usage() {
	fmt.Fprintln(os.Stderr, "usage: peers cli|dashboard|cloud-controller|scenario|golden|many-types|read-chain|json-verdicts|json-records [flags]")
	os.Exit(2)
}
