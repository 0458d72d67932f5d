#pragma once
// The rules behind the language tools, free of windows: names of languages,
// writing direction, the difference report against English and the text of
// a translation submission.

#include <QString>

#include "language/text_table.h"

namespace qvr::lang {

// The language name of a user's answer: trimmed, in capitals. Empty when it
// cannot name a new language (empty, or English, which always exists).
QString NewLanguageName(const QString& answer);

// True for the languages written right to left (Arabic, Hebrew). Takes a
// name ("ARABIC") or a file path ("/x/Arabic.ini"), ignoring case.
bool IsRightToLeftLanguage(const QString& name_or_path);

// The locale a shipped language is written for ("de" for GERMAN and
// GERMAN_2, "zh_TW" for CHINESEBIG5), by name or file path, ignoring case;
// empty for a language of the user's own making.
QString LocaleOfLanguage(const QString& name_or_path);

// For every section of `english` in file order: the section name in brackets
// followed by each "name=English value" whose value is empty or missing in
// `language`, or "Section [name] OK" when none is; an empty line after every
// section. Remark lines are skipped. Lines end in CR LF.
QString DifferenceReport(const TTextTable& english, const TTextTable& language);

// "Differences_" + the name in capitals + ".txt".
QString DifferenceFileName(const QString& language);

struct TLanguageSubmission {
  QString Language;
  QString Note;
  QString Name;
  bool PublishName = true;
  QString EMail;
  bool PublishEMail = true;
  QString Web;
  bool PublishWeb = true;
  QString Message;
};

enum class TSubmissionProblem { None, NoLanguage, BadEMail, BadName };

// The first thing wrong with a submission, checked in this order: the
// language name, the e-mail (needs an '@' and a '.'), the sender's name.
TSubmissionProblem CheckSubmission(const TLanguageSubmission& submission);

// The message text: one block per field, CR LF line ends, an empty line after each block.
QString SubmissionText(const TLanguageSubmission& submission);

}  // namespace qvr::lang
