package main

import (
	"bytes"
	"compress/gzip"
	"context"
	"crypto/tls"
	"encoding/json"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"strconv"
	"strings"
	"sync"
	"sync/atomic"
	"time"
)

// route is a scripted response.
type route struct {
	Status  int                 `json:"status"`
	Headers map[string][]string `json:"headers"`
	Body    string              `json:"body"`
	// Any bytes, given in base64, instead of Body.
	BodyBytes []byte `json:"body_bytes"`
	Gzip      bool   `json:"gzip"`
	// A generated body of this many bytes (before gzip), instead of Body:
	// {"backup_guid":"g","pad":"AAAA…"}, written as it is made. A number,
	// or a string holding one (as a scenario's ${VALUE} gives it).
	Generate json.Number `json:"generate"`
	// Misbehaviour instead of a response: "close" (close without responding),
	// "reset" (reset the connection), "truncate" (promise more body than
	// is sent), "bad-status" (a malformed status line), "bad-header" (a
	// malformed header line), "bad-gzip" (a corrupt gzip body),
	// "folded-cookie" (a 200 whose Set-Cookie goes on in a folded line).
	Fault string `json:"fault"`
	// How long to wait before responding, in milliseconds.
	DelayMs int `json:"delay_ms"`
	// The fields of a 103 Early Hints head sent before the response.
	EarlyHints map[string][]string `json:"early_hints"`
}

type dashboardScript struct {
	Routes map[string]route `json:"routes"`
}

type connKey struct{}

// runDashboard serves a dashboard over HTTPS on 127.0.0.1:0 (or plain HTTP
// with -plain), recording every request as a JSON line. Beside the scripted
// routes it knows two of its own: /redirect/N responds with 302 to /redirect/N-1
// (setting the cookie hopN) down to /redirect/0, which responds with 200 and the
// cookie final, and /redirect/N/PATH responds with 201; /to?url=U responds with 302 to
// U (or ?status=S); /bounce/PATH
// responds with 307 to the same address on the other loopback name (127.0.0.1 and
// localhost), without end. It prints the port and serves
// until standard input closes.
func runDashboard(args []string) error {
	flags := flag.NewFlagSet("dashboard", flag.ExitOnError)
	scriptPath := flags.String("script", "", "JSON file with the scripted routes")
	recordPath := flags.String("record", "", "file to append one JSON line per request to")
	caPath := flags.String("ca", "", "file to write the CA certificate to")
	flavour := flags.String("cert", certGood, "good, expired, self-signed, wrong-host or dns-only")
	plain := flags.Bool("plain", false, "serve plain HTTP")
	flags.Parse(args)

	script := dashboardScript{}
	if err := readJSON(*scriptPath, &script); err != nil {
		return err
	}
	rec, err := openRecorder(*recordPath)
	if err != nil {
		return err
	}
	port, err := startDashboard(script, rec, *caPath, *flavour, *plain, "127.0.0.1")
	if err != nil {
		return err
	}
	return serveUntilInputCloses(port)
}

// startDashboard serves the script on the loopback address (127.0.0.1 or
// ::1) in the background, the CA written to caPath if it is not empty; it
// returns the port.
func startDashboard(script dashboardScript, rec *recorder, caPath, flavour string, plain bool, address string) (int, error) {
	listener, err := net.Listen("tcp", net.JoinHostPort(address, "0"))
	if err != nil {
		return 0, err
	}
	var connections int64
	server := &http.Server{
		Handler: &dashboard{script: script, rec: rec},
		ConnContext: func(ctx context.Context, c net.Conn) context.Context {
			id := atomic.AddInt64(&connections, 1)
			rec.record(map[string]interface{}{"event": "connection", "conn": id})
			return context.WithValue(ctx, connKey{}, id)
		},
		// Failed handshakes are what some tests are about; not noise for them.
		ErrorLog: log.New(io.Discard, "", 0),
	}
	if !plain {
		pair, err := newCertificatesWritingCA(flavour, caPath)
		if err != nil {
			return 0, err
		}
		var handshakes int64
		server.TLSConfig = &tls.Config{
			Certificates: []tls.Certificate{pair},
			GetConfigForClient: func(*tls.ClientHelloInfo) (*tls.Config, error) {
				rec.record(map[string]interface{}{"event": "handshake", "n": atomic.AddInt64(&handshakes, 1)})
				return nil, nil
			},
		}
		listener = tls.NewListener(listener, server.TLSConfig)
	}
	go server.Serve(listener)
	return listener.Addr().(*net.TCPAddr).Port, nil
}

type dashboard struct {
	script dashboardScript
	rec    *recorder
	mu     sync.Mutex
}

