// The lazy bundle against OpenSSL's own loading: every chain verified twice,
// once against the bundle loaded whole by X509_STORE_load_file (what libcurl
// does with a CA file) and once against the lazy index, with the same
// outcome, the same error text and the same chain. Certificates are made
// here, at test time.
#include "platform/http/lazy_bundle.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/http/subject_key.h"
#include "test/support/peer_processes.h"

namespace http {
namespace {

using testing_support::TempDir;

struct Free {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509_NAME* p) const { X509_NAME_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
using Certificate = std::unique_ptr<X509, Free>;
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Name = std::unique_ptr<X509_NAME, Free>;
using Store = std::unique_ptr<X509_STORE, Free>;

// One attribute of a name: its type, ASN.1 string type and bytes.
struct Attribute {
  int nid;
  int type;
  std::string value;
  bool joins_previous = false;  // in the same RDN as the one before
};

Name makeName(const std::vector<Attribute>& attributes) {
  Name name(X509_NAME_new());
  for (const Attribute& a : attributes)
    X509_NAME_add_entry_by_NID(name.get(), a.nid, a.type, reinterpret_cast<const unsigned char*>(a.value.data()),
                               static_cast<int>(a.value.size()), -1, a.joins_previous ? -1 : 0);
  return name;
}

Name cn(const std::string& common_name, int type = V_ASN1_UTF8STRING) {
  return makeName({{NID_organizationName, V_ASN1_UTF8STRING, "Trovask Tests"}, {NID_commonName, type, common_name}});
}

Key newKey() { return Key(EVP_EC_gen("P-256")); }

Key newPssKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA-PSS", nullptr);
  if (EVP_PKEY_keygen_init(context) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048) != 1 ||
      EVP_PKEY_generate(context, &key) != 1)
    ADD_FAILURE() << "no RSA-PSS key";
  EVP_PKEY_CTX_free(context);
  return Key(key);
}

struct Issued {
  const X509_NAME* subject;
  EVP_PKEY* key;
  const X509_NAME* issuer = nullptr;  // default: the signer's subject
  bool ca = true;
  long days_from = -1;
  long days_to = 365;
};

// A certificate for `subject` and `key`, signed by `signer_key` under the
// name `issuer`.
Certificate make(const Issued& what, EVP_PKEY* signer_key, const X509_NAME* signer_name) {
  static long serial = 1;
  Certificate c(X509_new());
  X509_set_version(c.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), what.days_from * 86400);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), what.days_to * 86400);
  X509_set_subject_name(c.get(), what.subject);
  X509_set_issuer_name(c.get(), what.issuer != nullptr ? what.issuer : signer_name);
  X509_set_pubkey(c.get(), what.key);
  if (what.ca) {
    X509_EXTENSION* constraints = X509V3_EXT_conf_nid(nullptr, nullptr, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(c.get(), constraints, -1);
    X509_EXTENSION_free(constraints);
  }
  X509_sign(c.get(), signer_key, EVP_sha256());
  return c;
}

Certificate selfSigned(const X509_NAME* subject, EVP_PKEY* key, long days_to = 365) {
  return make({subject, key, nullptr, true, -1, days_to}, key, subject);
}

std::string pem(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return text;
}

std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// What verification came to: whether it passed, OpenSSL's error text as
// libcurl reports it, and the chain it built (each certificate's subject).
struct Outcome {
  bool verified = false;
  std::string error;
  std::vector<std::string> chain;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << (o.verified ? "verified" : "refused: " + o.error);
  for (const std::string& subject : o.chain) out << " <" << subject << ">";
  return out;
}

Outcome verify(X509_STORE* store, X509* leaf, const std::vector<X509*>& sent) {
  // The flags libcurl sets on the store when it verifies the peer.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  for (X509* c : sent) sk_X509_push(untrusted, c);
  std::unique_ptr<X509_STORE_CTX, Free> context(X509_STORE_CTX_new());
  X509_STORE_CTX_init(context.get(), store, leaf, untrusted);
  Outcome outcome;
  outcome.verified = X509_verify_cert(context.get()) == 1;
  if (!outcome.verified) outcome.error = X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
  if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get()))
    for (int i = 0; i < sk_X509_num(chain); ++i) {
      char text[256];
      X509* c = sk_X509_value(chain, i);
      X509_NAME_oneline(X509_get_subject_name(c), text, sizeof text);
      unsigned char digest[32];
      unsigned int length = 0;
      X509_digest(c, EVP_sha256(), digest, &length);
      outcome.chain.push_back(std::string(text) + " #" + std::to_string(digest[0]) + "." + std::to_string(digest[1]));
    }
  sk_X509_free(untrusted);
  return outcome;
}

