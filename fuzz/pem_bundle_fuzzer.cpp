// The lazy CA bundle's scanner on any bytes, against OpenSSL: a bundle the
// scanner reads must be one OpenSSL's loader reads, with the same
// certificates in the same order, and names OpenSSL finds equal must have
// the same key.
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/pem_bundle.h"
#include "platform/http/subject_key.h"

namespace {

std::string derOf(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  std::string bytes =
      length < 0 ? std::string() : std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = http::ScanBundle(text);
  if (!entries || size > 1 << 20) return 0;

  BIO* bio = BIO_new_mem_buf(data, static_cast<int>(size));
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (infos == nullptr) __builtin_trap();  // the scanner read what OpenSSL refuses
  std::vector<X509*> certificates;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i)
    if (X509* c = sk_X509_INFO_value(infos, i)->x509) certificates.push_back(c);
  if (certificates.size() != entries->size()) __builtin_trap();

  for (std::size_t i = 0; i < certificates.size(); ++i) {
    // The same certificate once decoded (OpenSSL clears a BIT STRING's
    // unused bits, so the DER read back can differ from the block's).
    const http::BundleEntry& entry = (*entries)[i];
    const std::string mine = http::DecodeBlock(text, entry.base64_begin, entry.base64_end);
    const auto* p = reinterpret_cast<const unsigned char*>(mine.data());
    X509* decoded = d2i_X509(nullptr, &p, static_cast<long>(mine.size()));
    const bool same = decoded != nullptr && derOf(decoded) == derOf(certificates[i]);
    X509_free(decoded);
    if (!same || http::SubjectKey(X509_get_subject_name(certificates[i])) != entry.subject_key) __builtin_trap();
    for (std::size_t j = 0; j < certificates.size(); ++j) {
      // Each certificate's subject and issuer, as a lookup sees them,
      // against every subject.
      const X509_NAME* subject = X509_get_subject_name(certificates[j]);
      for (const X509_NAME* name : {X509_get_subject_name(certificates[i]), X509_get_issuer_name(certificates[i])})
        if (X509_NAME_cmp(name, subject) == 0 && http::SubjectKey(name) != (*entries)[j].subject_key) __builtin_trap();
    }
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return 0;
}
