#include "project_open_text.h"

namespace qvr::app {

QString ProjectOpenFailureText(const QString& path, TProjectError error, const QString& system_reason,
                               const TLogTexts& texts) {
  QString reason;
  switch (error) {
    case TProjectError::None: return {};
    case TProjectError::Missing: reason = texts(105, {}); break;
    case TProjectError::Unreadable: reason = system_reason; break;
    case TProjectError::NotAProject: reason = texts(106, {}); break;
    case TProjectError::Damaged: reason = texts(107, {}); break;
  }
  return texts(104, {QStringLiteral("<#filename>=") + path, QStringLiteral("<#reason>=") + reason});
}

}  // namespace qvr::app
