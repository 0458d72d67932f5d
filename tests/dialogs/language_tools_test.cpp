/*
 * Runs the language tools against a real TLanguage loaded from a temporary languages folder. The
 * host's callbacks answer from the fixture: AskText returns answer_, and AskYesNo records the
 * question and returns yes_. Messages and list refills are recorded too. Each test sets those
 * answers, calls the tools, then checks the files on disk, the current language, and the prompts
 * and messages shown. After each test the windows the tools opened are deleted and the layout is
 * set back to left-to-right, so no test sees another's windows or direction.
 */
#include "language/LanguageTools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolBar>
#include <QVBoxLayout>

#include "language/FormEditLanguage.h"
#include "language/FormSendLanguage.h"
#include "language/language.h"
#include "sendmail/SendEmailThread.h"

using namespace qvr::lang;

namespace {

// An unreadable file gives "<missing>", so a comparison fails with a visible value instead of
// empty bytes.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An ASSERT in a helper ends only the helper. The test goes on, with the failure recorded.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The real English and reserved texts, a languages folder holding one
// German file (in mixed case, as users name them), and a host that records
// every question and message instead of showing boxes.
class LanguageToolsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, hence the statics. The
    // application is made once and kept for the process.
    static int argc = 1;
    static char name[] = "language_tools_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    const QString resources = qEnvironmentVariable("QVR_SOURCE_DIR") + QStringLiteral("/resources/");
    storage_.Add("languagereserved.ini", ReadAll(resources + "languagereserved.ini").toStdString());
    storage_.Add("english.ini", ReadAll(resources + "english.ini").toStdString());
    folder_ = dir_.path() + QStringLiteral("/languages/");
    QDir().mkpath(folder_);
    // The mixed-case name lets tests prove that "GERMAN" or "german" find and rewrite this file
    // rather than make a new upper-case one.
    WriteAll(folder_ + "German.ini", "[1]\r\n0=Datei\r\n");
    texts_ = std::make_unique<TLanguage>(storage_, folder_);
    // The tables are loaded before any tool reads or switches texts.
    texts_->LoadTextTables();
    // An empty answer_ stands for a cancelled input box.
    host_.AskText = [this](const QString&, const QString&) { return answer_; };
    host_.AskYesNo = [this](const QString& text) {
      questions_.append(text);
      return yes_;
    };
    host_.ShowMessage = [this](const QString& text) { messages_.append(text); };
    host_.RefillList = [this](const QString& name) { refilled_.append(name); };
    host_.Endpoints.SubmissionSender = "from@quorvella.test";
    host_.Endpoints.SubmissionRecipients = {"one@quorvella.test", "two@quorvella.test"};
  }
  void TearDown() override {
    // Editors and forms opened by the tools are top-level widgets and would otherwise pile up
    // across tests.
    for (QWidget* widget : QApplication::topLevelWidgets()) delete widget;
    QApplication::setLayoutDirection(Qt::LeftToRight);
  }
  // Sorted by name so listings from before and after can be compared.
  QStringList Files() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir_;
  QString folder_;
  qvr::storage::TFileStorage storage_;
  std::unique_ptr<TLanguage> texts_;
  TLanguageToolsHost host_;
  std::optional<QString> answer_;
  bool yes_ = true;
  QStringList questions_, messages_, refilled_;
};

TEST_F(LanguageToolsTest, NewLanguageStartsAsEnglishAndOpensTheEditor) {
  TLanguageTools tools(*texts_, host_);
  answer_ = QStringLiteral("  klingon ");
  // The answer is trimmed and upper-cased, and the new file holds the normalised English texts in
  // UTF-8. No question is asked, because no file of that name exists.
  EXPECT_EQ(tools.NewLanguage(), "KLINGON");
  EXPECT_EQ(ReadAll(folder_ + "KLINGON.ini"), texts_->EnglishTexts().Normalised().toUtf8());
  EXPECT_EQ(texts_->CurrentLanguageName(), "KLINGON");
  // The new language becomes current, and the list is refilled with it selected.
  EXPECT_EQ(refilled_, QStringList{"KLINGON"});
  EXPECT_TRUE(questions_.isEmpty());
  const auto editors = QApplication::topLevelWidgets();
  const auto editor = std::find_if(editors.begin(), editors.end(),
                                   [](QWidget* w) { return qobject_cast<TFormEditLanguage*>(w) != nullptr; });
  ASSERT_NE(editor, editors.end());
  EXPECT_EQ((*editor)->windowTitle(), "Editing Language :KLINGON");
}

