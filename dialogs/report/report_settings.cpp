/*
 * Reads the four group-10 keys over the endpoint defaults, each replacing its default only when
 * present and non-empty, and writes all four back, the recipient list joined with ';'.
 */
#include "report/report_settings.h"

namespace qvr::dialogs {

qvr::mail::TReportEndpoints LoadReportEndpoints(const qvr::config::TConfigTable& table) {
  qvr::mail::TReportEndpoints endpoints;
  std::string value;
  if (table.ReadConfigValue("10.0", value) && !value.empty()) endpoints.BugServer = value;
  if (table.ReadConfigValue("10.1", value) && !value.empty()) endpoints.BurnerServer = value;
  if (table.ReadConfigValue("10.2", value) && !value.empty()) endpoints.SubmissionSender = value;
  // Recipients are taken only when the value splits into at least one address.
  if (table.ReadConfigValue("10.3", value) && !qvr::mail::SplitAddresses(value).empty())
    endpoints.SubmissionRecipients = qvr::mail::SplitAddresses(value);
  return endpoints;
}

void SaveReportEndpoints(const qvr::mail::TReportEndpoints& endpoints, qvr::config::TConfigTable& table) {
  std::string recipients;
  // Addresses a and b give "a;b"; an empty list writes an empty value.
  for (const auto& address : endpoints.SubmissionRecipients) recipients += (recipients.empty() ? "" : ";") + address;
  table.WriteConfigValue("10.0", endpoints.BugServer);
  table.WriteConfigValue("10.1", endpoints.BurnerServer);
  table.WriteConfigValue("10.2", endpoints.SubmissionSender);
  table.WriteConfigValue("10.3", recipients);
}

}  // namespace qvr::dialogs
