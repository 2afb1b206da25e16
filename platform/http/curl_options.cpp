/*
 * Asks the linked libcurl for an option's name; an id it lacks becomes decimal digits.
 */
#include "platform/http/curl_options.h"

namespace http {

std::string OptionName(CURLoption option) {
  const curl_easyoption* known = curl_easy_option_by_id(option);
  return known != nullptr && known->name != nullptr ? known->name : std::to_string(static_cast<int>(option));
}

}  // namespace http
