package main

import (
	"fmt"
	"net/http"
	"strconv"
	"strings"
)

// cookieFloodHead is what one hop's Set-Cookie lines may take: libcurl
// refuses a head of more than 300 KiB, and the status line and the other
// fields need a little room.
const cookieFloodHead = 300*1024 - 4096

// serveCookieFlood responds to the cookie fetch as a hostile dashboard may, with
// as many cookies as libcurl takes: /cookie-flood/N responds with 302 to
// /cookie-flood/N-1, each redirect with some 9,000 Set-Cookie lines, each a
// cookie value of its own, down to /cookie-flood/0, which responds with 200. Below
// the chain, /cookie-flood/N/PATH (the prepare or the restore) responds with 201
// with a backup GUID.
func serveCookieFlood(w http.ResponseWriter, r *http.Request) {
	number, rest, _ := strings.Cut(strings.TrimPrefix(r.URL.Path, "/cookie-flood/"), "/")
	if rest != "" {
		w.WriteHeader(http.StatusCreated)
		w.Write([]byte(`{"backup_guid":"cookie-flood-backup"}`))
		return
	}
	hop, _ := strconv.Atoi(number)
	if hop <= 0 {
		w.WriteHeader(http.StatusOK)
		return
	}
	cookies := make([]string, 0, cookieFloodHead/32)
	for i, size := 0, 0; ; i++ {
		// A value no other hop or line shares, so that each is one more
		// secret to learn.
		cookie := fmt.Sprintf("c%04d=%012x", i%10000, uint64(hop*1_000_003+i)*0x9e3779b97f4a7c15>>16)
		size += len("Set-Cookie: ") + len(cookie) + len("\r\n")
		if size > cookieFloodHead {
			break
		}
		cookies = append(cookies, cookie)
	}
	w.Header()["Set-Cookie"] = cookies
	w.Header().Set("Location", fmt.Sprintf("/cookie-flood/%d", hop-1))
	w.WriteHeader(http.StatusFound)
}
