// The system's trust store found on each family's layout (a fake root
// directory per family), and SSL_CERT_FILE and SSL_CERT_DIR overriding it.
#include "platform/http/trust_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "test/support/peer_processes.h"

namespace http {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

}  // namespace

void PrintTo(const TrustStore& store, std::ostream* out) {
  *out << "{file \"" << store.ca_file << "\", directories \"" << store.ca_dirs << "\"}";
}

namespace {

// What a layout holds, under its root: files ("path"), symbolic links
// ("path -> target") and hash-named certificates ("dir/"), which make a
// hashed directory.
void lay(const fs::path& root, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const auto arrow = entry.find(" -> ");
    const fs::path path = root / entry.substr(1, arrow == std::string::npos ? std::string::npos : arrow - 1);
    fs::create_directories(path.parent_path());
    if (arrow != std::string::npos) {
      fs::create_symlink(entry.substr(arrow + 4), path);
    } else if (entry.back() == '/') {
      fs::create_directories(path);
      std::ofstream(path / "3513523f.0") << "certificate\n";
    } else {
      std::ofstream(path) << "bundle\n";
    }
  }
}

// Each case under both choices of places a build can make: every place
// (the Linux files), and macOS's alone (the macOS file, and the libcxx
// build that runs its code paths here), which finds only /etc/ssl/cert.pem.
TEST(TrustStoreTest, FindsEachFamilysStoreAndHonoursTheVariables) {
  struct Expected {
    std::string ca_file, ca_dirs;  // "ROOT" stands for the fake root
  };
  struct Case {
    std::string family;
    std::vector<std::string> layout;
    std::string cert_file, cert_dir;  // the variables; empty: unset
    Expected every_place, macos_places;
  };
  const std::vector<Case> cases = {
      {"Debian, Ubuntu",
       {"/usr/share/ca-certificates/mozilla/a.crt", "/etc/ssl/certs/", "/etc/ssl/certs/ca-certificates.crt"},
       "",
       "",
       {"", "ROOT/etc/ssl/certs"},
       {"", ""}},
      {"RHEL 8, CentOS, Amazon Linux",
       {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
        "/etc/pki/tls/certs/ca-bundle.crt -> ../../ca-trust/extracted/pem/tls-ca-bundle.pem",
        "/etc/ssl/certs -> ../pki/tls/certs"},
       "",
       "",
       {"ROOT/etc/pki/tls/certs/ca-bundle.crt", ""},
       {"", ""}},
      {"Fedora, RHEL 9",
       {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/pki/ca-trust/extracted/pem/directory-hash/",
        "/etc/pki/tls/certs/ca-bundle.crt -> ../../ca-trust/extracted/pem/tls-ca-bundle.pem",
        "/etc/ssl/certs -> ../pki/tls/certs"},
       "",
       "",
       {"", "ROOT/etc/pki/ca-trust/extracted/pem/directory-hash"},
       {"", ""}},
      {"openSUSE, SLES",
       {"/etc/ssl/ca-bundle.pem", "/var/lib/ca-certificates/openssl/",
        "/etc/ssl/certs -> ../../var/lib/ca-certificates/openssl"},
       "",
       "",
       {"", "ROOT/etc/ssl/certs"},
       {"", ""}},
      {"openSUSE without the directory", {"/etc/ssl/ca-bundle.pem"}, "", "", {"ROOT/etc/ssl/ca-bundle.pem", ""}, {}},
      {"Alpine",
       {"/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/cert.pem -> certs/ca-certificates.crt"},
       "",
       "",
       {"ROOT/etc/ssl/certs/ca-certificates.crt", ""},
       {"ROOT/etc/ssl/cert.pem", ""}},
      {"Arch",
       {"/etc/ssl/certs/", "/etc/ssl/certs/ca-certificates.crt", "/etc/ssl/cert.pem -> certs/ca-certificates.crt"},
       "",
       "",
       {"", "ROOT/etc/ssl/certs"},
       {"ROOT/etc/ssl/cert.pem", ""}},
      {"macOS",
       {"/etc/ssl/cert.pem", "/etc/ssl/x509/"},
       "",
       "",
       {"ROOT/etc/ssl/cert.pem", ""},
       {"ROOT/etc/ssl/cert.pem", ""}},
      // macOS's own /etc/ssl/certs is empty; one that holds hash names
      // (a user's c_rehash) is not the system's store there.
      {"macOS with a hashed /etc/ssl/certs",
       {"/etc/ssl/cert.pem", "/etc/ssl/certs/"},
       "",
       "",
       {"", "ROOT/etc/ssl/certs"},
       {"ROOT/etc/ssl/cert.pem", ""}},
      {"no store at all", {"/etc/ssl/private/key.pem"}, "", "", {}, {}},
      {"SSL_CERT_FILE where a directory exists",
       {"/etc/ssl/certs/"},
       "/corp/ca.pem",
       "",
       {"/corp/ca.pem", "ROOT/etc/ssl/certs"},
       {"/corp/ca.pem", ""}},
      {"SSL_CERT_FILE where only a bundle exists",
       {"/etc/ssl/cert.pem"},
       "/corp/ca.pem",
       "",
       {"/corp/ca.pem", ""},
       {"/corp/ca.pem", ""}},
      {"SSL_CERT_DIR where a directory exists",
       {"/etc/ssl/certs/"},
       "",
       "/corp/certs:/more",
       {"", "/corp/certs:/more:ROOT/etc/ssl/certs"},
       {"", "/corp/certs:/more"}},
      {"SSL_CERT_DIR where only a bundle exists",
       {"/etc/ssl/ca-bundle.pem"},
       "",
       "/corp/certs",
       {"ROOT/etc/ssl/ca-bundle.pem", "/corp/certs"},
       {"", "/corp/certs"}},
      {"SSL_CERT_DIR where macOS's bundle exists",
       {"/etc/ssl/cert.pem"},
       "",
       "/corp/certs",
       {"ROOT/etc/ssl/cert.pem", "/corp/certs"},
       {"ROOT/etc/ssl/cert.pem", "/corp/certs"}},
      {"both variables",
       {"/etc/ssl/certs/", "/etc/ssl/cert.pem"},
       "/corp/ca.pem",
       "/corp/certs",
       {"/corp/ca.pem", "/corp/certs"},
       {"/corp/ca.pem", "/corp/certs"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string root = (dir.path() / "root").string();
    fs::create_directories(root);
    lay(root, c.layout);
    const auto rooted = [&](const Expected& expected) {
      TrustStore store{expected.ca_file, expected.ca_dirs};
      for (std::string* text : {&store.ca_file, &store.ca_dirs})
        for (std::size_t at; (at = text->find("ROOT")) != std::string::npos;) text->replace(at, 4, root);
      return store;
    };
    for (const auto& [system, expected] : {std::pair{"", c.every_place}, std::pair{"macOS", c.macos_places}}) {
      SCOPED_TRACE(c.family + (*system == '\0' ? ", every place" : ", macOS's places"));
      EXPECT_EQ(FindTrustStore(root, c.cert_file, c.cert_dir, system), rooted(expected));
    }
  }
}

// The process's own store, with the variables unset, is looked up among
// the places the build's option names: on Debian every place finds
// /etc/ssl/certs, macOS's places nothing.
TEST(TrustStoreTest, TriesThePlacesTheBuildNames) {
  EXPECT_EQ(kTrustStoreSystem, DRP_TRUST_STORE_SYSTEM);
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  const TrustStore found = FindTrustStore();
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
  EXPECT_EQ(found, FindTrustStore("", "", "", DRP_TRUST_STORE_SYSTEM));
}

// The directory is read a few entries at a time: a hash name behind
// hundreds of long names still makes it a hashed directory, and a
// directory of long names alone is not one.
TEST(TrustStoreTest, ReadsTheWholeDirectoryForAHashName) {
  for (const bool with_hash_name : {true, false}) {
    SCOPED_TRACE(with_hash_name ? "one hash name among them" : "no hash name");
    TempDir dir;
    const fs::path certs = dir.path() / "etc/ssl/certs";
    fs::create_directories(certs);
    // In the middle, whether the file system lists by age or by hash.
    for (int i = 0; i < 400; ++i) {
      if (i == 200 && with_hash_name) fs::create_symlink(std::string(200, 'c') + "7.pem", certs / "9d41c35a.1");
      std::ofstream(certs / (std::string(200, 'c') + std::to_string(i) + ".pem")) << "x\n";
    }
    std::ofstream(dir.path() / "etc/ssl/cert.pem") << "bundle\n";
    const std::string root = dir.path().string();
    EXPECT_EQ(FindTrustStore(root, "", "", ""), with_hash_name ? (TrustStore{"", root + "/etc/ssl/certs"})
                                                               : (TrustStore{root + "/etc/ssl/cert.pem", ""}));
  }
}

}  // namespace
}  // namespace http
