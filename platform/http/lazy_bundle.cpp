#include "platform/http/lazy_bundle.h"

#include <fcntl.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/http/subject_key.h"

namespace http {
namespace {

// The lookup method, made once for the process.
X509_LOOKUP_METHOD* lookupMethod(X509_LOOKUP_get_by_subject_fn find) {
  static X509_LOOKUP_METHOD* const method = [find] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("lazy PEM bundle");
    if (m != nullptr) X509_LOOKUP_meth_set_get_by_subject(m, find);
    return m;
  }();
  return method;
}

// A file as last seen: a change to any of these means it is read again.
using FileVersion = std::tuple<std::string, dev_t, ino_t, off_t, long long, long long>;

std::optional<FileVersion> versionOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
#ifdef __APPLE__
  const timespec modified = info.st_mtimespec;
#else
  const timespec modified = info.st_mtim;
#endif
  return FileVersion{path, info.st_dev, info.st_ino, info.st_size, modified.tv_sec, modified.tv_nsec};
}

#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;  // macOS: the pages are made as they are written
#endif

}  // namespace

LazyBundle::LazyBundle(std::string owned, std::string_view text, std::vector<BundleEntry> entries)
    : owned_(std::move(owned)),
      text_(owned_.empty() ? text : owned_),
      entries_(std::move(entries)),
      by_subject_(entries_.size()) {
  for (std::size_t i = 0; i < by_subject_.size(); ++i) by_subject_[i] = i;
  std::stable_sort(by_subject_.begin(), by_subject_.end(),
                   [this](std::size_t a, std::size_t b) { return entries_[a].subject_key < entries_[b].subject_key; });
}

LazyBundle::~LazyBundle() {
  if (mapping_ != nullptr) ::munmap(mapping_, text_.size());
}

std::unique_ptr<LazyBundle> LazyBundle::Index(std::string owned, std::string_view text) {
  auto entries = ScanBundle(owned.empty() ? text : owned);
  if (!entries) return nullptr;
  return std::unique_ptr<LazyBundle>(new LazyBundle(std::move(owned), text, std::move(*entries)));
}

std::unique_ptr<LazyBundle> LazyBundle::FromText(std::string text) {
  if (text.empty()) return nullptr;
  return Index(std::move(text), {});
}

const LazyBundle* LazyBundle::ForFile(const std::string& path) {
  static std::mutex mutex;
  static std::map<FileVersion, std::unique_ptr<LazyBundle>> bundles;
  const auto version = versionOf(path);
  if (!version) return nullptr;
  const std::lock_guard lock(mutex);
  if (const auto known = bundles.find(*version); known != bundles.end()) return known->second.get();
  const auto size = static_cast<std::size_t>(std::get<3>(*version));
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return nullptr;
  // Memory mapped with its pages made at once: a page fault for each page
  // of a fresh buffer costs more than the scan. Read rather than the file
  // mapped, which a file truncated meanwhile would turn into a SIGBUS.
  void* mapping = size == 0
                      ? MAP_FAILED
                      : ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | kPopulate, -1, 0);
  std::size_t got = 0;
  while (mapping != MAP_FAILED && got < size) {
    const ssize_t n = ::read(file, static_cast<char*>(mapping) + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(file);
  if (mapping == MAP_FAILED) return nullptr;
  if (got != size) {  // changed while read: OpenSSL reads it as it is then
    ::munmap(mapping, size);
    return nullptr;
  }
  auto bundle = Index({}, std::string_view(static_cast<const char*>(mapping), size));
  if (bundle == nullptr) ::munmap(mapping, size);
  else bundle->mapping_ = mapping;
  return bundles.emplace(*version, std::move(bundle)).first->second.get();
}

bool LazyBundle::AddTo(X509_STORE* store) const {
  X509_LOOKUP_METHOD* method = lookupMethod(&LazyBundle::FindBySubject);
  X509_LOOKUP* lookup = method == nullptr ? nullptr : X509_STORE_add_lookup(store, method);
  return lookup != nullptr && X509_LOOKUP_set_method_data(lookup, const_cast<LazyBundle*>(this)) == 1;
}

int LazyBundle::FindBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found) {
  const auto* bundle = static_cast<const LazyBundle*>(X509_LOOKUP_get_method_data(lookup));
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  if (type != X509_LU_X509 || bundle == nullptr || store == nullptr || name == nullptr) return 0;

  // The candidates in file order: those with the same key, or, for a name
  // without one, every certificate; OpenSSL's own comparison decides.
  const auto key = SubjectKey(name);
  std::vector<std::size_t> candidates;
  if (key) {
    const std::vector<std::size_t>& order = bundle->by_subject_;
    const auto key_of = [bundle](std::size_t i) { return bundle->entries_[i].subject_key; };
    const auto first =
        std::partition_point(order.begin(), order.end(), [&](std::size_t i) { return key_of(i) < *key; });
    const auto last = std::partition_point(first, order.end(), [&](std::size_t i) { return key_of(i) == *key; });
    candidates.assign(first, last);
  } else {
    candidates = bundle->by_subject_;
    std::sort(candidates.begin(), candidates.end());
  }

  bool added = false;
  for (const std::size_t index : candidates) {
    const BundleEntry& entry = bundle->entries_[index];
    const std::string certificate_der = DecodeBlock(bundle->text_, entry.base64_begin, entry.base64_end);
    const auto* p = reinterpret_cast<const unsigned char*>(certificate_der.data());
    X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(certificate_der.size()));
    if (certificate == nullptr) continue;
    if (X509_NAME_cmp(X509_get_subject_name(certificate), name) == 0 && X509_STORE_add_cert(store, certificate) == 1)
      added = true;
    X509_free(certificate);
  }
  if (!added) return 0;

  // The answer is the store's first of that name, as it is for a loaded file;
  // the store keeps the reference.
  if (X509_STORE_lock(store) != 1) return 0;
  X509_OBJECT* object = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* first = object == nullptr ? nullptr : X509_OBJECT_get0_X509(object);
  const bool answered = first != nullptr && X509_OBJECT_set1_X509(found, first) == 1;
  X509_STORE_unlock(store);
  if (answered) X509_free(first);  // the caller takes its own reference
  return answered ? 1 : 0;
}

}  // namespace http
