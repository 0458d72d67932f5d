#pragma once
// The report servers and submission addresses as configuration settings:
// group 10 of the configuration table, each key falling back to its default.
//   10.0 bug report server   10.1 burner report server
//   10.2 submission sender   10.3 submission recipients, separated by ';'

#include "config/config_table.h"
#include "mail/report_endpoints.h"

namespace qvr::dialogs {

qvr::mail::TReportEndpoints LoadReportEndpoints(const qvr::config::TConfigTable& table);
void SaveReportEndpoints(const qvr::mail::TReportEndpoints& endpoints, qvr::config::TConfigTable& table);

}  // namespace qvr::dialogs
