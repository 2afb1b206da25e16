// What a scrub of a text must give, found the plain way, for the tests and
// the redaction fuzzer to check the redactor against.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

/// `text` with each stretch that overlapping occurrences of `secrets` cover
/// replaced by one `mark`; occurrences that only touch stay two marks.
inline std::string CoveredText(const std::string& text, const std::vector<std::string>& secrets,
                               std::string_view mark) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (const std::string& secret : secrets)
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1))
      found.emplace_back(at, at + secret.size());
  std::sort(found.begin(), found.end());
  std::string shown;
  std::size_t at = 0;
  for (std::size_t i = 0; i < found.size();) {
    std::size_t end = found[i].second;
    shown += text.substr(at, found[i].first - at);
    shown += mark;
    for (++i; i < found.size() && found[i].first < end; ++i) end = std::max(end, found[i].second);
    at = end;
  }
  return shown + text.substr(at);
}

}  // namespace testing_support
