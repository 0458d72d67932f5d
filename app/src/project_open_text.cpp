/*
 * Turns a failed project open into one log message: the reason comes from the language texts for
 * each error kind, then the file name and the reason go into the "not opened" template.
 */
#include "project_open_text.h"

#include "language/text_ids.h"

namespace qvr::app {

QString ProjectOpenFailureText(const QString& path, TProjectError error, const QString& system_reason,
                               const lang::TLanguage& texts) {
  QString reason;
  switch (error) {
    // With no failure there is nothing to report, so callers get an empty string.
    case TProjectError::None: return {};
    case TProjectError::Missing:
      reason = lang::Text(texts, lang::kTextLogProjectMissing);
      break;
    case TProjectError::Unreadable: reason = system_reason; break;
    case TProjectError::NotAProject:
      reason = lang::Text(texts, lang::kTextLogNotAProject);
      break;
    case TProjectError::Damaged:
      reason = lang::Text(texts, lang::kTextLogProjectDamaged);
      break;
  }
  return lang::TextReplace(texts, lang::kTextLogProjectNotOpened,
                           {QStringLiteral("<#filename>=") + path, QStringLiteral("<#reason>=") + reason});
}

}  // namespace qvr::app
