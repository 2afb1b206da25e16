package main

import (
	"bytes"
	"encoding/gob"
	"net"
	"net/rpc"
	"time"
)

// serveHostile answers every call on the connection with gob that is
// broken in the way named, then closes the connection.
func serveHostile(connection net.Conn, kind string) {
	defer connection.Close()
	request := make([]byte, 4096)
	connection.SetReadDeadline(time.Now().Add(5 * time.Second))
	if n, err := connection.Read(request); err != nil || n == 0 {
		return
	}
	var answer bytes.Buffer
	encoder := gob.NewEncoder(&answer)
	header := func(seq uint64) {
		encoder.Encode(rpc.Response{ServiceMethod: "CliRpcCmd.GetService", Seq: seq})
	}
	switch kind {
	case "close":
	case "garbage":
		answer.WriteString("HTTP/1.1 400 Bad Request\r\n\r\n")
	case "truncated":
		header(0)
		var reply bytes.Buffer
		gob.NewEncoder(&reply).Encode(GetService_Model{Name: "db", DashboardUrl: "https://x/service-instances/y"})
		answer.Write(reply.Bytes()[:reply.Len()/2])
	case "oversized":
		header(0)
		answer.Write([]byte{0xfc, 0x7f, 0xff, 0xff, 0xff, 0x01, 0x02})
	case "contradicting":
		header(0)
		// Type 120 defined as a slice and a map at once.
		answer.Write([]byte{0x17, 0xff, 0xef, 0x02, 0x01, 0x02, 0xff, 0xf0, 0x00, 0x01, 0x04, 0x00,
			0x02, 0x01, 0x02, 0xff, 0xf0, 0x00, 0x01, 0x04, 0x01, 0x04, 0x00, 0x00})
	case "unknown-type":
		header(0)
		answer.Write([]byte{0x03, 0xff, 0xf0, 0x00})
	case "wrong-type":
		header(0)
		encoder.Encode("a text where a service record belongs")
	case "wrong-seq":
		header(41)
		encoder.Encode(GetService_Model{Name: "db"})
	}
	connection.Write(answer.Bytes())
}