func (d *dashboard) ServeHTTP(w http.ResponseWriter, r *http.Request) {
	body, _ := io.ReadAll(r.Body)
	d.rec.record(map[string]interface{}{
		"conn": r.Context().Value(connKey{}), "method": r.Method, "url": r.RequestURI, "host": r.Host,
		"headers": r.Header, "body": string(body), "proto": r.Proto,
	})

	if strings.HasPrefix(r.URL.Path, "/redirect/") {
		number, rest, _ := strings.Cut(strings.TrimPrefix(r.URL.Path, "/redirect/"), "/")
		hop, err := strconv.Atoi(number)
		if rest != "" {
			// An endpoint below a chain: the POST after a chained fetch.
			w.WriteHeader(http.StatusCreated)
			w.Write([]byte("{}"))
			return
		}
		if err == nil && hop > 0 {
			http.SetCookie(w, &http.Cookie{Name: fmt.Sprintf("hop%d", hop), Value: "1", Path: "/"})
			w.Header().Set("Location", fmt.Sprintf("/redirect/%d", hop-1))
			w.WriteHeader(http.StatusFound)
			return
		}
		http.SetCookie(w, &http.Cookie{Name: "final", Value: "1", Path: "/"})
		w.WriteHeader(http.StatusOK)
		return
	}
	if strings.HasPrefix(r.URL.Path, "/cookie-flood/") {
		serveCookieFlood(w, r)
		return
	}
	if strings.HasPrefix(r.URL.Path, "/bounce/") {
		// To the same path on the other loopback name, for ever.
		host, port, _ := net.SplitHostPort(r.Host)
		other := "localhost"
		if host == "localhost" {
			other = "127.0.0.1"
		}
		w.Header().Set("Location", "https://"+net.JoinHostPort(other, port)+r.URL.RequestURI())
		w.WriteHeader(http.StatusTemporaryRedirect)
		return
	}
	if r.URL.Path == "/to" {
		status := http.StatusFound
		if s, err := strconv.Atoi(r.URL.Query().Get("status")); err == nil {
			status = s
		}
		w.Header().Set("Location", r.URL.Query().Get("url"))
		w.WriteHeader(status)
		return
	}

	response, found := d.script.Routes[r.URL.Path]
	if !found {
		w.WriteHeader(http.StatusNotFound)
		return
	}
	time.Sleep(time.Duration(response.DelayMs) * time.Millisecond)
	if response.Fault != "" {
		d.misbehave(w, response.Fault)
		return
	}
	writeEarlyHints(w, response.EarlyHints)
	status := withScriptedHeaders(w, response.Headers, response.Status)
	if size, _ := response.Generate.Int64(); size > 0 {
		writeGenerated(w, status, size, response.Gzip)
		return
	}
	payload := []byte(response.Body)
	if response.BodyBytes != nil {
		payload = response.BodyBytes
	}
	if response.Gzip {
		var compressed bytes.Buffer
		writer := gzip.NewWriter(&compressed)
		writer.Write(payload)
		writer.Close()
		payload = compressed.Bytes()
		w.Header().Set("Content-Encoding", "gzip")
	}
	w.WriteHeader(status)
	w.Write(payload)
}

// withScriptedHeaders adds a scripted response's headers and returns its
// status, 200 if it names none.
func withScriptedHeaders(w http.ResponseWriter, headers map[string][]string, status int) int {
	for name, values := range headers {
		for _, value := range values {
			w.Header().Add(name, value)
		}
	}
	if status == 0 {
		return http.StatusOK
	}
	return status
}

// writeGenerated responds with a JSON object of `size` bytes, a GUID and a
// long text, made as it is sent: with its length, or gzip-compressed
// without one.
func writeGenerated(w http.ResponseWriter, status int, size int64, compressed bool) {
	writePadded(w, status, `{"backup_guid":"g","pad":"`, size, compressed)
}

// writePadded responds with `size` bytes: prefix, which opens a JSON
// string, then as many A's as it takes, then the string's and the
// object's end.
func writePadded(w http.ResponseWriter, status int, prefix string, size int64, compressed bool) {
	const suffix = `"}`
	var out io.Writer = w
	if compressed {
		w.Header().Set("Content-Encoding", "gzip")
		writer := gzip.NewWriter(w)
		defer writer.Close()
		out = writer
	} else {
		w.Header().Set("Content-Length", strconv.FormatInt(size, 10))
	}
	w.WriteHeader(status)
	chunk := bytes.Repeat([]byte("A"), 1<<20)
	io.WriteString(out, prefix)
	for pad := size - int64(len(prefix)+len(suffix)); pad > 0; {
		n := int64(len(chunk))
		if pad < n {
			n = pad
		}
		if _, err := out.Write(chunk[:n]); err != nil {
			return
		}
		pad -= n
	}
	io.WriteString(out, suffix)
}

// misbehave responds in one of the broken ways a test asks for.
func (d *dashboard) misbehave(w http.ResponseWriter, fault string) {
	conn, buffered, err := w.(http.Hijacker).Hijack()
	if err != nil {
		return
	}
	if fault == "reset" {
		// Straight to the TCP connection, so no TLS alert goes before the reset.
		raw := conn
		if tlsConn, ok := conn.(*tls.Conn); ok {
			raw = tlsConn.NetConn()
		}
		if tcp, ok := raw.(*net.TCPConn); ok {
			tcp.SetLinger(0)
		}
		raw.Close()
		return
	}
	defer conn.Close()
	switch fault {
	case "truncate":
		buffered.WriteString("HTTP/1.1 201 Created\r\nContent-Length: 100\r\n\r\n{\"backup_guid\":")
	case "bad-status":
		buffered.WriteString("HTTP/1.1 two-oh-one Created\r\n\r\n")
	case "bad-header":
		buffered.WriteString("HTTP/1.1 201 Created\r\nContent-Length 5\r\nno colon here\r\n\r\nhello")
	case "folded-cookie":
		buffered.WriteString("HTTP/1.1 200 OK\r\nSet-Cookie: fold=\r\n folded-cookie-SECRET; Path=/\r\n" +
			"Content-Length: 0\r\nConnection: close\r\n\r\n")
	case "bad-gzip":
		buffered.WriteString("HTTP/1.1 201 Created\r\nContent-Encoding: gzip\r\nContent-Length: 12\r\n\r\nnot gzipped!")
	}
	buffered.Flush()
}
