#pragma once
// The report form: field encoding, the body of the post and the post itself.

#include <string>
#include <utility>
#include <vector>

namespace qvr::mail {

// Letters, digits and * @ . _ - $ ! ' ( ) stay; a blank becomes '+'; any
// other byte becomes '%' and two lower-case hexadecimal digits.
std::string EncodeFormValue(const std::string& value);

using TFormFields = std::vector<std::pair<std::string, std::string>>;

// name=encoded value, joined by '&', in the given order.
std::string BuildFormBody(const TFormFields& fields);

// The report's fields: the answer page, the diagnostic report and the user's text.
TFormFields ReportFields(bool burner_report, const std::string& system_info, const std::string& message);

struct TPostResult {
  bool Ok = false;
  long HttpStatus = 0;
  std::string Page;   // the answer page (also on an HTTP error status)
  std::string Error;  // why nothing came back
};

// Posts `body` as application/x-www-form-urlencoded and returns the answer.
TPostResult PostForm(const std::string& url, const std::string& body, long timeout_ms = 60000);

}  // namespace qvr::mail
