package main

import (
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"io"
	"net"
	"net/rpc"
	"os"
	"os/exec"
	"strings"
	"sync"
	"syscall"
)

// The CLI's records, with its own type and field names.

type VersionType struct {
	Major int
	Minor int
	Build int
}

type Usage struct {
	Usage   string
	Options map[string]string
}

type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

type GetService_ServiceFields struct {
	Name             string
	DocumentationUrl string
}

type GetService_ServicePlan struct {
	Name string
	Guid string
}

type GetService_LastOperation struct {
	Type        string
	State       string
	Description string
	CreatedAt   string
	UpdatedAt   string
}

type GetService_Model struct {
	Guid            string
	Name            string
	DashboardUrl    string
	IsUserProvided  bool
	ServiceOffering GetService_ServiceFields
	ServicePlan     GetService_ServicePlan
	LastOperation   GetService_LastOperation
}

type SpaceFields struct {
	Guid string
	Name string
}

// Space embeds SpaceFields, as the CLI declares it: gob sends it as a
// struct with the one field SpaceFields.
type Space struct {
	SpaceFields
}

// cliConfig is what the stand-in answers, read from a JSON file.
type cliConfig struct {
	Services       map[string]GetService_Model `json:"services"`
	Token          string                      `json:"token"`
	TokenError     string                      `json:"token_error"`
	SSLDisabled    bool                        `json:"ssl_disabled"`
	SSLError       string                      `json:"ssl_error"`
	RefuseMetadata bool                        `json:"refuse_metadata"`

	// ServiceError fails every GetService with this message, whatever the
	// name, as the CLI does where the foundation's v2 API is off.
	ServiceError string      `json:"service_error"`
	APIEndpoint  string      `json:"api_endpoint"`
	Space        SpaceFields `json:"space"`
	// Hostile answers every call with broken gob of this kind instead (see
	// hostile.go).
	Hostile string `json:"hostile"`
}

// recorder appends one JSON line per event to a file.
type recorder struct {
	mu  sync.Mutex
	out io.Writer
}

// openRecorder records to the file at path, or nowhere if path is empty.
// The file stays open until the process ends.
func openRecorder(path string) (*recorder, error) {
	if path == "" {
		return &recorder{}, nil
	}
	file, err := os.OpenFile(path, os.O_CREATE|os.O_WRONLY|os.O_APPEND, 0o600)
	if err != nil {
		return nil, err
	}
	return &recorder{out: file}, nil
}

// readJSON fills value from the JSON file at path, if path is not empty.
func readJSON(path string, value interface{}) error {
	if path == "" {
		return nil
	}
	data, err := os.ReadFile(path)
	if err != nil {
		return err
	}
	if err := json.Unmarshal(data, value); err != nil {
		return fmt.Errorf("%s: %v", path, err)
	}
	return nil
}

func (r *recorder) record(event map[string]interface{}) {
	if r.out == nil {
		return
	}
	r.mu.Lock()
	defer r.mu.Unlock()
	line, _ := json.Marshal(event)
	r.out.Write(append(line, '\n'))
}

// CliRpcCmd serves one connection; conn numbers the connections.
type CliRpcCmd struct {
	config *cliConfig
	rec    *recorder
	conn   int
}

func (c *CliRpcCmd) SetPluginMetadata(metadata PluginMetadata, stored *bool) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "SetPluginMetadata", "metadata": metadata,
		"options_nil": metadataOptionsNil(metadata)})
	*stored = !c.config.RefuseMetadata
	return nil
}

func metadataOptionsNil(metadata PluginMetadata) []bool {
	nils := []bool{}
	for _, command := range metadata.Commands {
		nils = append(nils, command.UsageDetails.Options == nil)
	}
	return nils
}

func (c *CliRpcCmd) GetService(name string, reply *GetService_Model) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "GetService", "arg": name})
	if c.config.ServiceError != "" {
		return errors.New(c.config.ServiceError)
	}
	service, found := c.config.Services[name]
	if !found {
		return fmt.Errorf("Service instance %s not found", name)
	}
	*reply = service
	return nil
}

