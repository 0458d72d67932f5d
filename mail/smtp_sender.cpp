/*
 * Sends a built MIME message over SMTP with libcurl, either through one configured relay or
 * straight to each recipient's exchanger found by a TMxResolver. SendMail checks every address,
 * builds the text once and hands it to Deliver, which runs one conversation and streams the text
 * through ReadUpload. The stop flag is checked between deliveries and, through CheckStop, during a
 * transfer.
 */
#include "mail/smtp_sender.h"

#include <cstring>
#include <mutex>

#include "mail/curl_session.h"

namespace qvr::mail {

void EnsureCurlInitialised() {
  static std::once_flag once;
  // curl_global_init must precede any handle and is not thread-safe, so call_once runs it just
  // once even when mail and form posts start together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

struct TUpload {
  const std::string* Data;
  std::size_t Offset = 0;
};

// Returning 0 once Offset reaches the end tells libcurl the upload is complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<TUpload*>(user);
  const std::size_t room = size * count;
  const std::size_t left = upload->Data->size() - upload->Offset;
  const std::size_t n = left < room ? left : room;
  std::memcpy(buffer, upload->Data->data() + upload->Offset, n);
  upload->Offset += n;
  return n;
}

// Any nonzero return aborts the transfer, so setting the stop flag ends a conversation in
// progress.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

std::string Envelope(const std::string& address) {
  if (!address.empty() && address.front() == '<') return address;
  return "<" + address + ">";
}

// Where a delivery goes and who it is for.
struct TDelivery {
  std::string Host;
  std::vector<std::string> Recipients;
  bool Authenticate = false;
};

// One SMTP conversation. Returns CURLE_OK or the failure, with its text.
CURLcode Deliver(const TMailJob& job, const TDelivery& delivery, const std::string& text, const std::atomic<bool>& stop,
                 std::string& error_text) {
  EnsureCurlInitialised();
  TCurlHandle curl(curl_easy_init());
  if (!curl) {
    error_text = "cannot start a mail session";
    return CURLE_FAILED_INIT;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  // The path of an SMTP address is the name given in EHLO.
  const std::string host = delivery.Host.find(':') != std::string::npos && delivery.Host.front() != '['
                               ? "[" + delivery.Host + "]"
                               : delivery.Host;
  const std::string url = "smtp://" + host + ":" + std::to_string(job.Port) + "/quorvella.localdomain";
  TCurlList recipients;
  for (const auto& address : delivery.Recipients) {
    // curl_slist_append returns the list head, which is the same pointer once the list exists. The
    // old head is therefore released before reset so it is not freed.
    curl_slist* grown = curl_slist_append(recipients.get(), Envelope(address).c_str());
    if (!grown) return CURLE_OUT_OF_MEMORY;
    (void)recipients.release();
    recipients.reset(grown);
  }
  TUpload upload{&text};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, Envelope(job.Message.Sender).c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  // Credentials never go out in clear text: with them the server must take
  // STARTTLS; without them encryption is used where the server offers it.
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(delivery.Authenticate ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, job.ConnectTimeoutMs);
  // Milliseconds are rounded up to whole seconds, so 2500 ms gives 3 s and any nonzero value under
  // a second gives 1 s rather than 0.
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, (job.ResponseTimeoutMs + 999) / 1000);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, job.TotalTimeoutMs);
  // A connection that goes quiet is dropped even while data is being sent.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (job.ResponseTimeoutMs + 999) / 1000);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The transfer-info callback runs only with progress turned on, so this setting is what lets
  // CheckStop see the stop flag.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CheckStop);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stop));
  if (delivery.Authenticate) {
    curl_easy_setopt(h, CURLOPT_USERNAME, job.UserName.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, job.Password.c_str());
  }
  const CURLcode result = curl_easy_perform(h);
  if (result != CURLE_OK) error_text = error_buffer[0] ? error_buffer : curl_easy_strerror(result);
  return result;
}

}  // namespace

std::string AddressDomain(const std::string& address) {
  const auto at = address.rfind('@');
  if (at == std::string::npos) return {};
  std::string domain = address.substr(at + 1);
  while (!domain.empty() && (domain.back() == '>' || domain.back() == ' ')) domain.pop_back();
  return domain;
}

void SendMail(const TMailJob& job, TMxResolver& resolver, const TStatusSink& status, const std::atomic<bool>& stop) {
  const auto post = [&](const std::string& line) {
    if (status) status(line);
  };
  TMailMessage message = job.Message;
  // Addresses come from the configuration: one holding a line break would
  // add headers (a hidden "Bcc:") or SMTP commands. Nothing is sent then.
  std::vector<const std::string*> addresses = {&message.Sender};
  for (const auto& a : message.Recipients) addresses.push_back(&a);
  for (const auto& a : job.BlindCopies) addresses.push_back(&a);
  // The sender, recipients and blind copies are all checked before anything is built or sent.
  for (const std::string* address : addresses)
    if (!IsHeaderSafeAddress(*address)) {
      post("a mail address holds a control character; nothing was sent NUMBER : " +
           std::to_string(static_cast<int>(CURLE_BAD_FUNCTION_ARGUMENT)));
      return;
    }
  const std::string text = BuildMimeMessage(message, NewBoundary());
  post(job.Texts.Start);

  // Each recipient gets its own conversation with its domain's exchanger, without authentication.
  // A recipient with no exchanger is reported failed and the rest still go.
  if (job.DirectDelivery) {
    for (const auto& recipient : message.Recipients) {
      if (stop.load()) break;
      const auto exchanger = resolver.FindExchanger(AddressDomain(recipient));
      if (!exchanger) {
        post(job.Texts.Failed + recipient);
        continue;
      }
      std::string error;
      const CURLcode result = Deliver(job, {*exchanger, {recipient}, false}, text, stop, error);
      post((result == CURLE_OK ? job.Texts.Sent : job.Texts.Failed) + recipient);
    }
  } else if (!stop.load()) {
    // A relay gets one conversation for everyone, with blind copies added only to the envelope so
    // they never appear in the headers. A user name or a password turns on authentication.
    TDelivery delivery{job.Server, message.Recipients, !job.UserName.empty() || !job.Password.empty()};
    delivery.Recipients.insert(delivery.Recipients.end(), job.BlindCopies.begin(), job.BlindCopies.end());
    std::string error;
    const CURLcode result = Deliver(job, delivery, text, stop, error);
    if (result != CURLE_OK) {
      // A relay failure posts libcurl's text and code, then returns without posting the end line.
      post(error + " NUMBER : " + std::to_string(static_cast<int>(result)));
      return;
    }
    for (const auto& recipient : message.Recipients) post(job.Texts.Sent + recipient);
  }
  post(job.Texts.End);
}

}  // namespace qvr::mail
