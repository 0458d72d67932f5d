/*
 * Implements the language rules that need no window: language names from user input or file paths,
 * shipped names mapped to locales, a language table compared against English, and a translation
 * submission checked and formatted. Each function works only on its arguments, and every text
 * built here ends its lines with kCrLf.
 */
#include "language/language_tools.h"

#include <QFileInfo>
#include <QHash>

#include "language/language.h"

namespace qvr::lang {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// Trims before upper-casing and compares after, so " english " and "English" both give empty,
// while " German" gives "GERMAN".
QString NewLanguageName(const QString& answer) {
  const QString name = answer.trimmed().toUpper();
  if (name.isEmpty() || name == QLatin1String(kEnglish)) return {};
  return name;
}

// completeBaseName drops the folder and the last suffix, so "/x/Arabic.ini" becomes "Arabic", then
// "ARABIC"; a bare name has no suffix and passes through unchanged.
bool IsRightToLeftLanguage(const QString& name_or_path) {
  const QString name = QFileInfo(name_or_path).completeBaseName().trimmed().toUpper();
  return name == QLatin1String("ARABIC") || name == QLatin1String("HEBREW");
}

QString LocaleOfLanguage(const QString& name_or_path) {
  // Built once, on the first call. Keys are in capitals to match the upper-cased lookup, and
  // value() returns an empty string for any other name.
  static const QHash<QString, QString> kLocales = {
      {"ARABIC", "ar"},      {"BELARUSSIAN", "be"},  {"CATALAN", "ca"},   {"CHINESEBIG5", "zh_TW"},
      {"CHINESEGB", "zh_CN"}, {"CROATIAN_FUN", "hr"}, {"CZECH", "cs"},     {"DUTCH", "nl"},
      {"ENGLISH", "en"},     {"FRENCH", "fr"},       {"GALEGO", "gl"},    {"GERMAN", "de"},
      {"GERMAN_2", "de"},    {"HEBREW", "he"},       {"HELLENIC", "el"},  {"ITALIANO", "it"},
      {"JAPANESE", "ja"},    {"KOREAN", "ko"},       {"LITHUANIAN", "lt"}, {"MACEDONIAN", "mk"},
      {"MAGYAR", "hu"},      {"NORSK", "nb"},        {"POLISH", "pl"},    {"PORTUGUESE", "pt"},
      {"ROMANA", "ro"},      {"RUSSIAN", "ru"},      {"RUSSIAN_2", "ru"}, {"SERBIAN", "sr"},
      {"SLOVAK", "sk"},      {"SLOVENIAN", "sl"},    {"SPANISH", "es"},   {"SUOMI", "fi"},
      {"SVENSKA", "sv"},     {"TURKISH", "tr"},      {"UKRAINIAN", "uk"}, {"VALENCIAN", "ca"},
  };
  return kLocales.value(QFileInfo(name_or_path).completeBaseName().trimmed().toUpper());
}

QString DifferenceReport(const TTextTable& english, const TTextTable& language) {
  QString report;
  // Only English sections and names are walked, so a section or name that exists only in
  // `language` never appears in the report.
  for (const TTextSection& section : english.Sections()) {
    bool missing_any = false;
    for (const QString& line : section.Lines) {
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      if (equals < 0) continue;  // a remark
      const QString name = line.left(equals).trimmed();
      if (name.isEmpty()) continue;
      // A value of only spaces counts as untranslated. The header goes out before the first gap of
      // a section, and the English value is copied untrimmed: " 5 = Compile" gives "5= Compile".
      if (!language.Value(section.Name, name).trimmed().isEmpty()) continue;
      if (!missing_any) report += QLatin1Char('[') + section.Name + QLatin1Char(']') + kCrLf;
      missing_any = true;
      report += name + QLatin1Char('=') + line.mid(equals + 1) + kCrLf;
    }
    if (!missing_any) report += QStringLiteral("Section [") + section.Name + QStringLiteral("] OK") + kCrLf;
    report += kCrLf;
  }
  return report;
}

QString DifferenceFileName(const QString& language) {
  return QStringLiteral("Differences_") + language.trimmed().toUpper() + QStringLiteral(".txt");
}

TSubmissionProblem CheckSubmission(const TLanguageSubmission& submission) {
  if (submission.Language.trimmed().isEmpty()) return TSubmissionProblem::NoLanguage;
  // Only checks that both characters appear somewhere in the untrimmed text; an empty e-mail fails
  // here before the name is checked.
  if (!submission.EMail.contains(QLatin1Char('@')) || !submission.EMail.contains(QLatin1Char('.')))
    return TSubmissionProblem::BadEMail;
  if (submission.Name.trimmed().isEmpty()) return TSubmissionProblem::BadName;
  return TSubmissionProblem::None;
}

QString SubmissionText(const TLanguageSubmission& s) {
  const auto authorised = [](const char* what, bool yes) -> QString {
    return QLatin1String(what) + (yes ? QStringLiteral(" AUTHORIZED") : QStringLiteral(" NOT AUTHORIZED")) + kCrLf;
  };
  // A memo's own line breaks become CR LF as well.
  const auto lines = [](QString text) -> QString {
    // CR LF is first folded to LF so it is not doubled: "a\r\nb\nc" becomes "a\r\nb\r\nc". A lone
    // CR is left as it is.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), kCrLf);
  };
  QString text;
  text += QStringLiteral("Language Name = ") + s.Language + kCrLf + kCrLf;
  text += QStringLiteral("Language Note = ") + lines(s.Note) + kCrLf + kCrLf;
  // Each publish line ends in its own CR LF, and the kCrLf after it makes the block's empty line.
  text += QStringLiteral("Name = ") + s.Name + kCrLf + authorised("Name", s.PublishName) + kCrLf;
  text += QStringLiteral("EMail = ") + s.EMail + kCrLf + authorised("EMail", s.PublishEMail) + kCrLf;
  text += QStringLiteral("WEB = ") + s.Web + kCrLf + authorised("WEB", s.PublishWeb) + kCrLf;
  text += QStringLiteral("Note for Ostvandik = ") + lines(s.Message) + kCrLf + kCrLf;
  return text;
}

}  // namespace qvr::lang
