// Where the certificates of trusted authorities are found.
//
// SSL_CERT_FILE (a PEM bundle) and SSL_CERT_DIR (hashed directories,
// separated by ':') are honoured as OpenSSL-based tools honour them: each
// replaces the system's file or directories respectively. Otherwise the
// system's store is looked up at run time among the usual places of the
// major distributions and macOS (in the macOS file, macOS's alone), in the
// order of one list (trust_store_places.def, the README's table): a hashed
// directory is preferred over a bundle file with the same certificates,
// then the first bundle found. A bundle is read without decoding its certificates
// (lazy_bundle.h). On Windows the system store is used unless SSL_CERT_FILE
// is set (trust_store-win32.cpp).
#pragma once

#include <string>
#include <string_view>

namespace http {

struct TrustStore {
  std::string ca_file;  // empty: none
  std::string ca_dirs;  // ':'-separated; empty: none
  bool operator==(const TrustStore&) const = default;
};

/// The store for this process, from its environment and the system.
TrustStore FindTrustStore();

#ifndef _WIN32
/// The system whose places alone this build tries, a name in the list's
/// third column (the build option DRP_TRUST_STORE_SYSTEM: "macOS" in the
/// macOS file); empty: every place.
extern const std::string_view kTrustStoreSystem;

/// The same with the system's places looked up under `root` (a directory
/// standing for /), the two variables' values given (empty: unset) and only
/// the places of `system` tried (empty: all).
TrustStore FindTrustStore(std::string_view root, const std::string& cert_file, const std::string& cert_dir,
                          std::string_view system);
#endif

}  // namespace http
