// Where the certificates of trusted authorities are found.
//
// SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR (hashed directories,
// separated by ':') are honoured as OpenSSL-based tools honour them: each
// replaces the system's file or directories respectively. Otherwise the
// system's store is looked up at run time among the usual places of the
// major distributions; a hashed directory is preferred over a bundle file
// with the same certificates, as its certificates are read only when one is
// needed, while a bundle is parsed whole on every start. On Windows the
// system store is used unless SSL_CERT_FILE is set (trust_store-posix.cpp,
// trust_store-win32.cpp).
#pragma once

#include <string>

namespace http {

struct TrustStore {
  std::string ca_file;  // empty: none
  std::string ca_dirs;  // ':'-separated; empty: none
};

TrustStore FindTrustStore();

}  // namespace http
