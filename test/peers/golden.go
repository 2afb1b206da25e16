package main

import (
	"bytes"
	"encoding/gob"
	"fmt"
	"os"
	"path/filepath"
	"reflect"
	"strconv"
	"time"
)

// Holder puts a value between two known strings, so a reader that skips the
// value must still read the strings around it.
type Holder[T any] struct {
	Before string
	Value  T
	After  string
}

type Leaf struct {
	Name  string
	Count int
}

type Tree struct {
	Value    int
	Children []*Tree
}

// Chain contains itself.
type Chain struct {
	Next []Chain
}

type Nested struct {
	Inner struct {
		Deeper struct{ C int }
		Text   string
	}
}

type WithInterface struct {
	Any   interface{}
	Other interface{}
	Nil   interface{}
}

type Pointers struct {
	P  *int
	PP **string
	Q  *Leaf
}

// binaryOnly travels in its own encoding.
type binaryOnly struct{ n byte }

func (b binaryOnly) MarshalBinary() ([]byte, error)     { return []byte{b.n, b.n, b.n}, nil }
func (b *binaryOnly) UnmarshalBinary(data []byte) error { b.n = data[0]; return nil }

// Known holds one value of each basic kind, for a reader to compare.
type Known struct {
	B bool
	I int
	U uint64
	F float64
	S string
	L []string
	M map[string]string
	N Leaf
	Z int // zero: left out
}

func golden[T any](name string, value T) (string, []byte) {
	var stream bytes.Buffer
	encoder := gob.NewEncoder(&stream)
	must(encoder.Encode(Holder[T]{Before: "before-" + name, Value: value, After: "after-" + name}))
	must(encoder.Encode(value))
	must(encoder.Encode("end-" + name))
	return name, stream.Bytes()
}

func must(err error) {
	if err != nil {
		panic(err)
	}
}

// writeGolden writes one stream per kind of value into the directory given.
func writeGolden(args []string) error {
	if len(args) != 1 {
		return fmt.Errorf("usage: peers golden DIR")
	}
	gob.Register(Leaf{})
	gob.Register(&Tree{})
	gob.Register(WithInterface{})
	two := 2
	text := "pointed"
	textPointer := &text
	tree := &Tree{Value: 1, Children: []*Tree{{Value: 2}, {Value: 3, Children: []*Tree{{Value: 4}}}}}
	nested := Nested{}
	nested.Inner.Deeper.C = 7
	nested.Inner.Text = "deep"
	streams := [][2]interface{}{}
	add := func(name string, data []byte) { streams = append(streams, [2]interface{}{name, data}) }

	add(golden("bool", true))
	add(golden("int", -1234567890123))
	add(golden("int-min", int64(-1<<63)))
	add(golden("uint", uint64(1<<64-1)))
	add(golden("float", -0.5e300))
	add(golden("complex", complex(1.5, -2)))
	add(golden("string", "h\u00e9llo, \u4e16\u754c"))
	add(golden("bytes", []byte{0, 1, 2, 255}))
	add(golden("array", [3]int16{1, -2, 3}))
	add(golden("array-of-structs", [2]Leaf{{"a", 1}, {"b", 0}}))
	add(golden("slice", []string{"a", "", "c"}))
	add(golden("slice-of-slices", [][]float32{{1.5}, {}, {2, 3}}))
	add(golden("map", map[string]int{"x": 1, "y": -2}))
	add(golden("map-of-slices", map[int][]string{3: {"three"}, 0: nil}))
	add(golden("struct", Leaf{Name: "leaf", Count: 9}))
	add(golden("nested-struct", nested))
	add(golden("recursive-struct", tree))
	add(golden("pointers", Pointers{P: &two, PP: &textPointer, Q: &Leaf{Name: "q"}}))
	add(golden("interface", WithInterface{Any: 42, Other: Leaf{Name: "in an interface"}}))
	add(golden("nested-interface", WithInterface{Any: WithInterface{Any: &Tree{Value: 5}, Other: "s"}}))
	add(golden("time", time.Date(2025, 3, 4, 9, 5, 7, 123, time.UTC)))
	add(golden("binary-marshaler", binaryOnly{n: 7}))
	add(golden("empty-struct", struct{}{}))
	add(golden("map-of-interfaces", map[string]interface{}{"leaf": Leaf{Name: "x"}, "int": 3}))

	for _, stream := range streams {
		path := filepath.Join(args[0], stream[0].(string)+".gob")
		if err := os.WriteFile(path, stream[1].([]byte), 0o644); err != nil {
			return err
		}
	}

	var known bytes.Buffer
	must(gob.NewEncoder(&known).Encode(Known{B: true, I: -42, U: 1 << 40, F: 17.0, S: "text",
		L: []string{"one", "two"}, M: map[string]string{"k": "v", "empty": ""}, N: Leaf{Name: "leaf", Count: 3}}))
	return os.WriteFile(filepath.Join(args[0], "known.gob"), known.Bytes(), 0o644)
}

// readChain reads one Chain from standard input and prints how deeply it
// nests, for a check of another encoder.
func readChain() error {
	var chain Chain
	if err := gob.NewDecoder(os.Stdin).Decode(&chain); err != nil {
		return err
	}
	depth := 0
	for link := chain; len(link.Next) > 0; link = link.Next[0] {
		depth++
	}
	fmt.Println(depth)
	return nil
}

// writeManyTypes writes to standard output a stream of Go's own encoder
// whose one value, a Holder, reaches `count` struct types of 1000 int
// fields each, all defined before the value, then the string "end".
func writeManyTypes(args []string) error {
	if len(args) != 1 {
		return fmt.Errorf("usage: peers many-types COUNT")
	}
	count, err := strconv.Atoi(args[0])
	if err != nil || count < 1 {
		return fmt.Errorf("many-types: COUNT must be a positive number: %q", args[0])
	}
	fields := make([]reflect.StructField, 1000)
	for i := range fields {
		fields[i] = reflect.StructField{Name: fmt.Sprintf("F%d", i), Type: reflect.TypeOf(0)}
	}
	wide := make([]reflect.StructField, count)
	for k := range wide {
		// The last field's name makes each type a type of its own.
		fields[len(fields)-1].Name = fmt.Sprintf("Last%d", k)
		wide[k] = reflect.StructField{Name: fmt.Sprintf("W%d", k), Type: reflect.StructOf(fields)}
	}
	holder := reflect.New(reflect.StructOf([]reflect.StructField{
		{Name: "Before", Type: reflect.TypeOf("")},
		{Name: "Value", Type: reflect.StructOf(wide)},
		{Name: "After", Type: reflect.TypeOf("")},
	})).Elem()
	holder.Field(0).SetString("before-many-types")
	holder.Field(2).SetString("after-many-types")
	encoder := gob.NewEncoder(os.Stdout)
	if err := encoder.Encode(holder.Interface()); err != nil {
		return err
	}
	return encoder.Encode("end")
}
