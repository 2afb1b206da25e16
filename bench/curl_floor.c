/* The floor of a prepare: what libcurl itself must do for one, and nothing
 * more. One easy handle, with the CA file from SSL_CERT_FILE and the cookie
 * engine on, sends a GET to the dashboard URL and then, on the same
 * connection, a POST of a small JSON body, both with the token, and checks
 * the responses' status codes.
 *
 *   bench-curl-floor GET_URL POST_URL AUTHORIZATION BODY
 */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static size_t Discard(char *data, size_t size, size_t count, void *unused) {
  (void)data;
  (void)unused;
  return size * count;
}

static int Perform(CURL *curl, const char *what, long expected) {
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    fprintf(stderr, "bench-curl-floor: %s: %s\n", what, curl_easy_strerror(code));
    return 0;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != expected) {
    fprintf(stderr, "bench-curl-floor: %s: status %ld, not %ld\n", what, status, expected);
    return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fputs("usage: bench-curl-floor GET_URL POST_URL AUTHORIZATION BODY\n", stderr);
    return 2;
  }
  char authorization[1024];
  snprintf(authorization, sizeof authorization, "Authorization: %s", argv[3]);

  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  CURL *curl = curl_easy_init();
  if (curl == NULL) return 1;
  struct curl_slist *headers = curl_slist_append(NULL, authorization);
  curl_easy_setopt(curl, CURLOPT_CAINFO, getenv("SSL_CERT_FILE"));
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);

  curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
  int ok = Perform(curl, "GET", 200);
  if (ok) {
    struct curl_slist *post_headers = curl_slist_append(NULL, authorization);
    post_headers = curl_slist_append(post_headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, post_headers);
    curl_easy_setopt(curl, CURLOPT_URL, argv[2]);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, argv[4]);
    ok = Perform(curl, "POST", 201);
    curl_easy_cleanup(curl);
    curl_slist_free_all(post_headers);
  } else {
    curl_easy_cleanup(curl);
  }
  curl_slist_free_all(headers);
  return ok ? 0 : 1;
}