// As libcurl reports a CA file OpenSSL refuses.
Outcome unloadable(const std::string& path) { return {false, "error setting certificate file: " + path, {}}; }

Outcome verifyLoaded(const std::string& path, X509* leaf, const std::vector<X509*>& sent) {
  Store store(X509_STORE_new());
  if (X509_STORE_load_file(store.get(), path.c_str()) != 1) return unloadable(path);
  return verify(store.get(), leaf, sent);
}

// What the client does: the lazy index when it reads the file, else the
// file handed to OpenSSL.
Outcome verifyLazy(const std::string& path, X509* leaf, const std::vector<X509*>& sent, bool& lazy) {
  const LazyBundle* bundle = LazyBundle::ForFile(path);
  lazy = bundle != nullptr;
  if (!lazy) return verifyLoaded(path, leaf, sent);
  Store store(X509_STORE_new());
  EXPECT_TRUE(bundle->AddTo(store.get()));
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 0) << "a certificate decoded at load";
  return verify(store.get(), leaf, sent);
}

class LazyBundleTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new Pki(); }
  static void TearDownTestSuite() { delete pki_; }

  // Every certificate the cases use, made once.
  struct Pki {
    Key root_key = newKey(), other_key = newKey(), intermediate_key = newKey(), leaf_key = newKey();
    Name root_name = cn("Root A"), intermediate_name = cn("Intermediate A"), leaf_name = cn("leaf.example");
    Certificate root = selfSigned(root_name.get(), root_key.get());
    Certificate leaf = make({leaf_name.get(), leaf_key.get(), nullptr, false}, root_key.get(), root_name.get());
    Certificate intermediate = make({intermediate_name.get(), intermediate_key.get()}, root_key.get(), root_name.get());
    Certificate leaf_of_intermediate =
        make({leaf_name.get(), leaf_key.get(), nullptr, false}, intermediate_key.get(), intermediate_name.get());

    // A root named in PrintableString, and a leaf naming it as its issuer
    // in UTF8String, other letter case and other spacing.
    Name printable_name = cn("Root Printable", V_ASN1_PRINTABLESTRING);
    Name printable_as_issuer = cn("  root   PRINTABLE ", V_ASN1_UTF8STRING);
    Certificate printable_root = selfSigned(printable_name.get(), root_key.get());
    Certificate leaf_of_printable =
        make({leaf_name.get(), leaf_key.get(), printable_as_issuer.get(), false}, root_key.get(), printable_name.get());
    // And one naming an issuer that differs by more than that.
    Name other_as_issuer = cn("Root Printable 2", V_ASN1_UTF8STRING);
    Certificate leaf_of_other =
        make({leaf_name.get(), leaf_key.get(), other_as_issuer.get(), false}, root_key.get(), printable_name.get());

    // Two roots of one name with different keys; the leaf is signed by the
    // second.
    Name twin_name = cn("Root Twin");
    Certificate twin_first = selfSigned(twin_name.get(), other_key.get());
    Certificate twin_second = selfSigned(twin_name.get(), root_key.get());
    Certificate leaf_of_twin = make({leaf_name.get(), leaf_key.get(), nullptr, false}, root_key.get(), twin_name.get());

    // A new root cross-signed by the old one: the server sends the leaf,
    // the new root's intermediate and the cross certificate.
    Name new_root_name = cn("Root New");
    Certificate new_root = selfSigned(new_root_name.get(), other_key.get());
    Certificate cross = make({new_root_name.get(), other_key.get()}, root_key.get(), root_name.get());
    Certificate new_intermediate =
        make({intermediate_name.get(), intermediate_key.get()}, other_key.get(), new_root_name.get());

    // An expired root.
    Name expired_name = cn("Root Expired");
    Certificate expired_root =
        make({expired_name.get(), root_key.get(), nullptr, true, -30, -1}, root_key.get(), expired_name.get());
    Certificate leaf_of_expired =
        make({leaf_name.get(), leaf_key.get(), nullptr, false}, root_key.get(), expired_name.get());

    // A root of an RSA-PSS key, whose signature algorithm has parameters.
    Key pss_key = newPssKey();
    Name pss_name = cn("Root PSS");
    Certificate pss_root = selfSigned(pss_name.get(), pss_key.get());
    Certificate leaf_of_pss = make({leaf_name.get(), leaf_key.get(), nullptr, false}, pss_key.get(), pss_name.get());
  };
  static Pki* pki_;
};

LazyBundleTest::Pki* LazyBundleTest::pki_ = nullptr;

