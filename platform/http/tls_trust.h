// Hands the trust store to a libcurl handle, for the dashboard's TLS and an
// HTTPS proxy's alike (tls_trust-openssl.cpp, tls_trust-schannel.cpp).
#pragma once

#include <curl/curl.h>

#include "platform/http/trust_store.h"

namespace http {

/// Sets the handle's CA options from the store. The store must outlive the
/// handle's transfers.
void UseTrustStore(CURL* curl, const TrustStore& trust);

}  // namespace http