TEST_F(LanguageToolsTest, NewLanguageRefusals) {
  TLanguageTools tools(*texts_, host_);
  const QStringList before = Files();
  // English in any case and an empty answer are refused, and so are names that would leave the
  // folder.
  for (const char* answer : {"english", " English ", "", "../outside", ".."}) {
    answer_ = QString::fromLatin1(answer);
    EXPECT_EQ(tools.NewLanguage(), "") << answer;
  }
  answer_.reset();  // the input box was cancelled
  EXPECT_EQ(tools.NewLanguage(), "");
  EXPECT_EQ(Files(), before);
  // Checks that no file was written into the folder above the languages folder.
  EXPECT_FALSE(QFile::exists(dir_.path() + "/OUTSIDE.ini"));
  EXPECT_TRUE(questions_.isEmpty());
  EXPECT_EQ(texts_->CurrentLanguageName(), "ENGLISH");
}

TEST_F(LanguageToolsTest, NewLanguageOverAnExistingOneAsksAndWritesTheSameFile) {
  TLanguageTools tools(*texts_, host_);
  answer_ = QStringLiteral("german");
  yes_ = false;
  // The existing file is found whatever its case. Answering no leaves it untouched and returns an
  // empty name.
  EXPECT_EQ(tools.NewLanguage(), "");
  EXPECT_EQ(ReadAll(folder_ + "German.ini"), "[1]\r\n0=Datei\r\n");
  EXPECT_EQ(questions_, QStringList{"Language already exists. Overwrite?GERMAN"});
  yes_ = true;
  EXPECT_EQ(tools.NewLanguage(), "GERMAN");
  // Answering yes overwrites the same mixed-case file; no GERMAN.ini appears next to it.
  EXPECT_EQ(ReadAll(folder_ + "German.ini"), texts_->EnglishTexts().Normalised().toUtf8());
  EXPECT_FALSE(Files().contains("GERMAN.ini")) << Files().join(",").toStdString();
}

TEST_F(LanguageToolsTest, DeletingTheCurrentLanguageKeepsItsTextsInMemory) {
  TLanguageTools tools(*texts_, host_);
  // German is made current before its file is deleted.
  texts_->SetLanguage("GERMAN", {});
  yes_ = false;
  EXPECT_FALSE(tools.DeleteLanguage("GERMAN"));
  EXPECT_TRUE(QFile::exists(folder_ + "German.ini"));
  yes_ = true;
  // A lower-case name is accepted.
  EXPECT_TRUE(tools.DeleteLanguage("german"));
  EXPECT_FALSE(QFile::exists(folder_ + "German.ini"));
  EXPECT_EQ(questions_.last(), "Are you sure to delete language :GERMAN");
  EXPECT_EQ(texts_->CurrentLanguageName(), "GERMAN");
  // The texts stay loaded after the file is gone, and the current language is unchanged.
  EXPECT_EQ(texts_->GetLangText(1, 0), "Datei");
  EXPECT_EQ(refilled_.last(), "GERMAN");
  questions_.clear();
  // English is refused before any question is asked.
  EXPECT_FALSE(tools.DeleteLanguage("ENGLISH"));
  EXPECT_TRUE(questions_.isEmpty());
  EXPECT_TRUE(QFile::exists(folder_ + "ENGLISH.INI"));
}

