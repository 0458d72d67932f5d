/*
 * Tests BuildMimeMessage and its helpers. It covers Base64 against known vectors, the headers and
 * parts of plain and HTML messages, the line length of a long body, and that line breaks in
 * addresses add no headers. The fixture makes a temporary folder named after the process id,
 * holding one small attachment, and removes the folder after each test.
 */
#include "mail/mime_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qvr::mail {
namespace {

TEST(Base64, KnownVectors) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},         {"f", "Zg=="},
                                                       {"fo", "Zm8="},     {"foo", "Zm9v"},
                                                       {"foobar", "Zm9vYmFy"}, {std::string("\xff\x00\x80", 3), "/wCA"}};
  // The cases cover padding with two, one and zero '=' signs, as well as bytes above 0x7F and a
  // NUL.
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64Encode(in), out) << in;
}

class MimeMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("qvr_mime_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    attachment_ = (folder_ / "GERMAN.ini").string();
    std::ofstream(attachment_, std::ios::binary) << "[1]\r\n0=Datei\r\n";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  std::string attachment_;
};

TEST_F(MimeMessageTest, PlainBodyWithTheAttachmentsThatExist) {
  // The attachments are a missing file, a real file and the folder itself, and only the real file
  // is expected in the text.
  TMailMessage message{"me@example.org", {"a@example.org", "b@example.org"}, "Neue Übersetzung", "Hello\r\n", false,
                       false, {(folder_ / "gone.ini").string(), attachment_, folder_.string()}};
  const std::string text = BuildMimeMessage(message, "BOUNDARY");
  EXPECT_NE(text.find("From: me@example.org\r\n"), std::string::npos);
  EXPECT_NE(text.find("To: a@example.org, b@example.org\r\n"), std::string::npos);
  // This subject holds non-ASCII text and is expected as a UTF-8 Base64 encoded word.
  EXPECT_NE(text.find("Subject: =?UTF-8?B?" + Base64Encode("Neue Übersetzung") + "?=\r\n"), std::string::npos);
  EXPECT_NE(text.find("Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"), std::string::npos);
  // The body is expected Base64 encoded even though it is plain ASCII.
  EXPECT_NE(text.find("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                      Base64Encode("Hello\r\n") + "\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("text/html"), std::string::npos);
  EXPECT_EQ(text.find("Disposition-Notification-To"), std::string::npos);
  // One attachment: the missing file and the folder are skipped.
  EXPECT_EQ(text.find("gone.ini"), std::string::npos);
  const auto first = text.find("Content-Disposition: attachment");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find("Content-Disposition: attachment", first + 1), std::string::npos);
  EXPECT_NE(text.find("filename=\"GERMAN.ini\"\r\n\r\n" + Base64Encode("[1]\r\n0=Datei\r\n") + "\r\n--BOUNDARY--\r\n"),
            std::string::npos);
}

TEST_F(MimeMessageTest, HtmlBodyHasAnEmptyPlainPartAndReadReceiptGoesToTheSender) {
  TMailMessage message{"me@example.org", {"a@example.org"}, "S", "<b>x</b>", true, true, {}};
  const std::string text = BuildMimeMessage(message, "B");
  EXPECT_NE(text.find("Disposition-Notification-To: me@example.org\r\n"), std::string::npos);
  const auto html = text.find("--B\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                              Base64Encode("<b>x</b>") + "\r\n");
  ASSERT_NE(html, std::string::npos);
  // With an HTML body, an empty plain part follows the HTML part: its blank line runs straight
  // into the closing boundary.
  EXPECT_NE(text.find("--B\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n--B--",
                      html),
            std::string::npos);
}

TEST(MimeMessage, LongBodyIsSplitIntoShortLines) {
  TMailMessage message{"me@example.org", {"a@example.org"}, "S", std::string(5000, 'x'), false, false, {}};
  const std::string text = BuildMimeMessage(message, "B");
  std::size_t start = 0;
  // Every line, the Base64 body included, is at most 78 characters without its CR LF. 5000 body
  // bytes encode to 6668 characters, so the body must be split.
  for (auto end = text.find("\r\n"); end != std::string::npos; start = end + 2, end = text.find("\r\n", start))
    EXPECT_LE(end - start, 78u);
  // The first LF directly follows the first CR, so it belongs to a CR LF pair.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
}

// A line break in an address would end its header and start another one.
TEST(MimeMessage, AddressesCannotAddHeaders) {
  TMailMessage message{"me@example.org\r\nBcc: spy@evil.test", {"a@example.org\nBcc: spy@evil.test"}, "S", "x",
                       false, true, {}};
  // CR LF or a NUL makes an address unsafe, while a quoted display name with angle brackets is
  // accepted.
  EXPECT_FALSE(IsHeaderSafeAddress(message.Sender));
  EXPECT_FALSE(IsHeaderSafeAddress(std::string("a@b\0", 4)));
  EXPECT_TRUE(IsHeaderSafeAddress("\"Ann Example\" <ann@example.org>"));
  const std::string text = BuildMimeMessage(message, "B");
  const std::string headers = text.substr(0, text.find("\r\n\r\n"));
  EXPECT_EQ(headers.find("\nBcc"), std::string::npos) << headers;
  // The bare LF in the recipient is dropped, so the injected text stays inside the To value on a
  // single header line.
  EXPECT_NE(headers.find("\r\nTo: a@example.orgBcc: spy@evil.test\r\n"), std::string::npos) << headers;
}

}  // namespace
}  // namespace qvr::mail
