// The command line against a recording stand-in of the main window, and the
// same texts against the real window for what the window itself does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "main_window/FormMasterQVR.h"
#include "command_line/command_line.h"
#include "command_line/command_text.h"
#include "main_window/main_window_commands.h"
#include "command_line/startup_parameters.h"

using namespace qvr::app;

namespace {

// Stands in for the main window: each operation appends one text to `calls`, so a test compares
// the whole sequence in order; `running` is what OperationRunning reports.
class RecordingOperations : public TCommandOperations {
 public:
  QStringList calls;
  bool running = false;

  bool OperationRunning() const override { return running; }
  void OpenProject(const QString& path) override { calls << "open " + path; }
  void AddPaths(const QStringList& paths) override { calls << "add " + paths.join('|'); }
  void LoadPlaylists(const QStringList& playlists) override { calls << "playlists " + playlists.join('|'); }
  void RemoveTopLevelItem(const QString& text) override { calls << "remove " + text; }
  void RefreshActions(bool quiet) override { calls << (quiet ? "refresh quiet" : "refresh totals"); }
  void StartBurn() override { calls << "burn"; }
  void StartImageBurn(const QString& image_path) override { calls << "burn image " + image_path; }
  void RestoreAndRaise() override { calls << "raise"; }
  void EraseDisc() override { calls << "erase"; }
  void ShowDiscInfo() override { calls << "info"; }
  void DeleteAll() override { calls << "clear"; }
  void ShowDropWindow() override { calls << "fly"; }
  void SetBusyCursor(bool busy) override { calls << (busy ? "cursor busy" : "cursor normal"); }
  void ShowCommandError(const QString& text) override { calls << "error " + text; }
};

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Parent folders are made first, so names such as "docs/thesis.txt" work; the one-byte default
  // leaves the file present and not empty.
  QString MakeFile(const QString& name, const QByteArray& content = "x") {
    const QString path = dir_.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  // Each call writes list.txt again, replacing the previous list; lines are joined with LF and end
  // with one.
  QString MakeList(const QStringList& lines) { return MakeFile("list.txt", lines.join('\n').toUtf8() + '\n'); }

  QTemporaryDir dir_;
  RecordingOperations ops_;
  // Declared after ops_, so ops_ is built first and the reference held by the processor is valid.
  TCommandLineProcessor processor_{ops_};
};

// A lone project file is opened; beside another path it is added like any file.
TEST_F(CommandLineTest, StartupParametersOpenAProjectOrAddEveryPathInOrder) {
  const QString project = MakeFile("music.QvR");
  const QString file = MakeFile("a.txt");
  {
    RecordingOperations ops;
    TCommandLineProcessor processor(ops);
    EXPECT_TRUE(processor.ProcessStartup({project}));
    EXPECT_EQ(ops.calls, QStringList{"open " + project});
    EXPECT_TRUE(processor.StartupCommandDone());
  }
  {
    RecordingOperations ops;
    TCommandLineProcessor processor(ops);
    EXPECT_TRUE(processor.ProcessStartup({file, project}));
    EXPECT_EQ(ops.calls, QStringList{"add " + file + '|' + project});
  }
  // Only the first non-empty start-up parameters are interpreted.
  RecordingOperations ops;
  TCommandLineProcessor processor(ops);
  // Blank parameters are accepted but do not count as the start-up command; the next non-empty
  // call is handled and a repeat is ignored, so one add is recorded.
  EXPECT_TRUE(processor.ProcessStartup({" ", ""}));
  EXPECT_FALSE(processor.StartupCommandDone());
  EXPECT_TRUE(processor.ProcessStartup({file}));
  EXPECT_TRUE(processor.ProcessStartup({file}));
  EXPECT_EQ(ops.calls, QStringList{"add " + file});
}

TEST_F(CommandLineTest, EachWordHandlesItsListThenRunsItsAfterwardsStep) {
  struct Case {
    QString word;
    QStringList calls;  // after the list lines a, b, c were handled
    bool result;
  };
  const QString add = "add a|b|c";  // the lines keep their order
  const QStringList removes{"remove a", "remove b", "remove c"};
  const QList<Case> cases{
      {"R", removes + QStringList{"refresh totals", "raise"}, true},
      {"rb", removes + QStringList{"refresh totals", "burn"}, false},
      {"A", {add, "refresh totals"}, true},
      {"ab", {add, "refresh totals", "burn"}, false},
      {"B", {add, "refresh totals", "burn"}, false},
      {"E", {add, "refresh totals", "raise", "erase"}, true},
      {"i", {add, "refresh totals", "raise", "info"}, true},
      {"C", {add, "refresh totals", "raise", "clear"}, true},
      {"Fly", {add, "refresh totals", "fly"}, true},
      {"COPY", {add, "refresh totals"}, true},
      {"BISO", {"refresh totals"}, true},  // three lines: nothing is burnt
  };
  // The expected result is false exactly for the words whose calls end with a burn.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.toStdString());
    RecordingOperations ops;
    TCommandLineProcessor processor(ops);
    // A fresh list for each case, since handling deletes it.
    const QString list = MakeList({"a", "b", "c"});
    EXPECT_EQ(processor.ProcessForwarded({c.word, list}), c.result);
    QStringList expected{"cursor busy"};
    expected << c.calls;
    // Traced for "R": "refresh totals" is at index 3 of c.calls and at 4 in `expected` after
    // "cursor busy", so inserting at 4 puts "cursor normal" just before it; the busy cursor covers
    // the list work and ends before totals are refreshed.
    expected.insert(c.calls.indexOf("refresh totals") + 1, "cursor normal");
    EXPECT_EQ(ops.calls, expected);
    EXPECT_FALSE(QFile::exists(list)) << "the list file is deleted once handled";
  }
}

