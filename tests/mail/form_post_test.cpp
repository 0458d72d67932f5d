/*
 * Tests the form encoding of report fields, the report URL, address splitting, and PostForm
 * against a loopback server. The post test's handler runs on the server's thread. It reads the
 * request head, then exactly Content-Length body bytes, records both under a mutex, and answers
 * with a status line the test switches between posts.
 */
#include "mail/form_post.h"

#include <gtest/gtest.h>

#include <mutex>

#include "local_server.h"
#include "mail/report_endpoints.h"

namespace qvr::mail {
namespace {

using namespace qvr::testing;

TEST(FormEncoding, EachByteClass) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09", "AZaz09"},
      {"*@._-$!'()", "*@._-$!'()"},
      {"a b", "a+b"},
      {"bugs\\form_ok2.htm", "bugs%5cform_ok2.htm"},
      {"one\r\ntwo", "one%0d%0atwo"},
      {"a&b=c+d%e", "a%26b%3dc%2bd%25e"},
      {"\xc3\xa4\xff", "%c3%a4%ff"},
      {std::string("\0~", 2), "%00%7e"},
  };
  // Alphanumerics and *@._-$!'() pass unchanged and a space becomes '+'. Every other byte,
  // including NUL and '~', becomes '%' and two lowercase hex digits.
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeFormValue(in), out) << in;
}

TEST(FormEncoding, ReportBodyFieldsInOrder) {
  // The fields come in the order htm, cache_info, cache_message, and the first argument chooses
  // the page named in htm.
  EXPECT_EQ(BuildFormBody(ReportFields(false, "QuorvellaVersion=1.0\r\nDeviceBufferSize=2048", "It crashed & burned")),
            "htm=bugs%5cform_ok2.htm&cache_info=QuorvellaVersion%3d1.0%0d%0aDeviceBufferSize%3d2048"
            "&cache_message=It+crashed+%26+burned");
  EXPECT_EQ(BuildFormBody(ReportFields(true, "", "")), "htm=cdburners%5cform_ok2.htm&cache_info=&cache_message=");
}

TEST(ReportEndpoints, UrlAndAddressList) {
  TReportEndpoints endpoints;
  endpoints.BugServer = "http://127.0.0.1:8080/";
  EXPECT_EQ(ReportUrl(endpoints, false), "http://127.0.0.1:8080/dynamic/common/cgi-bin/d.exe");
  EXPECT_EQ(ReportUrl(endpoints, true).rfind(endpoints.BurnerServer, 0), 0u);
  // Splits at ';', trims the spaces and drops the empty entries.
  EXPECT_EQ(SplitAddresses(" a@x.test; ;b@y.test ;"), (std::vector<std::string>{"a@x.test", "b@y.test"}));
}

// Records one request and answers with a fixed page and status line.
struct TRecordedRequest {
  std::string Head, Body;
};

TEST(FormPost, ServerReceivesTheBodyByteForByteAndItsPageComesBack) {
  std::mutex mutex;
  TRecordedRequest request;
  std::string status_line = "200 OK";
  TLocalServer server([&](int fd) {
    std::string head, body;
    if (!ReadUntil(fd, "\r\n\r\n", head)) return;
    const auto at = head.find("Content-Length: ");
    // Without a Content-Length header the body is taken as empty. The offset 16 skips the header
    // name.
    const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    if (!ReadExactly(fd, length, body)) return;
    std::string status;
    {
      std::lock_guard lock(mutex);
      // The mutex guards request and status_line, because the handler writes them on the server's
      // thread while the test reads and changes them.
      request = {head, body};
      status = status_line;
    }
    const std::string page = "<html><head><title>Thank you</title></head><body>ok</body></html>";
    SendText(fd, "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                     std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  });
  TReportEndpoints endpoints;
  endpoints.BugServer = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string info = "DeviceName=HL-DT-ST \\ X\r\nReadCDR=YES";
  const std::string message = "Caf\xc3\xa9 & the =burn= failed\r\n";
  const std::string body = BuildFormBody(ReportFields(false, info, message));

  const TPostResult result = PostForm(ReportUrl(endpoints, false), body, 10000);
  EXPECT_TRUE(result.Ok) << result.Error;
  EXPECT_EQ(result.HttpStatus, 200);
  EXPECT_NE(result.Page.find("<title>Thank you</title>"), std::string::npos);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(request.Body,
              "htm=bugs%5cform_ok2.htm&cache_info=DeviceName%3dHL-DT-ST+%5c+X%0d%0aReadCDR%3dYES"
              "&cache_message=Caf%c3%a9+%26+the+%3dburn%3d+failed%0d%0a");
    EXPECT_EQ(request.Head.rfind("POST /dynamic/common/cgi-bin/d.exe HTTP/1.1\r\n", 0), 0u) << request.Head;
    EXPECT_NE(request.Head.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // Changed under the lock, so the next post is answered with status 500.
    status_line = "500 Internal Server Error";
  }
  // A 500 answer counts as a failure: Ok is false, HttpStatus keeps 500 and Error is filled.
  const TPostResult failed = PostForm(ReportUrl(endpoints, false), body, 10000);
  EXPECT_FALSE(failed.Ok);
  EXPECT_EQ(failed.HttpStatus, 500);
  EXPECT_FALSE(failed.Error.empty());
}

TEST(FormPost, UnreachableServerIsAnErrorNotAPage) {
  // Gets a port that was just free and is now closed, so the connection is refused.
  int port;
  { TLocalServer closed([](int) {}); port = closed.Port(); }  // nothing listens there any more
  const TPostResult result = PostForm("http://127.0.0.1:" + std::to_string(port) + "/x", "a=b", 5000);
  EXPECT_FALSE(result.Ok);
  EXPECT_FALSE(result.Error.empty());
  EXPECT_TRUE(result.Page.empty());
}

}  // namespace
}  // namespace qvr::mail
