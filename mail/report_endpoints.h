#pragma once
// Where reports and language submissions go. Each is a setting of its own
// (group 10 of the configuration file, read by the dialogs); these are the
// built-in defaults.

#include <string>
#include <vector>

namespace qvr::mail {

struct TReportEndpoints {
  std::string BugServer = "https://reports.quorvella.org";      // 10.0
  std::string BurnerServer = "https://burners.quorvella.org";   // 10.1
  std::string SubmissionSender = "translations@quorvella.org";  // 10.2
  // 10.3, addresses separated by ';'
  std::vector<std::string> SubmissionRecipients = {"languages@quorvella.org", "maintainers@quorvella.org"};
};

inline constexpr const char* kReportPath = "/dynamic/common/cgi-bin/d.exe";

// The post address of a report: the server with the report path.
std::string ReportUrl(const TReportEndpoints& endpoints, bool burner_report);

// Splits "a;b; c" into its trimmed, non-empty parts.
std::vector<std::string> SplitAddresses(const std::string& list);

}  // namespace qvr::mail
