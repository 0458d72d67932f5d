/*
 * URL-encodes form fields, joins them into a urlencoded body and posts it with libcurl, collecting
 * the answer page. ReportFields supplies the fields, BuildFormBody turns them into the body and
 * PostForm sends it. PostForm sets Ok only for a 2xx status.
 */
#include "mail/form_post.h"

#include <cstring>

#include "mail/curl_session.h"

namespace qvr::mail {
namespace {

bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // The NUL check matters because strchr also finds the terminating NUL, so a zero byte would
  // otherwise pass unencoded instead of becoming %00.
  return c != '\0' && std::strchr("*@._-$!'()", c) != nullptr;
}

size_t CollectPage(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string EncodeFormValue(const std::string& value) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Each byte yields at most three characters. For example, "a b/é" in UTF-8 becomes
  // "a+b%2f%c3%a9".
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if (KeptAsIs(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string BuildFormBody(const TFormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    // Names go in unencoded. For example, {{"a","x y"},{"b",""}} gives "a=x+y&b=".
    body += name + "=" + EncodeFormValue(value);
  }
  return body;
}

TFormFields ReportFields(bool burner_report, const std::string& system_info, const std::string& message) {
  return {{"htm", burner_report ? "cdburners\\form_ok2.htm" : "bugs\\form_ok2.htm"},
          {"cache_info", system_info},
          {"cache_message", message}};
}

TPostResult PostForm(const std::string& url, const std::string& body, long timeout_ms) {
  EnsureCurlInitialised();
  TPostResult result;
  TCurlHandle curl(curl_easy_init());
  if (!curl) {
    result.Error = "cannot start a web session";
    return result;
  }
  TCurlList headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
  // No "Expect: 100-continue" round trip: the body goes out with the request.
  if (headers) curl_slist_append(headers.get(), "Expect:");
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl keeps only this pointer, so body has to stay alive until curl_easy_perform returns.
  // Here it lives for the whole call.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectPage);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.Page);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // libcurl's own detail is preferred, and curl_easy_strerror covers an empty error buffer.
    result.Error = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.HttpStatus);
  result.Ok = result.HttpStatus >= 200 && result.HttpStatus < 300;
  // A non-2xx answer keeps its page in Page and reports, for example, "HTTP 404" as the error.
  if (!result.Ok) result.Error = "HTTP " + std::to_string(result.HttpStatus);
  return result;
}

}  // namespace qvr::mail