TEST_F(LanguageToolsTest, EditorSavesIntoTheLanguagesOwnFileOnlyAfterYes) {
  TLanguageTools tools(*texts_, host_);
  // A language without a file opens no editor.
  EXPECT_EQ(tools.EditLanguage("MISSING"), nullptr);
  TFormEditLanguage* editor = tools.EditLanguage("german");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle(), "Editing Language :GERMAN");
  // The editor shows the file with \n line ends.
  EXPECT_EQ(editor->Text(), "[1]\n0=Datei\n");
  auto* memo = editor->findChild<QPlainTextEdit*>("Memo");
  memo->setPlainText("[1]\n0=Ablage\n1=Bearbeiten");
  yes_ = false;
  // Closing asks whether to save. Answering no keeps the file and leaves the current language as
  // it was.
  editor->close();
  EXPECT_EQ(ReadAll(folder_ + "German.ini"), "[1]\r\n0=Datei\r\n");
  EXPECT_EQ(texts_->CurrentLanguageName(), "ENGLISH");

  editor = tools.EditLanguage("GERMAN");
  editor->findChild<QPlainTextEdit*>("Memo")->setPlainText("[1]\n0=Ablage\n1=Bearbeiten");
  yes_ = true;
  editor->close();
  EXPECT_EQ(questions_.last(), "Save language :GERMAN");
  // Saving writes CRLF line ends, adds one at the end, and makes the language current with its new
  // text readable.
  EXPECT_EQ(ReadAll(folder_ + "German.ini"), "[1]\r\n0=Ablage\r\n1=Bearbeiten\r\n");
  EXPECT_EQ(Files().filter("german", Qt::CaseInsensitive), QStringList{"German.ini"});
  EXPECT_EQ(texts_->CurrentLanguageName(), "GERMAN");
  EXPECT_EQ(texts_->GetLangText(1, 1), "Bearbeiten");
}

TEST_F(LanguageToolsTest, SubmissionFormChecksThenMailsTheFileToTheMakers) {
  std::vector<TSendEmailThread*> started;
  // The thread is collected instead of started, so the test owns it and deletes it at the end.
  host_.StartMail = [&](TSendEmailThread* thread) { started.push_back(thread); };
  TLanguageTools tools(*texts_, host_);
  // English is refused with a message, and the name is trimmed and upper-cased in it.
  EXPECT_EQ(tools.CreateSubmitForm(" english "), nullptr);
  EXPECT_EQ(messages_, QStringList{"Error please submit only languages different from \"ENGLISH\""});

  TFormSendLanguage* form = tools.CreateSubmitForm("GERMAN");
  ASSERT_NE(form, nullptr);
  // The language name cannot be changed in the form.
  EXPECT_FALSE(form->findChild<QLineEdit*>("EditLanguageName")->isEnabled());
  form->findChild<QLineEdit*>("EditName")->setText("Hans");
  form->findChild<QLineEdit*>("EditEMail")->setText("hans@example");
  // Send runs the submission checks, shows the message for the first problem, and starts no mail
  // until every check passes.
  form->Send();
  EXPECT_EQ(messages_.last(), "Invalid EMail!!!");
  form->findChild<QLineEdit*>("EditEMail")->setText("hans@example.de");
  form->findChild<QLineEdit*>("EditName")->setText("  ");
  form->Send();
  EXPECT_EQ(messages_.last(), "Invalid Name!!!");
  EXPECT_TRUE(started.empty());

  form->findChild<QLineEdit*>("EditName")->setText("Hans");
  form->Send();
  ASSERT_EQ(started.size(), 1u);
  TSendEmailThread* mail = started[0];
  EXPECT_TRUE(mail->DirectDelivery);
  EXPECT_FALSE(mail->HtmlBody || mail->ReadReceipt);
  EXPECT_EQ(mail->Subject, "QUORVELLA NEW LANGUAGE TRANSLATION");
  EXPECT_EQ(mail->Sender, "from@quorvella.test");
  EXPECT_EQ(mail->Recipients, QStringList({"one@quorvella.test", "two@quorvella.test"}));
  // The attachment is the language file at its real mixed-case path.
  EXPECT_EQ(mail->Attachments, QStringList{folder_ + "German.ini"});
  EXPECT_TRUE(mail->Body.startsWith("Language Name = GERMAN\r\n\r\n"));
  // Its box untouched, the e-mail goes out as authorised.
  EXPECT_TRUE(mail->Body.contains("EMail = hans@example.de\r\nEMail AUTHORIZED\r\n"));
  delete mail;
}

