#pragma once
// The message for a project that could not be opened: "Cannot open FILE:
// why", from the language texts of the log.

#include <QString>
#include <QStringList>

#include "compilation/project_file.h"
#include "language/language.h"

namespace qvr::app {

// Empty for TProjectError::None. `system_reason` serves Unreadable.
QString ProjectOpenFailureText(const QString& path, TProjectError error, const QString& system_reason,
                               const lang::TLanguage& texts);

}  // namespace qvr::app