TEST_F(CommandLineTest, MissingOrEmptyListChangesNothingButTheWordStillActs) {
  // A missing list at start-up makes the call return false, yet refresh and burn still happen,
  // with no cursor calls.
  EXPECT_FALSE(processor_.ProcessStartup({"B", dir_.filePath("none.txt")}));
  EXPECT_EQ(ops_.calls, (QStringList{"refresh totals", "burn"}));

  ops_.calls.clear();
  // Lines of only blanks, CR and LF count as empty: nothing is added, but the file is still
  // deleted.
  const QString empty = MakeFile("empty.txt", "\n\r\n  \n");
  EXPECT_TRUE(processor_.ProcessForwarded({"A", empty}));
  EXPECT_EQ(ops_.calls, (QStringList{"cursor busy", "cursor normal", "refresh totals"}));
  EXPECT_FALSE(QFile::exists(empty));

  // A word alone refreshes nothing and logs no totals.
  ops_.calls.clear();
  // With no list argument neither the cursor nor the totals are touched.
  EXPECT_TRUE(processor_.ProcessForwarded({"e"}));
  EXPECT_EQ(ops_.calls, (QStringList{"raise", "erase"}));
}

TEST_F(CommandLineTest, ImageBurnNeedsExactlyOneExistingIsoFile) {
  const QString iso = MakeFile("disc.iso");
  const QString other = MakeFile("disc2.ISO");
  const QString text = MakeFile("notes.txt");
  struct Case {
    QStringList lines;
    bool burns;
  };
  // One existing ISO burns; two images, a non-ISO file or a missing file do not.
  const QList<Case> cases{{{iso}, true}, {{iso, other}, false}, {{text}, false}, {{dir_.filePath("gone.iso")}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.join(',').toStdString());
    RecordingOperations ops;
    TCommandLineProcessor processor(ops);
    const QString list = MakeList(c.lines);
    EXPECT_TRUE(processor.ProcessForwarded({"biso", list}));
    // Either the image burn or the totals refresh happens, not both, and the call returns true in
    // every case.
    EXPECT_EQ(ops.calls.contains("burn image " + iso), c.burns);
    EXPECT_EQ(ops.calls.contains("refresh totals"), !c.burns) << "an image burn ends the command at once";
    EXPECT_FALSE(QFile::exists(list));
  }
  // Deleting the list leaves the image it named in place.
  EXPECT_TRUE(QFile::exists(iso));
}

TEST_F(CommandLineTest, ListOfPlaylistsGoesToTheAudioCompilation) {
  // Lines with playlist extensions, in either letter case, go to LoadPlaylists in order instead of
  // AddPaths.
  const QString list = MakeList({"/m/one.M3U", "/m/two.asx"});
  processor_.ProcessForwarded({"A", list});
  EXPECT_TRUE(ops_.calls.contains("playlists /m/one.M3U|/m/two.asx"));
}

TEST_F(CommandLineTest, IgnoredWhileAnOperationRuns) {
  const QString list = MakeList({"a"});
  // While an operation runs, both entry points return true, call nothing and leave the list file.
  ops_.running = true;
  EXPECT_TRUE(processor_.ProcessForwarded({"B", list}));
  EXPECT_TRUE(processor_.ProcessStartup({"B", list}));
  EXPECT_TRUE(ops_.calls.isEmpty());
  EXPECT_TRUE(QFile::exists(list)) << "an ignored command leaves its list file alone";
}