TEST_F(LanguageToolsTest, DifferenceReportOfACompleteAndOfAPartialTranslation) {
  TLanguageTools tools(*texts_, host_);
  // English gets no report; the empty path says so.
  EXPECT_EQ(tools.CheckDifferences("ENGLISH"), "");
  WriteAll(folder_ + "COMPLETE.ini", texts_->EnglishTexts().Normalised().toUtf8());
  // The lookup ignores case, and the report is saved next to the language files.
  const QString path = tools.CheckDifferences("complete");
  EXPECT_EQ(path, folder_ + "Differences_COMPLETE.txt");
  const QString report = QString::fromUtf8(ReadAll(path));
  // A complete copy reports every English section as OK.
  EXPECT_EQ(report.count("] OK\r\n\r\n"), static_cast<qsizetype>(texts_->EnglishTexts().Sections().size()));
  EXPECT_EQ(messages_.last(), "Differences file saved on:\n\n" + path);

  // The German file translates only text 0 of section 1. Section [1] is listed without that text,
  // and section [3] is listed as missing.
  const QString partial = QString::fromUtf8(ReadAll(tools.CheckDifferences("GERMAN")));
  EXPECT_TRUE(partial.startsWith("[1]\r\n")) << partial.left(80).toStdString();
  EXPECT_FALSE(partial.startsWith("[1]\r\n0=")) << "a translated text is listed";
  EXPECT_TRUE(partial.contains("[3]\r\n"));
}

TEST_F(LanguageToolsTest, LanguagePageButtonsAreEnabledAndActOnTheSelection) {
  QWidget page;
  auto* bar = new QToolBar(&page);
  // The page holds only the object names the tools look up: five actions, all disabled, and the
  // language list below.
  for (const char* name : {"ToolButtonCompileLanguage", "ToolButtonModifyLanguage", "ToolButtonDeleteLanguage",
                           "ToolButtonSubmitLanguage", "ToolButtonCheckLanguage"}) {
    QAction* action = bar->addAction(QString::fromLatin1(name));
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(false);
  }
  auto* list = new QListWidget(&page);
  list->setObjectName("ListBoxLanguages");
  list->addItems({"ENGLISH", "GERMAN"});
  list->setCurrentRow(1);
  // With no RefillList callback, the tools fill the page's own list again.
  host_.RefillList = nullptr;  // the page's own list is filled again
  TLanguageTools tools(*texts_, host_);
  // Attaching enables every action.
  tools.AttachToLanguagePage(&page);
  for (QAction* action : bar->actions()) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  // Delete acts on the selected row, GERMAN.
  page.findChild<QAction*>("ToolButtonDeleteLanguage")->trigger();
  EXPECT_EQ(questions_, QStringList{"Are you sure to delete language :GERMAN"});
  EXPECT_FALSE(QFile::exists(folder_ + "German.ini"));
  ASSERT_EQ(list->count(), 0) << "the folder holds no language file any more";
}

TEST_F(LanguageToolsTest, ArabicAndHebrewTurnTheLayoutRightToLeft) {
  WriteAll(folder_ + "ARABIC.ini", "[1]\r\n0=\xd9\x85\xd9\x84\xd9\x81\r\n");
  TLanguageTools tools(*texts_, host_);
  TFormEditLanguage* editor = tools.EditLanguage("ARABIC");
  ASSERT_NE(editor, nullptr);
  // Closing with yes_ true saves ARABIC and makes it current, which turns the whole application
  // right-to-left.
  editor->close();  // saving makes the language current
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
  // A left-to-right language sets the direction back.
  ApplyLanguageToApplication("GERMAN");
  EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

// Qt's own buttons and windows speak the chosen language, and English again after it.
TEST_F(LanguageToolsTest, QtsOwnTextsFollowTheLanguage) {
  // ENGLISH comes last, which leaves Qt's texts untranslated for the tests after this one.
  const std::pair<const char*, const char*> cases[] = {{"GERMAN", "&Ja"}, {"FRENCH", "&Oui"}, {"ENGLISH", "&Yes"}};
  for (const auto& [language, yes] : cases) {
    ApplyLanguageToApplication(language);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString(yes)) << language;
  }
}

}  // namespace
