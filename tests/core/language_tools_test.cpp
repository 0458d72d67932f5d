/*
 * Tests the language helpers on their own, with no window. They cover how a typed answer becomes a
 * new language name, right-to-left detection from a name or a path, locale lookup for every
 * shipped file, the difference report between the English table and a translation, the order of
 * the submission checks, and the submission mail body. Two tests read files under
 * QVR_SOURCE_DIR/resources, so that variable must point at the source tree.
 */
#include "language/language_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace qvr::lang {
namespace {

// Surrounding spaces are trimmed and the rest is upper-cased. An answer that is empty, blank or
// English in any case gives an empty name, which means the new language is refused.
TEST(LanguageTools, NewLanguageNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"english", ""}, {"  English ", ""}, {"", ""}, {"   ", ""}, {" german ", "GERMAN"}, {"Klingon_2", "KLINGON_2"}};
  // The raw answer is streamed into the failure message so a failing case names its input.
  for (const auto& [answer, name] : cases) EXPECT_EQ(NewLanguageName(QString::fromUtf8(answer)), name) << answer;
}

// Only the base name counts. "/arabic/GERMAN.ini" is false although its folder says arabic, and
// "ARABICA" is false, so the whole name must match, not a prefix. Case and the .ini/.INI extension
// are ignored.
TEST(LanguageTools, RightToLeftLanguages) {
  const std::pair<const char*, bool> cases[] = {{"ARABIC", true},           {"hebrew", true},
                                                {"/opt/q/Arabic.ini", true}, {"HEBREW.INI", true},
                                                {"GERMAN", false},          {"ARABICA", false},
                                                {"", false},                {"/arabic/GERMAN.ini", false}};
  for (const auto& [name, rtl] : cases) EXPECT_EQ(IsRightToLeftLanguage(QString::fromUtf8(name)), rtl) << name;
}

TEST(LanguageTools, EveryShippedLanguageHasALocale) {
  // If QVR_SOURCE_DIR is unset the folder is not found, and the count assertion below stops the
  // test.
  const QDir shipped(qEnvironmentVariable("QVR_SOURCE_DIR") + "/resources/languages");
  // Both spellings of the extension are listed so that files named in upper case are checked too.
  const QStringList files = shipped.entryList({"*.ini", "*.INI"}, QDir::Files);
  // This keeps the loop below from passing with nothing in it when the folder is wrong.
  ASSERT_GT(files.size(), 30);
  for (const QString& file : files) EXPECT_FALSE(LocaleOfLanguage(shipped.filePath(file)).isEmpty()) << file.toStdString();
  // A numbered suffix such as _2 still maps to its locale. Names match in any case once the folder
  // and extension are stripped, and an unknown language gives an empty locale.
  const std::pair<const char*, const char*> cases[] = {
      {"GERMAN_2", "de"}, {"chinesebig5", "zh_TW"}, {"/x/Japanese.INI", "ja"}, {"VALENCIAN", "ca"}, {"KLINGON", ""}};
  for (const auto& [name, locale] : cases) EXPECT_EQ(LocaleOfLanguage(name), QString(locale)) << name;
}

TEST(LanguageTools, DifferenceReportListsMissingAndEmptyTextsPerSection) {
  TTextTable english, language;
  // English has a comment line, a blank line and a line "=orphan" with no number. The translation
  // leaves text 1 of [1] blank, omits section [2] and completes [3].
  english.LoadLines(QStringLiteral("[1]\n//Main window\n0=File\n1=Edit %0D%0A<#x>\n\n[2]\n0=Yes\n=orphan\n[3]\n5=Five\n"));
  language.LoadLines(QStringLiteral("[1]\n0=Datei\n1=   \n[3]\n5=Fuenf\n"));
  // A blank translation counts as missing. The English line is copied verbatim, escapes included,
  // and neither the comment nor the numberless line is reported. Each block ends with an empty
  // line, and every line ends with CRLF.
  EXPECT_EQ(DifferenceReport(english, language),
            "[1]\r\n1=Edit %0D%0A<#x>\r\n\r\n"
            "[2]\r\n0=Yes\r\n\r\n"
            "Section [3] OK\r\n\r\n");
  // The name is trimmed and upper-cased before it goes into the file name.
  EXPECT_EQ(DifferenceFileName(QStringLiteral(" german")), "Differences_GERMAN.txt");
}

