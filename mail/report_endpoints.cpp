/*
 * Builds report post addresses from the endpoint settings and splits ';'-separated address lists.
 */
#include "mail/report_endpoints.h"

namespace qvr::mail {
namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string ReportUrl(const TReportEndpoints& endpoints, bool burner_report) {
  std::string server = burner_report ? endpoints.BurnerServer : endpoints.BugServer;
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server + kReportPath;
}

std::vector<std::string> SplitAddresses(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Looping while start <= size also visits the part after the last ';'. For example, "a;b; c;"
  // gives a, b and c, and an empty list gives nothing.
  while (start <= list.size()) {
    auto end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string part = Trimmed(list.substr(start, end - start));
    if (!part.empty()) out.push_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace qvr::mail