TEST_F(LazyBundleTest, VerifiesEveryChainAsOpenSslsOwnLoading) {
  Pki& p = *pki_;
  const std::string root = pem(p.root.get());
  const std::string key_block =
      "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PUBLIC KEY-----\n";
  std::string damaged = root;
  damaged[40] = '*';
  // White space inside the base64 lines, which OpenSSL's decoder skips,
  // and a control character at a line's end, which its PEM reader strips.
  std::string spaced = root;
  spaced.insert(28 + 8, " \t ");
  std::string vertical_tab = root;
  vertical_tab.insert(28 + 64, "\v");
  std::string truncated = root;
  truncated.erase(28 + 20, 8);  // two base64 groups of the first line gone: good base64, bad DER

  struct Case {
    std::string name;
    std::string bundle;  // the file's text; "<missing>": no file
    X509* leaf;
    std::vector<X509*> sent;  // what the server sends after its leaf
    bool verified;
    bool lazy;  // whether the index reads the file (else OpenSSL does)
  };
  const std::vector<Case> cases = {
      {"leaf signed by a root in the bundle", root, p.leaf.get(), {}, true, true},
      {"intermediate and root sent by the server",
       pem(p.twin_first.get()) + root,
       p.leaf_of_intermediate.get(),
       {p.intermediate.get(), p.root.get()},
       true,
       true},
      {"intermediate only in the bundle", pem(p.intermediate.get()), p.leaf_of_intermediate.get(), {}, true, true},
      {"intermediate sent, its root missing",
       pem(p.twin_first.get()),
       p.leaf_of_intermediate.get(),
       {p.intermediate.get()},
       false,
       true},
      {"issuer named in another string type, case and spacing",
       pem(p.printable_root.get()),
       p.leaf_of_printable.get(),
       {},
       true,
       true},
      {"issuer named otherwise", pem(p.printable_root.get()), p.leaf_of_other.get(), {}, false, true},
      {"two roots of one name, signer second",
       pem(p.twin_first.get()) + pem(p.twin_second.get()),
       p.leaf_of_twin.get(),
       {},
       false,
       true},
      {"two roots of one name, signer first",
       pem(p.twin_second.get()) + pem(p.twin_first.get()),
       p.leaf_of_twin.get(),
       {},
       true,
       true},
      {"cross-signed root, old root trusted",
       root,
       p.leaf_of_intermediate.get(),
       {p.new_intermediate.get(), p.cross.get()},
       true,
       true},
      {"cross-signed root, new root trusted",
       pem(p.new_root.get()),
       p.leaf_of_intermediate.get(),
       {p.new_intermediate.get(), p.cross.get()},
       true,
       true},
      {"expired root", pem(p.expired_root.get()), p.leaf_of_expired.get(), {}, false, true},
      {"an RSA-PSS root", pem(p.twin_first.get()) + pem(p.pss_root.get()), p.leaf_of_pss.get(), {}, true, true},
      {"other blocks, blank lines, CRLF, text around, a broken begin line",
       "# corporate bundle\r\n\r\n" + crlf(key_block) + "\r\n" +
           crlf(pem(p.twin_first.get())).replace(0, 27, "-----BEGIN CERTIFICATE---- ") + "\r\n\r\n" + crlf(root) +
           "trailing text\r\n",
       p.leaf.get(),
       {},
       true,
       true},
      {"white space inside base64 lines", spaced, p.leaf.get(), {}, true, true},
      {"a control character ending a base64 line", vertical_tab, p.leaf.get(), {}, true, false},
      {"a damaged block", pem(p.twin_first.get()) + damaged, p.leaf.get(), {}, false, false},
      {"a block of bad DER", root + truncated, p.leaf.get(), {}, false, false},
      {"a private key block",
       root + "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
       p.leaf.get(),
       {},
       false,
       false},
      {"a header in a block", root.substr(0, 28) + "Comment: x\n\n" + root.substr(28), p.leaf.get(), {}, false, false},
      {"an empty block before the certificates",
       "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n" + root,
       p.leaf.get(),
       {},
       false,
       false},
      {"a block of base64 that decodes to no bytes",
       "-----BEGIN PUBLIC KEY-----\n-\n-----END PUBLIC KEY-----\n" + root,
       p.leaf.get(),
       {},
       false,
       false},
      {"no certificate, only other blocks", key_block, p.leaf.get(), {}, false, false},
      {"an empty bundle", "", p.leaf.get(), {}, false, false},
      {"a missing file", "<missing>", p.leaf.get(), {}, false, false},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("bundle-" + std::to_string(n++) + ".pem");
    if (c.bundle != "<missing>") dir.Write(path.substr(path.rfind('/') + 1), c.bundle);
    const Outcome loaded = verifyLoaded(path, c.leaf, c.sent);
    bool lazy = false;
    const Outcome indexed = verifyLazy(path, c.leaf, c.sent, lazy);
    EXPECT_EQ(indexed, loaded);
    EXPECT_EQ(loaded.verified, c.verified) << loaded;
    EXPECT_EQ(lazy, c.lazy);
  }
}