TEST(LanguageTools, CompleteTranslationReportsEverySectionOk) {
  QFile file(qEnvironmentVariable("QVR_SOURCE_DIR") + QStringLiteral("/resources/english.ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TTextTable english;
  english.LoadLines(DecodeLanguageBytes(file.readAll()));
  ASSERT_GT(english.Sections().size(), 20u);
  // Comparing a table with itself leaves every section complete.
  const QStringList lines = DifferenceReport(english, english).split(QStringLiteral("\r\n"));
  // Each section gives "Section [n] OK" and an empty line. The final CRLF adds one more empty
  // piece to the split, so 21 sections would give 43 pieces.
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(english.Sections().size()) * 2 + 1);
  for (std::size_t i = 0; i < english.Sections().size(); ++i) {
    EXPECT_EQ(lines[2 * i], "Section [" + english.Sections()[i].Name + "] OK");
    EXPECT_EQ(lines[2 * i + 1], "");
  }
}

// Together the cases fix the order of the checks. A bad e-mail with a blank name reports BadEMail,
// and a blank language with a bad e-mail reports NoLanguage. So the language is checked first,
// then the e-mail, then the name. The e-mail needs both an '@' and a point.
TEST(LanguageTools, SubmissionChecksInOrder) {
  const struct {
    const char *language, *email, *name;
    TSubmissionProblem problem;
  } cases[] = {
      {"GERMAN", "hans@example", "Hans", TSubmissionProblem::BadEMail},  // an '@' but no point
      {"GERMAN", "hans.example", "Hans", TSubmissionProblem::BadEMail},
      {"GERMAN", "", "", TSubmissionProblem::BadEMail},
      {"GERMAN", "h@x.de", "  ", TSubmissionProblem::BadName},
      {"  ", "bad", "", TSubmissionProblem::NoLanguage},
      {"GERMAN", "h@x.de", "Hans", TSubmissionProblem::None},
  };
  for (const auto& c : cases) {
    TLanguageSubmission submission;
    submission.Language = QString::fromUtf8(c.language);
    submission.EMail = QString::fromUtf8(c.email);
    submission.Name = QString::fromUtf8(c.name);
    EXPECT_EQ(CheckSubmission(submission), c.problem) << c.language << " " << c.email << " " << c.name;
  }
}

TEST(LanguageTools, SubmissionText) {
  // Field order, as the expected text shows: language, note, name, name authorised, e-mail, e-mail
  // authorised, web, web authorised, note to the makers.
  const TLanguageSubmission submission{"GERMAN", "Formal\nwording", "Hans", true, "h@x.de", false, "", true, "Hi"};
  // Each field is a "Key = value" line. Each flag adds an AUTHORIZED or NOT AUTHORIZED line, and
  // an empty line ends each block. The note's own \n becomes CRLF, and the empty web address is
  // still written.
  EXPECT_EQ(SubmissionText(submission),
            "Language Name = GERMAN\r\n\r\n"
            "Language Note = Formal\r\nwording\r\n\r\n"
            "Name = Hans\r\nName AUTHORIZED\r\n\r\n"
            "EMail = h@x.de\r\nEMail NOT AUTHORIZED\r\n\r\n"
            "WEB = \r\nWEB AUTHORIZED\r\n\r\n"
            "Note for Ostvandik = Hi\r\n\r\n");
}

}  // namespace
}  // namespace qvr::lang
