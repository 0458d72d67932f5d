#pragma once
// libcurl set-up shared by the mail sender and the form post.

#include <curl/curl.h>

#include <memory>

namespace qvr::mail {

// Initialises libcurl once per process, before the first handle.
void EnsureCurlInitialised();

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;

struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlList = std::unique_ptr<curl_slist, TSlistDeleter>;

}  // namespace qvr::mail
