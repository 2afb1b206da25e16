package main

import (
	"bytes"
	"encoding/gob"
	"fmt"
	"io"
	"net"
	"net/rpc"
	"reflect"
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
	case "empty-fields":
		// Written as it is made, so that this stand-in stays small beside
		// the plugin whose memory is measured.
		header(0)
		connection.Write(answer.Bytes())
		answer.Reset()
		writeEmptyFieldsDefinition(connection, 120, 60_000_000)
	case "many-fields":
		header(0)
		encoder.Encode(reflect.New(manyFieldsType(100_000)).Elem().Interface())
	case "many-definitions":
		// Each definition sound and within the bound of one; the record
		// after them all. Written as they are made, like empty-fields.
		header(0)
		connection.Write(answer.Bytes())
		answer.Reset()
		for id := int64(1_000_000); id < 1_014_000; id++ {
			if err := writeWideDefinition(connection, id, 1024); err != nil {
				return
			}
		}
		encoder.Encode(GetService_Model{Name: "db", DashboardUrl: "https://127.0.0.1:1/service-instances/y"})
	}
	connection.Write(answer.Bytes())
}

// writeEmptyFieldsDefinition writes one message defining struct type `id`
// with `count` fields that are empty structs: no name and no type, one byte
// each.
func writeEmptyFieldsDefinition(out io.Writer, id int64, count uint64) {
	var head bytes.Buffer
	writeGobInt(&head, -id)
	writeGobUint(&head, 3) // wireType.StructT
	writeGobUint(&head, 1) // structType.CommonType
	writeGobUint(&head, 1) // CommonType.Name
	writeGobUint(&head, 5)
	head.WriteString("Empty")
	writeGobUint(&head, 1) // CommonType.Id
	writeGobInt(&head, id)
	writeGobUint(&head, 0)
	writeGobUint(&head, 1) // structType.Field
	writeGobUint(&head, count)
	const ends = 2 // of structType and of wireType
	var length bytes.Buffer
	writeGobUint(&length, uint64(head.Len())+count+ends)
	out.Write(length.Bytes())
	out.Write(head.Bytes())
	zeros := make([]byte, 1<<20)
	for left := count + ends; left > 0; {
		n := uint64(len(zeros))
		if left < n {
			n = left
		}
		if _, err := out.Write(zeros[:n]); err != nil {
			return
		}
		left -= n
	}
}

// writeWideDefinition writes one message defining struct type `id` with
// `count` int fields F0, F1, ..., as Go's encoder would define it.
func writeWideDefinition(out io.Writer, id int64, count int) error {
	var message bytes.Buffer
	writeGobInt(&message, -id)
	writeGobUint(&message, 3) // wireType.StructT
	writeGobUint(&message, 1) // structType.CommonType
	writeGobUint(&message, 1) // CommonType.Name
	name := fmt.Sprintf("Wide%d", id)
	writeGobUint(&message, uint64(len(name)))
	message.WriteString(name)
	writeGobUint(&message, 1) // CommonType.Id
	writeGobInt(&message, id)
	writeGobUint(&message, 0)
	writeGobUint(&message, 1) // structType.Field
	writeGobUint(&message, uint64(count))
	for i := 0; i < count; i++ {
		field := fmt.Sprintf("F%d", i)
		writeGobUint(&message, 1) // fieldType.Name
		writeGobUint(&message, uint64(len(field)))
		message.WriteString(field)
		writeGobUint(&message, 1) // fieldType.Id
		writeGobInt(&message, 2)  // int
		writeGobUint(&message, 0)
	}
	writeGobUint(&message, 0) // end of structType
	writeGobUint(&message, 0) // end of wireType
	var length bytes.Buffer
	writeGobUint(&length, uint64(message.Len()))
	if _, err := out.Write(length.Bytes()); err != nil {
		return err
	}
	_, err := out.Write(message.Bytes())
	return err
}

// manyFieldsType is a struct type of `count` int fields F0, F1, ..., which
// Go's own encoder defines like any other.
func manyFieldsType(count int) reflect.Type {
	fields := make([]reflect.StructField, count)
	for i := range fields {
		fields[i] = reflect.StructField{Name: fmt.Sprintf("F%d", i), Type: reflect.TypeOf(0)}
	}
	return reflect.StructOf(fields)
}

// writeGobUint appends an unsigned integer as gob writes it: below 128 one
// byte, otherwise the negated byte count and the big-endian bytes.
func writeGobUint(out *bytes.Buffer, value uint64) {
	if value < 0x80 {
		out.WriteByte(byte(value))
		return
	}
	var bigEndian []byte
	for v := value; v != 0; v >>= 8 {
		bigEndian = append([]byte{byte(v)}, bigEndian...)
	}
	out.WriteByte(byte(256 - len(bigEndian)))
	out.Write(bigEndian)
}

// writeGobInt appends a signed integer: bit 0 says whether the rest is
// complemented.
func writeGobInt(out *bytes.Buffer, value int64) {
	if value < 0 {
		writeGobUint(out, uint64(^value)<<1|1)
		return
	}
	writeGobUint(out, uint64(value)<<1)
}