TEST_F(CommandLineTest, OneHandedOverPathIsAddedOrOpened) {
  const QString project = MakeFile("my music.qvr");
  const QString folder = QFileInfo(MakeFile("some folder/x")).path();
  // A single path is handled the same whether forwarded as parameters or as one text: a project is
  // opened, a folder added.
  processor_.ProcessForwarded({project});
  processor_.ProcessForwardedText(folder);
  EXPECT_EQ(ops_.calls, (QStringList{"open " + project, "add " + folder}));

  // A word stays a command even beside a file of that name.
  ops_.calls.clear();
  // A file named E in the current folder does not turn the word into a path.
  MakeFile("E");
  const QString saved = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  processor_.ProcessForwarded({"E"});
  QDir::setCurrent(saved);
  EXPECT_EQ(ops_.calls, (QStringList{"raise", "erase"}));
}

// A typo in the first path must not make the second path a list file that is
// read and deleted: only the table's words are commands.
TEST_F(CommandLineTest, AFirstParameterThatIsNeitherPathNorWordIsRefusedAndTouchesNothing) {
  const QString thesis = MakeFile("docs/thesis.txt", "/etc/passwd\n");
  struct Case {
    QString first;
    QString shown;  // the parameter the message names
  };
  // A misspelt path, an unknown word and words that merely start or end like a table word are
  // refused alike.
  const QList<Case> cases{{dir_.filePath("docs/reprot.pdf"), dir_.filePath("docs/reprot.pdf")},
                          {"reprot", "reprot"},
                          {"XCOPY", "XCOPY"},
                          {"INSTALL", "INSTALL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.toStdString());
    // All three entry points record just this error and never read the second parameter as a list.
    const QStringList expected{"error " + NotAPathNorWordText(c.shown)};
    EXPECT_EQ(RefusedParametersText({c.first, thesis}), NotAPathNorWordText(c.shown));
    {
      RecordingOperations ops;
      TCommandLineProcessor processor(ops);
      EXPECT_TRUE(processor.ProcessStartup({c.first, thesis}));
      EXPECT_EQ(ops.calls, expected);
    }
    {
      RecordingOperations ops;
      TCommandLineProcessor processor(ops);
      EXPECT_TRUE(processor.ProcessForwarded({c.first, thesis}));
      EXPECT_EQ(ops.calls, expected);
    }
    {
      RecordingOperations ops;
      TCommandLineProcessor processor(ops);
      EXPECT_TRUE(processor.ProcessForwardedText(c.first + ' ' + thesis));
      EXPECT_EQ(ops.calls, expected);
    }
    EXPECT_TRUE(QFile::exists(thesis));
  }
  // Nothing is refused for a table word with its argument, an existing first path followed by a
  // missing one, or no parameters.
  EXPECT_EQ(RefusedParametersText({"b", thesis}), QString());
  EXPECT_EQ(RefusedParametersText({thesis, "missing"}), QString());
  EXPECT_EQ(RefusedParametersText({}), QString());
}

TEST_F(CommandLineTest, SeveralPathsAreAddedWholeAndInOrder) {
  const QString b = MakeFile("music/b track.mp3");
  const QString a = MakeFile("music/a track.flac");
  const QString c = MakeFile("music/c.wav");
  // Added in the order given, not sorted, in one AddPaths call.
  EXPECT_TRUE(processor_.ProcessForwarded({b, a, c}));
  EXPECT_EQ(ops_.calls, QStringList{"add " + b + '|' + a + '|' + c});

  // A missing one is named; the others are still added.
  ops_.calls.clear();
  const QString gone = dir_.filePath("music/gone.ogg");
  processor_.ProcessForwarded({c, gone, b});
  // The error naming the missing path comes before the add of the others.
  EXPECT_EQ(ops_.calls, (QStringList{"error " + NotAPathText(gone), "add " + c + '|' + b}));

  // A path with blanks typed without quotes arrives in pieces and is joined back.
  ops_.calls.clear();
  // Splitting at blanks mimics an unquoted path; the pieces are joined back into the existing
  // file's path.
  const QStringList pieces = b.split(' ');
  TCommandLineProcessor startup(ops_);
  EXPECT_TRUE(startup.ProcessStartup(pieces));
  EXPECT_EQ(ops_.calls, QStringList{"add " + b});
}

TEST_F(CommandLineTest, AFileThatCannotBeAListIsNeitherReadNorDeleted) {
  // 4096 bytes, nearly all NUL, starting with a path-like text: refused as a list, left in place,
  // and ReadListFile itself returns false.
  QByteArray image(4096, '\0');
  image.replace(0, 6, "/a.txt");
  const QString iso = MakeFile("disc.iso", image);
  EXPECT_TRUE(processor_.ProcessForwarded({"B", iso}));
  EXPECT_EQ(ops_.calls, QStringList{"error " + NotAListFileText(iso)});
  EXPECT_TRUE(QFile::exists(iso));
  QStringList lines;
  EXPECT_FALSE(ReadListFile(iso, lines));
}

TEST_F(CommandLineTest, WordsAndArgumentsSplitAsTyped) {
  // Words match ignoring case.
  for (const char* word : {"r", "RB", "biso", "A", "ab", "B", "e", "I", "c", "Fly", "copy"})
    EXPECT_TRUE(IsCommandWord(word)) << word;
  // The empty string, longer or unknown words, a word with a blank inside and an option are not
  // words.
  for (const char* other : {"", "INSTALLATION", "X", "AB C", "-h"}) EXPECT_FALSE(IsCommandWord(other)) << other;

  struct Case {
    QStringList parameters;
    QString word, argument;
    bool has_argument;
  };
  // The word is upper-cased and a single parameter is split at its first blank. Later parameters
  // are joined with single spaces and trimmed as a whole, so " /l " and "m " give "/l  m". A
  // blank-only argument still counts as present, but empty.
  const QList<Case> cases{
      {{"a", "/my lists/one.txt"}, "A", "/my lists/one.txt", true},
      {{"B /x y.txt"}, "B", "/x y.txt", true},
      {{"  ab ", " /l ", "m "}, "AB", "/l  m", true},
      {{"e"}, "E", "", false},
      {{"R", " "}, "R", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.join('|').toStdString());
    const TCommandWord command = SplitCommandWord(c.parameters);
    EXPECT_EQ(command.Word, c.word);
    EXPECT_EQ(command.Argument, c.argument);
    EXPECT_EQ(command.HasArgument, c.has_argument);
  }
}

TEST_F(CommandLineTest, HandOverKeepsEachParameterWhole) {
  const QStringList parameters{"A", "/media/My Music/list one.txt", QString::fromUtf8("/m/Caf\xC3\xA9 \xE6\x97\xA5.wav")};
  bool is_text = true;
  // Encoded parameters come back unchanged, blanks and non-ASCII included, and is_text reports
  // false.
  EXPECT_EQ(DecodeHandOver(EncodeHandOver(parameters), &is_text), parameters);
  EXPECT_FALSE(is_text);
  // Empty parameters and NUL characters inside one carry nothing.
  EXPECT_EQ(DecodeHandOver(EncodeHandOver({"", QString::fromUtf8("a\0b", 3), "c"})), (QStringList{"ab", "c"}));
  EXPECT_TRUE(EncodeHandOver({}).isEmpty());
  // A parameter that starts with U+FEFF keeps it: decoding must not leave it empty.
  const QStringList odd{"A", QString(QChar(0xFEFF)), QString(2, QChar(0xFEFF))};
  // Parameters made only of U+FEFF survive the round trip.
  EXPECT_EQ(DecodeHandOver(EncodeHandOver(odd)), odd);
  // An older sender's single text.
  EXPECT_EQ(DecodeHandOver(" A /l.txt ", &is_text), QStringList{"A /l.txt"});
  // Plain text from an older sender is trimmed and kept as one parameter, with is_text true.
  EXPECT_TRUE(is_text);
  // Text of only blanks gives no parameters.
  EXPECT_EQ(DecodeHandOver("  "), QStringList());
}

TEST_F(CommandLineTest, ListFilesAreUtf8WithLatin1Fallback) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList lines;
  };
  // A UTF-8 BOM is dropped, CR LF and LF both end lines, blank lines are skipped, and bytes that
  // are not valid UTF-8 are read as Latin-1.
  const QList<Case> cases{
      {"utf-8 with BOM and CR LF", "\xEF\xBB\xBF/m/Caf\xC3\xA9.wav\r\n/m/b c.wav\r\n", {"/m/Caf\u00e9.wav", "/m/b c.wav"}},
      {"latin-1", "/m/Caf\xE9.wav\n\n/m/x", {"/m/Caf\u00e9.wav", "/m/x"}},
      {"no final line end", "/only", {"/only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    ASSERT_TRUE(ReadListFile(MakeFile("l.txt", c.bytes), lines));
    EXPECT_EQ(lines, c.lines);
  }
  QStringList lines;
  // A missing file makes ReadListFile return false.
  EXPECT_FALSE(ReadListFile(dir_.filePath("missing"), lines));
}

TEST_F(CommandLineTest, RelativeParametersBecomeAbsoluteAndHelpIsRecognised) {
  const QString file = MakeFile("rel.txt");
  const QString saved = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  // The program name is dropped, an existing relative path becomes absolute against the current
  // folder, and a missing one stays as typed; the folder is restored right after the call.
  const QStringList parameters = StartupParameters({"quorvella", "A", "rel.txt", "missing.txt"});
  QDir::setCurrent(saved);
  EXPECT_EQ(parameters, (QStringList{"A", file, "missing.txt"}));
  // Only a lone "--help" is a help request.
  EXPECT_TRUE(IsHelpRequest({"--help"}));
  EXPECT_FALSE(IsHelpRequest({"--help", "x"}));
  EXPECT_TRUE(CommandLineHelpText().contains("BISO"));
}

TEST_F(CommandLineTest, HelpPrintsTheFormsAndEndsWithoutAWindow) {
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUORVELLA_HOME", dir_.filePath("home/"));
  // The minimal platform needs no display; the home points into the temp folder so the check below
  // can see that nothing was created.
  env.insert("QT_QPA_PLATFORM", "minimal");
  program.setProcessEnvironment(env);
  program.start(QVR_PROGRAM, {"--help"});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
  const QString out = QString::fromUtf8(program.readAllStandardOutput());
  // Each command form must appear in the help output.
  for (const char* word : {"PATH...", "LIST-FILE", " R ", " RB ", " BISO ", " AB, B ", " E ", " I ", " C ", " FLY "})
    EXPECT_TRUE(out.contains(word)) << word;
  EXPECT_FALSE(QDir(dir_.filePath("home")).exists()) << "nothing of a start is made";
}

// The same texts through the real main window.
class CommandLineWindowTest : public CommandLineTest {
 protected:
  // Offscreen unless the caller chose a platform; one QApplication serves the whole process.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // Home, data and settings all point into the test's temp folder before the window is built.
  // Image paths handed to the image workflow are collected in images_.
  void SetUp() override {
    CommandLineTest::SetUp();
    qputenv("QUORVELLA_HOME", dir_.filePath("home/").toLocal8Bit());
    qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("config"));
    window_ = std::make_unique<TFormMasterQVR>();
    commands_ = std::make_unique<TMainWindowCommands>(*window_, [this](const QString& p) { images_ << p; });
    processor_ = std::make_unique<TCommandLineProcessor>(*commands_);
  }
  // Torn down in reverse order, since the processor uses the commands and the commands use the
  // window.
  void TearDown() override {
    processor_.reset();
    commands_.reset();
    window_->CloseSequence();
    window_.reset();
    qunsetenv("QUORVELLA_HOME");
    qunsetenv("QVR_STARTUP_ANSWERS");
  }
  // Names of the top-level compilation items, comma-joined, so a test can compare them in order.
  QString TopNames() const {
    QStringList names;
    for (const auto& child : window_->Compilation().Root()->Children) names << child->Item.Name;
    return names.join(',');
  }

  std::unique_ptr<TFormMasterQVR> window_;
  std::unique_ptr<TMainWindowCommands> commands_;
  std::unique_ptr<TCommandLineProcessor> processor_;
  QStringList images_;
};

