#pragma once
// The message for a project that could not be opened: "Cannot open FILE:
// why", from the log section's texts.

#include <QString>
#include <QStringList>
#include <functional>

#include "compilation/project_file.h"

namespace qvr::app {

// Text `key` of the log section with "name=value" lines filled in.
using TLogTexts = std::function<QString(int key, const QStringList& replacements)>;

// Empty for TProjectError::None. `system_reason` serves Unreadable.
QString ProjectOpenFailureText(const QString& path, TProjectError error, const QString& system_reason,
                               const TLogTexts& texts);

}  // namespace qvr::app