func (c *CliRpcCmd) AccessToken(arg string, reply *string) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "AccessToken", "arg": arg})
	if c.config.TokenError != "" {
		return errors.New(c.config.TokenError)
	}
	*reply = c.config.Token
	return nil
}

func (c *CliRpcCmd) IsSSLDisabled(arg string, reply *bool) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "IsSSLDisabled", "arg": arg})
	if c.config.SSLError != "" {
		return errors.New(c.config.SSLError)
	}
	*reply = c.config.SSLDisabled
	return nil
}

func (c *CliRpcCmd) ApiEndpoint(arg string, reply *string) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "ApiEndpoint", "arg": arg})
	*reply = c.config.APIEndpoint
	return nil
}

func (c *CliRpcCmd) GetCurrentSpace(arg string, reply *Space) error {
	c.rec.record(map[string]interface{}{"conn": c.conn, "method": "GetCurrentSpace", "arg": arg})
	*reply = Space{c.config.Space}
	return nil
}

// runCLI serves the CLI's plugin RPC on 127.0.0.1:0. With a command after
// "--" it runs that command as the CLI runs a plugin (the port inserted as
// its first argument, the standard streams shared) and exits with its
// status; otherwise it prints the port and serves until standard input
// closes.
func runCLI(args []string) error {
	flags := flag.NewFlagSet("cli", flag.ExitOnError)
	configPath := flags.String("config", "", "JSON file with the answers")
	recordPath := flags.String("record", "", "file to append one JSON line per call to")
	runner := flags.String("runner", "", "command words to run the plugin with, such as \"wine64\" or \"chroot DIR\"")
	flags.Parse(args)

	config := &cliConfig{}
	if err := readJSON(*configPath, config); err != nil {
		return err
	}
	rec, err := openRecorder(*recordPath)
	if err != nil {
		return err
	}

	port, err := startCLI(config, rec)
	if err != nil {
		return err
	}

	if command := flags.Args(); len(command) > 0 {
		// The CLI runs PLUGIN PORT ARGS...; a runner goes in front of all that.
		words := append(strings.Fields(*runner), command[0], fmt.Sprint(port))
		words = append(words, command[1:]...)
		plugin := exec.Command(words[0], words[1:]...)
		plugin.Stdin, plugin.Stdout, plugin.Stderr = os.Stdin, os.Stdout, os.Stderr
		err := plugin.Run()
		if plugin.ProcessState != nil {
			// The plugin's peak, in KiB; no less than this process's own
			// when it started the plugin, in whose memory it was started.
			usage := plugin.ProcessState.SysUsage().(*syscall.Rusage)
			rec.record(map[string]interface{}{"event": "plugin_exit", "max_rss_kib": usage.Maxrss})
		}
		var exit *exec.ExitError
		if errors.As(err, &exit) {
			os.Exit(exit.ExitCode())
		}
		return err
	}
	return serveUntilInputCloses(port)
}

// startCLI serves the plugin RPC on 127.0.0.1 in the background and
// returns the port.
func startCLI(config *cliConfig, rec *recorder) (int, error) {
	listener, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return 0, err
	}
	go serveCLI(listener, config, rec)
	return listener.Addr().(*net.TCPAddr).Port, nil
}

// serveUntilInputCloses prints the port, as every stand-in does once it
// serves, and returns when standard input closes.
func serveUntilInputCloses(port int) error {
	fmt.Println(port)
	return waitForInputToClose()
}

func waitForInputToClose() error {
	io.Copy(io.Discard, os.Stdin)
	return nil
}

func serveCLI(listener net.Listener, config *cliConfig, rec *recorder) {
	for conn := 1; ; conn++ {
		connection, err := listener.Accept()
		if err != nil {
			return
		}
		rec.record(map[string]interface{}{"conn": conn, "event": "accept"})
		if config.Hostile != "" {
			go serveHostile(connection, config.Hostile)
			continue
		}
		server := rpc.NewServer()
		server.Register(&CliRpcCmd{config: config, rec: rec, conn: conn})
		go server.ServeConn(connection)
	}
}