TEST_F(LazyBundleTest, DecodesOnlyTheCertificatesVerificationAsksFor) {
  Pki& p = *pki_;
  const auto bundle = LazyBundle::FromText(pem(p.twin_first.get()) + pem(p.printable_root.get()) + pem(p.root.get()) +
                                           pem(p.twin_second.get()) + pem(p.expired_root.get()));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->size(), 5u);
  Store store(X509_STORE_new());
  ASSERT_TRUE(bundle->AddTo(store.get()));
  ASSERT_TRUE(bundle->AddTo(store.get()));  // once only
  EXPECT_TRUE(verify(store.get(), p.leaf.get(), {}).verified);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 1);
  // Both twins come in at the first question for their name, in file order.
  EXPECT_FALSE(verify(store.get(), p.leaf_of_twin.get(), {}).verified);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 3);
  // Asked again, the store answers from what it holds.
  EXPECT_TRUE(verify(store.get(), p.leaf.get(), {}).verified);
  EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 3);
}

// The subject key, of a name or of its DER, is equal for two names when
// OpenSSL's comparison finds them equal, whatever their string types,
// letter case and spacing; these names that differ have keys that differ.
TEST(SubjectKeyTest, EqualExactlyWhenOpenSslsComparisonIs) {
  const std::string latin1_cafe = "Caf\xE9";
  const std::vector<std::vector<Attribute>> names = {
      {},
      {{NID_commonName, V_ASN1_PRINTABLESTRING, "Test Root"}},
      {{NID_commonName, V_ASN1_UTF8STRING, "test root"}},
      {{NID_commonName, V_ASN1_UTF8STRING, " \tTEST \n\r ROOT  "}},
      {{NID_commonName, V_ASN1_IA5STRING, "Test Root"}},
      {{NID_commonName, V_ASN1_BMPSTRING, std::string("\0T\0E\0S\0T\0 \0r\0o\0o\0t", 18)}},
      {{NID_commonName, V_ASN1_UNIVERSALSTRING,
        std::string("\0\0\0t\0\0\0e\0\0\0s\0\0\0t\0\0\0 \0\0\0r\0\0\0o\0\0\0o\0\0\0t", 36)}},
      {{NID_commonName, V_ASN1_UTF8STRING, "TestRoot"}},
      {{NID_commonName, V_ASN1_NUMERICSTRING, "12 34"}},
      {{NID_commonName, V_ASN1_PRINTABLESTRING, "12 34"}},
      {{NID_commonName, V_ASN1_NUMERICSTRING, "12  34"}},
      {{NID_commonName, V_ASN1_T61STRING, latin1_cafe}},
      {{NID_commonName, V_ASN1_UTF8STRING, "caf\xC3\xA9"}},
      {{NID_commonName, V_ASN1_UTF8STRING, "CAF\xC3\x89"}},  // only ASCII letters fold
      {{NID_commonName, V_ASN1_BMPSTRING, std::string("\0C\0a\0f\0\xE9", 8)}},
      {{NID_organizationName, V_ASN1_UTF8STRING, "test root"}},
      {{NID_commonName, V_ASN1_UTF8STRING, "a"}, {NID_organizationName, V_ASN1_UTF8STRING, "b", true}},
      {{NID_organizationName, V_ASN1_UTF8STRING, "B"}, {NID_commonName, V_ASN1_PRINTABLESTRING, "A", true}},
      {{NID_commonName, V_ASN1_UTF8STRING, "a"}, {NID_organizationName, V_ASN1_UTF8STRING, "b"}},
      {{NID_organizationName, V_ASN1_UTF8STRING, "b"}, {NID_commonName, V_ASN1_UTF8STRING, "a"}},
      {{NID_commonName, V_ASN1_UTF8STRING, ""}},
      {{NID_commonName, V_ASN1_UTF8STRING, "   "}},
  };
  std::vector<Name> built;
  std::vector<std::uint32_t> keys;
  for (const auto& attributes : names) {
    built.push_back(makeName(attributes));
    unsigned char* der = nullptr;
    const int length = i2d_X509_NAME(built.back().get(), &der);
    ASSERT_GT(length, 0);
    const auto key = SubjectKeyOfDer(std::string_view(reinterpret_cast<char*>(der), static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    ASSERT_TRUE(key.has_value()) << keys.size();
    EXPECT_EQ(key, SubjectKey(built.back().get())) << keys.size();
    keys.push_back(*key);
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = 0; j < names.size(); ++j)
      EXPECT_EQ(keys[i] == keys[j], X509_NAME_cmp(built[i].get(), built[j].get()) == 0) << i << " and " << j;
}

}  // namespace
}  // namespace http
