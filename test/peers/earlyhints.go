package main

import "net/http"

// writeEarlyHints sends an informational head, 103 Early Hints, holding
// `fields` beside those already set, if there are any; the final response
// goes on with only the fields set before.
func writeEarlyHints(w http.ResponseWriter, fields map[string][]string) {
	if len(fields) == 0 {
		return
	}
	final := w.Header().Clone()
	for name, values := range fields {
		for _, value := range values {
			w.Header().Add(name, value)
		}
	}
	w.WriteHeader(http.StatusEarlyHints)
	for name := range w.Header() {
		delete(w.Header(), name)
	}
	for name, values := range final {
		w.Header()[name] = values
	}
}