TEST_F(CommandLineWindowTest, AddListedPathsThenRemoveOnlyTopLevelItems) {
  const QString one = MakeFile("src/one.txt");
  const QString two = MakeFile("src/two.txt");
  const QString inner = MakeFile("src/folder/inner.txt");
  // Two files and a folder are added in list order, and the list file is deleted once handled.
  EXPECT_TRUE(processor_->ProcessStartup({"A", MakeList({one, two, QFileInfo(inner).path()})}));
  EXPECT_EQ(TopNames(), "one.txt,two.txt,folder");
  EXPECT_FALSE(QFile::exists(dir_.filePath("list.txt")));

  // Names inside a folder are not matched; top-level names and paths are, ignoring case.
  processor_->ProcessForwarded({"R", MakeList({"inner.txt", "TWO.TXT", one.toUpper()})});
  // inner.txt lies inside the folder and stays; TWO.TXT and the upper-cased path of one.txt match
  // their top-level items ignoring case.
  EXPECT_EQ(TopNames(), "folder");
}

TEST_F(CommandLineWindowTest, ImageBurnGoesToTheWindowsImageWorkflow) {
  const QString iso = MakeFile("a.iso");
  // The ISO goes to the image callback, and the compilation stays empty.
  processor_->ProcessForwarded({"BISO", MakeList({iso})});
  EXPECT_EQ(images_, QStringList{iso});
  EXPECT_EQ(TopNames(), "");
}

}  // namespace
