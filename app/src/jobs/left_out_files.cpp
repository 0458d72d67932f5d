/*
 * Builds texts from the list of left-out files: one escaped log line per file, and the question
 * asked before writing.
 */
#include "jobs/left_out_files.h"

#include "jobs/job_host.h"

namespace qvr::app {

QStringList TLeftOutFiles::LogLines(TJobHost& texts) const {
  QStringList lines;
  for (const TLeftOutFile& file : files_)
    lines.append(
        texts.Text(lang::kTextLogUnreadableFile, {QStringLiteral("<#filename>=") + file.Path.toHtmlEscaped(),
                                                  QStringLiteral("<#reason>=") + file.Reason.toHtmlEscaped()}));
  return lines;
}

// For example, 20 files with shown 15 list the first 15, then a "more" line with 5, and the
// question's count is 20. The paths and reasons here are not HTML-escaped.
QString TLeftOutFiles::Question(TJobHost& texts, int shown) const {
  QString list;
  for (int i = 0; i < Count() && i < shown; ++i) list += QStringLiteral("%1: %2\n").arg(files_[i].Path, files_[i].Reason);
  if (Count() > shown)
    list += texts.Text(lang::kTextLogMoreFiles, {QStringLiteral("<#files>=%1").arg(Count() - shown)}) + '\n';
  return texts.Text(lang::kTextLogUnreadableFilesQuestion,
                    {QStringLiteral("<#files>=%1").arg(Count()), QStringLiteral("<#list>=") + list});
}

}  // namespace qvr::app
