#include <openssl/ssl.h>

#include "platform/http/lazy_bundle.h"
#include "platform/http/curl_options.h"
#include "platform/http/tls_trust.h"

namespace http {
namespace {

// The CA directories are added by the callback too, after the bundle, so
// that the bundle is asked first, as a loaded file would be.
CURLcode addLookups(CURL*, void* ssl_ctx, void* trust_store) {
  const auto& trust = *static_cast<const TrustStore*>(trust_store);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  const LazyBundle* bundle = LazyBundle::ForFile(trust.ca_file);
  if (store == nullptr || bundle == nullptr || !bundle->AddTo(store)) return CURLE_SSL_CACERT_BADFILE;
  if (!trust.ca_dirs.empty() && X509_STORE_load_path(store, trust.ca_dirs.c_str()) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

}  // namespace

// A bundle the lazy index reads is given to OpenSSL through the callback;
// any other file, and a missing one, goes to libcurl as before, so that
// OpenSSL loads it (or refuses it) itself.
base::Status UseTrustStore(CURL* curl, const TrustStore& trust) {
  const bool lazy = !trust.ca_file.empty() && LazyBundle::ForFile(trust.ca_file) != nullptr;
  const char* ca_file = lazy || trust.ca_file.empty() ? nullptr : trust.ca_file.c_str();
  const char* ca_dirs = lazy || trust.ca_dirs.empty() ? nullptr : trust.ca_dirs.c_str();
  TRY(SetOption(curl, CURLOPT_CAINFO, ca_file));
  TRY(SetOption(curl, CURLOPT_CAPATH, ca_dirs));
  TRY(SetOption(curl, CURLOPT_PROXY_CAINFO, ca_file));
  TRY(SetOption(curl, CURLOPT_PROXY_CAPATH, ca_dirs));
  TRY(SetOption(curl, CURLOPT_SSL_CTX_FUNCTION, lazy ? &addLookups : nullptr));
  TRY(SetOption(curl, CURLOPT_SSL_CTX_DATA, lazy ? &trust : nullptr));
  return {};
}

// libcurl reads the CA file itself here, by its name.
std::string NameCaFile(std::string failure, const TrustStore&) { return failure; }

}  // namespace http
