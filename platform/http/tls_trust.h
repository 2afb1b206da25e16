// Hands the trust store to a libcurl handle, for the dashboard's TLS and an
// HTTPS proxy's alike (tls_trust-openssl.cpp, tls_trust-schannel.cpp).
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/base/error.h"
#include "platform/http/trust_store.h"

namespace http {

/// Sets the handle's CA options from the store; an error when libcurl
/// refuses one. The store must outlive the handle's transfers.
base::Status UseTrustStore(CURL* curl, const TrustStore& trust);

/// libcurl's words for a failed transfer, with the CA file named where
/// libcurl was given its bytes only and calls it "(memory blob)".
std::string NameCaFile(std::string failure, const TrustStore& trust);

}  // namespace http
