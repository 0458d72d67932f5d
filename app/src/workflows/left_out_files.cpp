/*
 * Turns the files a job leaves out into text, once for the log and once for the question asked
 * before going on. Each file's reason comes from its stored errno value, or from its own Reason
 * text when that value is 0.
 */
#include "workflows/left_out_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "language/language.h"

namespace qvr::app {

namespace {
constexpr int kLog = 11;
}

QString TLeftOutFiles::ReasonText(const lang::TLanguage& texts, const TLeftOutFile& file) {
  // EACCES and EPERM share one text, as do ENOENT and ENOTDIR; any other errno falls back to the
  // system's own message.
  switch (file.Error) {
    case 0:
      return file.Reason;
    case EACCES:
    case EPERM:
      return texts.GetLangText(kLog, 111);
    case ENOENT:
    case ENOTDIR:
      return texts.GetLangText(kLog, 112);
    case EIO:
      return texts.GetLangText(kLog, 113);
    default:
      return QString::fromLocal8Bit(std::strerror(file.Error));
  }
}

QStringList TLeftOutFiles::LogLines(const lang::TLanguage& texts) const {
  QStringList lines;
  // Path and reason are HTML-escaped, so characters such as < or & in a file name appear as text
  // in the log line.
  for (const TLeftOutFile& file : files_)
    lines.append(texts.GetLangTextReplace(kLog, 110, {QStringLiteral("<#filename>=") + file.Path.toHtmlEscaped(),
                                                      QStringLiteral("<#reason>=") + ReasonText(texts, file).toHtmlEscaped()}));
  return lines;
}

QString TLeftOutFiles::Question(const lang::TLanguage& texts, int shown) const {
  QString list;
  for (int i = 0; i < Count() && i < shown; ++i)
    list += QStringLiteral("%1: %2\n").arg(files_[i].Path, ReasonText(texts, files_[i]));
  // Example: 12 files with shown 10 list 10 lines, then one more line that counts the other 2.
  if (Count() > shown) list += texts.GetLangTextReplace(kLog, 115, {QStringLiteral("<#files>=%1").arg(Count() - shown)}) + '\n';
  return texts.GetLangTextReplace(kLog, 114, {QStringLiteral("<#files>=%1").arg(Count()), QStringLiteral("<#list>=") + list});
}

// Only opens the file and reads nothing: returns errno when the open fails and 0 when it succeeds,
// closing the descriptor again.
int SourceOpenError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

}  // namespace qvr::app
