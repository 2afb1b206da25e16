// A PEM bundle indexed by subject, whose certificates OpenSSL decodes only
// when verification asks for an issuer.
//
// AddTo gives an X509_STORE a lookup method, as a hashed directory is looked
// up: when verification needs the issuer of a certificate and the store holds
// no certificate of that name yet, the lookup decodes every certificate of
// the bundle with that subject, adds them all to the store in file order and
// answers with the first. The store then holds, for every name it was asked
// for, what it would hold had the whole file been loaded, and verification
// builds the same chains and gives the same errors.
//
// OpenSSL decodes every certificate of a bundle it loads: some 20 ms a start for Debian's 220 KB. This lookup
// costs under 1 ms above a hashed directory, decoding only the issuers asked for (bench/README.md, "bundle").
#pragma once

#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http/pem_bundle.h"

namespace http {

class LazyBundle {
 public:
  /// The bundle in the file, read and indexed once per process (again only
  /// if the file changes); nullptr if the file cannot be read or is one to
  /// leave to OpenSSL's own loading (see pem_bundle.h).
  static const LazyBundle* ForFile(const std::string& path);
  /// The bundle in `text`; nullptr as above.
  static std::unique_ptr<LazyBundle> FromText(std::string text);

  /// Adds the bundle's lookup to the store, ahead of any added later; a
  /// second call for the same store changes nothing. False if OpenSSL
  /// failed to add it.
  bool AddTo(X509_STORE* store) const;

  std::size_t size() const { return entries_.size(); }

  ~LazyBundle();
  LazyBundle(const LazyBundle&) = delete;
  LazyBundle& operator=(const LazyBundle&) = delete;

 private:
  LazyBundle(std::string owned, std::string_view text, std::vector<BundleEntry> entries);
  static std::unique_ptr<LazyBundle> Index(std::string owned, std::string_view text);
  static int FindBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found);

  // The bundle's bytes: a string of its own, or the file read into memory
  // of its own mapping (lazy_bundle.cpp).
  std::string owned_;
  std::string_view text_;
  void* mapping_ = nullptr;
  std::vector<BundleEntry> entries_;     // in file order
  std::vector<std::size_t> by_subject_;  // entries_ indices, sorted by subject key, then file order
};

}  // namespace http
