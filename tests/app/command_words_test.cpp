// The command words end to end with two real processes: a first instance of
// the program on the virtual recorder (time scale 0) and later starts that
// hand it their parameters and end. The first instance answers its
// questions from an answers file and writes its state to a file
// (QVR_SCRIPTED_SESSION); the test waits for that state with a bounded poll,
// and reads discs back through the recorder's export and xorriso.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "compilation/compilation.h"
#include "compilation/project_file.h"
#include "single_instance.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/export.h"
#include "qvr/vdrive/media.h"
#include "virtual_recorder_home.h"
#include "test_files.h"
#include "test_wave.h"

namespace {

constexpr int kWaitMs = 60000;
constexpr int kPollMs = 50;

// What the first instance wrote to its state file.
struct TState {
  QStringList Tree;  // paths inside the compilation, folders with a trailing slash
  bool Running = false;
  bool Holding = false;  // a question is held open
  QStringList Questions;
  QStringList Notices;
  QJsonArray Commands;
  int DataBurns = 0;
  int AudioBurns = 0;
  int Erases = 0;
  QString Log;

  QStringList TopLevel() const {
    QStringList top;
    for (const QString& path : Tree)
      if (!path.chopped(path.endsWith('/') ? 1 : 0).contains('/')) top.append(path);
    return top;
  }
  std::string Describe() const {
    return QString("tree %1, running %2, questions %3, notices %4, burns %5, erases %6, log: %7")
        .arg(Tree.join(" | "))
        .arg(Running)
        .arg(Questions.join(" | "), Notices.join(" | "))
        .arg(DataBurns)
        .arg(Erases)
        .arg(Log.right(1500))
        .toStdString();
  }
};

QStringList Strings(const QJsonValue& value) {
  QStringList out;
  for (const QJsonValue& item : value.toArray()) out.append(item.toString());
  return out;
}

QByteArray Md5Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Md5);
  hash.addData(&file);
  return hash.result().toHex();
}

// Every file under root as relative path -> MD5.
QMap<QString, QByteArray> TreeDigests(const QString& root) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out.insert(QDir(root).relativeFilePath(path), Md5Of(path));
  }
  return out;
}

// Runs a tool to its end; its error output when it fails.
QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000)) return program + " did not finish";
  return process.exitCode() == 0 ? QString() : QString::fromLocal8Bit(process.readAllStandardError());
}

class CommandWordsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "command_words_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.path() + "/home/";
    src_ = dir_.path() + "/src/";
    session_ = dir_.path() + "/session";
    QDir().mkpath(src_);
    QDir().mkpath(session_);
    QString error;
    ASSERT_TRUE(PrepareVirtualRecorderHome(dir_.path(), home_, &error)) << error.toStdString();
    program_ = QStringLiteral(QVR_PROGRAM);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
    env_.insert("QVR_SCRIPTED_SESSION", session_);
    // The instances meet in a runtime folder of the test's own.
    QDir().mkpath(dir_.path() + "/run");
    QFile::setPermissions(dir_.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_.insert("XDG_RUNTIME_DIR", dir_.path() + "/run");
    set_ = std::make_unique<qvr::vdrive::DriveSet>(QString(home_ + "vdrive").toStdString());
  }

  void TearDown() override {
    if (first_ && first_->state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(first_->processId()), SIGTERM);
      if (!first_->waitForFinished(30000)) first_->kill();
      first_->waitForFinished();
    }
    qunsetenv("QUORVELLA_HOME");
  }

  qvr::vdrive::Drive& Drive() { return *set_->At(0); }
  void Insert(const char* medium) {
    std::string error;
    ASSERT_TRUE(Drive().Insert(*qvr::vdrive::MediaKindFromName(medium), {}, &error)) << error;
  }

  QString MakeFile(const QString& relative, const QByteArray& bytes) { return WriteTestFile(src_ + relative, bytes); }
  // A list file of the given lines (UTF-8).
  QString MakeList(const QString& name, const QStringList& lines) {
    return MakeFile("lists/" + name, (lines.join('\n') + '\n').toUtf8());
  }
  void SetAnswers(const QStringList& answers) {
    QFile file(session_ + "/answers");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(answers.join('\n').toUtf8());
  }

  bool ReadState(TState& state) const {
    QFile file(session_ + "/state.json");
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (json.isEmpty()) return false;
    state.Tree = Strings(json["tree"]);
    state.Running = json["running"].toBool();
    state.Holding = json["holding"].toBool();
    state.Questions = Strings(json["questions"]);
    state.Notices = Strings(json["notices"]);
    state.Commands = json["commands"].toArray();
    state.DataBurns = json["data_burns"].toInt();
    state.AudioBurns = json["audio_burns"].toInt();
    state.Erases = json["erases"].toInt();
    state.Log = json["log"].toString();
    return true;
  }
  // Polls the state file until `done` holds (at most kWaitMs); the last state read.
  TState WaitForState(const std::function<bool(const TState&)>& done) const {
    TState state;
    QDeadlineTimer deadline(kWaitMs);
    while (!(ReadState(state) && done(state)) && !deadline.hasExpired()) QThread::msleep(kPollMs);
    return state;
  }
  TState State() const {
    TState state;
    EXPECT_TRUE(ReadState(state));
    return state;
  }

  // The first instance, with its start-up parameters; returns once it has written its state.
  void StartFirst(const QStringList& arguments) {
    QFile::remove(session_ + "/state.json");
    first_ = std::make_unique<QProcess>();
    first_->setProcessEnvironment(env_);
    first_->setWorkingDirectory(dir_.path());
    first_->setStandardOutputFile(dir_.path() + "/first.out", QIODevice::Append);
    first_->setStandardErrorFile(dir_.path() + "/first.err", QIODevice::Append);
    first_->start(program_, arguments);
    ASSERT_TRUE(first_->waitForStarted());
    TState state;
    QDeadlineTimer deadline(kWaitMs);
    while (!ReadState(state) && !deadline.hasExpired() && first_->state() == QProcess::Running) QThread::msleep(kPollMs);
    ASSERT_TRUE(ReadState(state)) << "the first instance wrote no state";
  }
  void StopFirst() {
    ::kill(static_cast<pid_t>(first_->processId()), SIGTERM);
    ASSERT_TRUE(first_->waitForFinished(kWaitMs));
    first_.reset();
  }

  // A later start with these parameters; it hands them over and ends as soon
  // as the first instance has taken them. Returns once the first instance has
  // handled them (or, with another exit code expected, once the start ended).
  QString HandOver(const QStringList& arguments, int exit_code = 0, bool handled = true) {
    const qsizetype before = State().Commands.size();
    QProcess later;
    later.setProcessEnvironment(env_);
    later.setWorkingDirectory(dir_.path());
    later.start(program_, arguments);
    EXPECT_TRUE(later.waitForFinished(kWaitMs)) << arguments.join(' ').toStdString();
    const QString error = QString::fromLocal8Bit(later.readAllStandardError());
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), exit_code) << error.toStdString();
    if (handled) {
      const TState state = WaitForState([&](const TState& s) {
        return s.Commands.size() > before && s.Commands.last().toObject()["handled"].toBool();
      });
      EXPECT_GT(state.Commands.size(), before) << state.Describe();
    }
    return error;
  }

  // Block 16 of the disc holds a volume descriptor.
  bool HoldsVolume() {
    std::uint8_t block[2048] = {};
    return Drive().ReadBlock(16, false, block) && std::memcmp(block + 1, "CD001", 5) == 0;
  }
  QString ExportDisc() {
    const QString path = dir_.path() + "/disc.iso";
    std::string error;
    std::int64_t blocks = 0;
    EXPECT_TRUE(qvr::vdrive::ExportIso(Drive(), 0, path.toStdString(), &blocks, &error)) << error;
    return path;
  }

  QTemporaryDir dir_;
  QString home_, src_, session_, program_;
  QProcessEnvironment env_;
  std::unique_ptr<qvr::vdrive::DriveSet> set_;
  std::unique_ptr<QProcess> first_;
};

TEST_F(CommandWordsTest, StartupPathsAreAddedAndASingleProjectIsOpened) {
  const QString one = MakeFile("one.txt", "1");
  MakeFile("two/inner.txt", "2");
  qvr::app::TCompilation saved;
  saved.AddQueuePath(one);
  saved.AddQueuePath(src_ + "two");
  const QString project = src_ + "saved.qvr";
  ASSERT_TRUE(qvr::app::SaveProjectFile(project, saved.Root(), "Vol"));

  struct Case {
    const char* name;
    QStringList arguments;
    QStringList tree;
  };
  const Case cases[] = {
      {"two paths are added as items", {one, src_ + "two"}, {"two/", "two/inner.txt", "one.txt"}},
      {"a project is opened", {project}, {"two/", "two/inner.txt", "one.txt"}},
      {"a project beside a path is added as a file", {project, one}, {"one.txt", "saved.qvr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFirst(c.arguments);
    const TState state = WaitForState([&](const TState& s) { return s.Tree.size() >= c.tree.size(); });
    QStringList sorted = state.Tree, expected = c.tree;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected) << state.Describe();
    EXPECT_TRUE(QFile::exists(project));
    StopFirst();
  }
}

TEST_F(CommandWordsTest, AddWithAListAddsTheLinesInOrderAndDeletesTheList) {
  StartFirst({});
  // Alphabetical order would differ from the order of the list.
  const QStringList lines = {MakeFile("a.txt", "a"), MakeFile("c.txt", "c"), MakeFile("Ünïcødé b.txt", "b")};
  const QString list = MakeList("add.lst", lines);
  HandOver({"A", list});
  EXPECT_FALSE(QFile::exists(list));
  const TState state = WaitForState([](const TState& s) { return s.Tree.size() == 3; });
  EXPECT_EQ(state.Tree, (QStringList{"a.txt", "c.txt", "Ünïcødé b.txt"})) << state.Describe();
  EXPECT_TRUE(state.Questions.isEmpty()) << state.Describe();
  for (const QString& path : lines) EXPECT_TRUE(QFile::exists(path));
}

TEST_F(CommandWordsTest, RemoveWithAListRemovesOnlyTopLevelItems) {
  MakeFile("folder/inner.txt", "x");
  StartFirst({src_ + "folder", MakeFile("top.txt", "t"), MakeFile("keep.txt", "k")});
  ASSERT_EQ(WaitForState([](const TState& s) { return s.Tree.size() == 4; }).Tree.size(), 4);

  struct Case {
    const char* name;
    QStringList lines;
    QStringList tree;
  };
  const Case cases[] = {
      {"a name inside a folder", {"inner.txt"}, {"folder/", "folder/inner.txt", "top.txt", "keep.txt"}},
      {"a path inside a folder", {"folder/inner.txt"}, {"folder/", "folder/inner.txt", "top.txt", "keep.txt"}},
      {"a top-level name in another case", {"TOP.TXT"}, {"folder/", "folder/inner.txt", "keep.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString list = MakeList("remove.lst", c.lines);
    HandOver({"R", list});
    EXPECT_FALSE(QFile::exists(list));
    QStringList tree = State().Tree, expected = c.tree;
    tree.sort();
    expected.sort();
    EXPECT_EQ(tree, expected);
  }
  EXPECT_TRUE(QFile::exists(src_ + "folder/inner.txt") && QFile::exists(src_ + "top.txt"));
}

TEST_F(CommandWordsTest, ClearEmptiesTheCompilationOnlyWhenItsQuestionIsAnsweredYes) {
  StartFirst({MakeFile("a.txt", "a"), MakeFile("b.txt", "b")});
  ASSERT_EQ(WaitForState([](const TState& s) { return s.Tree.size() == 2; }).Tree.size(), 2);

  SetAnswers({"no"});
  HandOver({"C"});
  TState state = State();
  EXPECT_EQ(state.Questions.size(), 1);
  EXPECT_EQ(state.Tree.size(), 2);

  SetAnswers({"yes"});
  HandOver({"C"});
  state = WaitForState([](const TState& s) { return s.Tree.isEmpty(); });
  EXPECT_EQ(state.Questions.size(), 2);
  EXPECT_TRUE(state.Tree.isEmpty()) << state.Describe();
  EXPECT_TRUE(QFile::exists(src_ + "a.txt"));
}

TEST_F(CommandWordsTest, EraseBlanksADvdRwOnlyAfterItsQuestionIsAnsweredYes) {
  Insert("dvd+rw");
  StartFirst({MakeFile("data.bin", NoiseBytes(300000, 7))});
  // "B" without a list burns what the compilation holds.
  SetAnswers({"yes", "yes"});
  HandOver({"B"});
  TState state = WaitForState([](const TState& s) { return s.DataBurns == 1 && !s.Running; });
  ASSERT_EQ(state.DataBurns, 1) << state.Describe();
  ASSERT_TRUE(HoldsVolume());
  const qsizetype asked = state.Questions.size();

  SetAnswers({"no"});
  HandOver({"E"});
  state = State();
  EXPECT_EQ(state.Questions.size(), asked + 1) << state.Describe();
  EXPECT_FALSE(state.Running);
  EXPECT_EQ(state.Erases, 0);
  EXPECT_TRUE(HoldsVolume());

  SetAnswers({"yes"});
  HandOver({"E"});
  state = WaitForState([](const TState& s) { return s.Erases == 1 && !s.Running; });
  EXPECT_EQ(state.Erases, 1) << state.Describe();
  EXPECT_EQ(state.Questions.size(), asked + 2);
  EXPECT_FALSE(HoldsVolume());
}

TEST_F(CommandWordsTest, BurnWithAListWritesTheFolderWholeAndIgnoresCommandsMeanwhile) {
  Insert("dvd+r");
  MakeFile("burn/readme.txt", "top\n");
  MakeFile("burn/Ünïcødé ñame – 日本.txt", NoiseBytes(70000, 3));
  MakeFile("burn/deep/er/Long file name of a report.bin", NoiseBytes(300001, 5));
  MakeFile("burn/deep/empty.txt", "");
  // The program's waits between tries stay real, so a held write is retried
  // for minutes rather than given up at once.
  env_.remove("QVR_WAIT_SCALE");
  StartFirst({});

  // Every write is answered "long write in progress" until the test lets it
  // through, so the burn is still running when the next command arrives.
  std::string error;
  ASSERT_TRUE(Drive().AddFault("fail 2A times=1000000 sense=2/04/08", &error)) << error;
  SetAnswers({"yes", "yes"});
  const QString list = MakeList("burn.lst", {src_ + "burn"});
  HandOver({"B", list});
  EXPECT_FALSE(QFile::exists(list));
  TState state = State();
  ASSERT_TRUE(state.Running) << state.Describe();
  const QStringList burned = state.Tree;

  const QString ignored = MakeList("ignored.lst", {MakeFile("late.txt", "late")});
  EXPECT_TRUE(HandOver({"A", ignored}, 1).contains("ignored")) << "the later start says its command was dropped";
  state = State();
  ASSERT_EQ(state.Commands.size(), 2);
  EXPECT_TRUE(state.Commands[1].toObject()["during_operation"].toBool());
  EXPECT_EQ(state.Tree, burned);
  EXPECT_TRUE(QFile::exists(ignored));

  Drive().ClearFaults();
  state = WaitForState([](const TState& s) { return s.DataBurns == 1 && !s.Running; });
  ASSERT_EQ(state.DataBurns, 1) << state.Describe();
  EXPECT_EQ(state.Questions.size(), 2) << state.Describe();

  const QString out = dir_.path() + "/read";
  const QString failure =
      RunTool("xorriso", {"-abort_on", "FAILURE", "-indev", ExportDisc(), "-osirrox", "on", "-extract", "/burn", out});
  ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  EXPECT_EQ(TreeDigests(out), TreeDigests(src_ + "burn"));
}

TEST_F(CommandWordsTest, BurnImageBurnsOneImageAndNothingForTwo) {
  Insert("dvd+r");
  MakeFile("image/file.bin", NoiseBytes(200000, 11));
  const QString image = src_ + "one.iso", other = src_ + "two.iso";
  for (const QString& path : {image, other}) {
    const QString failure = RunTool("xorriso", {"-as", "mkisofs", "-quiet", "-o", path, src_ + "image"});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
  }
  StartFirst({});

  SetAnswers({"yes"});
  const QString two = MakeList("two.lst", {image, other});
  HandOver({"BISO", two});
  EXPECT_FALSE(QFile::exists(two));
  TState state = State();
  EXPECT_TRUE(state.Questions.isEmpty()) << state.Describe();
  EXPECT_FALSE(state.Running);
  EXPECT_TRUE(Drive().Info().medium.IsBlank());

  const QString one = MakeList("one.lst", {image});
  HandOver({"BISO", one});
  EXPECT_FALSE(QFile::exists(one));
  state = WaitForState([](const TState& s) { return s.DataBurns == 1 && !s.Running; });
  ASSERT_EQ(state.DataBurns, 1) << state.Describe();
  EXPECT_EQ(state.Questions.size(), 1);
  QFile original(image), disc(ExportDisc());
  ASSERT_TRUE(original.open(QIODevice::ReadOnly) && disc.open(QIODevice::ReadOnly));
  EXPECT_EQ(disc.read(original.size()), original.readAll());
}

// A typo in the first path must not turn the second into a list file that is
// read and deleted, whether the paths start the program or are handed over.
TEST_F(CommandWordsTest, ATypoInTheFirstPathLeavesTheNamedFilesAlone) {
  const QString thesis = MakeFile("docs/thesis.txt", (src_ + "docs/secret.txt\n").toUtf8());
  const QString typo = src_ + "docs/reprot.pdf";
  const auto refused = [](const TState& s) {
    return s.Notices.join('|').contains("is neither a file or folder nor a command word");
  };
  struct Case {
    const char* name;
    QStringList arguments;
  };
  const Case cases[] = {{"a missing path", {typo, thesis}}, {"a bare typo", {"reprot", "src/docs/thesis.txt"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFirst(c.arguments);
    const TState state = WaitForState(refused);
    EXPECT_TRUE(refused(state)) << state.Describe();
    EXPECT_TRUE(state.Tree.isEmpty()) << state.Describe();
    EXPECT_TRUE(QFile::exists(thesis));

    // Handed over: the later start says so itself and hands nothing over.
    const QString error = HandOver(c.arguments, 2, false);
    EXPECT_TRUE(error.contains("is neither a file or folder nor a command word")) << error.toStdString();
    EXPECT_TRUE(QFile::exists(thesis));
    EXPECT_TRUE(State().Commands.isEmpty());
    StopFirst();
  }
}

// What a file manager's "Open with" does for several files.
TEST_F(CommandWordsTest, SeveralPathsHandedOverAreAddedWholeAndInOrder) {
  StartFirst({});
  const QStringList paths{MakeFile("My Music/b second track.txt", "b"), MakeFile("My Music/a first track.txt", "a"),
                          MakeFile("Other Folder/c third.txt", "c")};
  HandOver(paths);
  const TState state = WaitForState([](const TState& s) { return s.Tree.size() == 3; });
  EXPECT_EQ(state.Tree, (QStringList{"b second track.txt", "a first track.txt", "c third.txt"})) << state.Describe();
  EXPECT_TRUE(state.Notices.isEmpty()) << state.Describe();
}

// The later start ends as soon as the running instance has its parameters,
// even while a question of the burn it started is open; one that dies early
// cannot harm the running burn.
TEST_F(CommandWordsTest, ALaterStartEndsAtOnceWhileABurnQuestionIsOpen) {
  Insert("dvd+r");
  MakeFile("burn/data.bin", NoiseBytes(200000, 9));
  StartFirst({});
  SetAnswers({"hold"});
  const QString list = MakeList("burn.lst", {src_ + "burn"});

  QProcess later;
  later.setProcessEnvironment(env_);
  later.setWorkingDirectory(dir_.path());
  QElapsedTimer took;
  took.start();
  later.start(program_, {"B", list});
  const bool ended = later.waitForFinished(10000);
  const qint64 ms = took.elapsed();
  if (!ended) {
    // What a user's Ctrl+C, or `timeout`, does to a start that hangs.
    ::kill(static_cast<pid_t>(later.processId()), SIGTERM);
    later.waitForFinished(kWaitMs);
  }
  ASSERT_TRUE(ended) << "the later start still waited after 10 s";
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  std::printf("hand-over while a burn question is open: %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 1000) << "a later start returns within a second";
  TState state = WaitForState([](const TState& s) { return s.Holding; });
  ASSERT_TRUE(state.Holding) << state.Describe();

  // Another start killed at once, and a sender that leaves without its answer.
  QProcess killed;
  killed.setProcessEnvironment(env_);
  killed.start(program_, {"A", MakeList("late.lst", {MakeFile("late.txt", "l")})});
  ASSERT_TRUE(killed.waitForStarted());
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  killed.waitForFinished(kWaitMs);
  {
    QLocalSocket leaver;
    leaver.connectToServer(dir_.path() + "/run/" + qvr::app::InstanceName());
    ASSERT_TRUE(leaver.waitForConnected(5000));
    leaver.write(QByteArray::fromHex("cb800000") + QByteArray::fromHex("02000000") + QByteArray("E\0", 2));
    leaver.waitForBytesWritten(5000);
    leaver.abort();
  }

  SetAnswers({"yes", "yes"});
  state = WaitForState([](const TState& s) { return s.DataBurns == 1 && !s.Running; });
  EXPECT_EQ(state.DataBurns, 1) << state.Describe();
  EXPECT_EQ(first_->state(), QProcess::Running);
  EXPECT_FALSE(QFile::exists(list));
}

// An audio CD made from a list has its tracks in the list's order.
TEST_F(CommandWordsTest, AListOfAudioFilesBurnsItsTracksInListOrder) {
  Insert("cd-r");
  // Alphabetical order and list order differ; each track has its own length.
  WriteWave(src_ + "b.wav", 2, 440);
  WriteWave(src_ + "c.wav", 4, 550);
  WriteWave(src_ + "a.wav", 3, 660);
  StartFirst({});
  SetAnswers({"audio", "yes", "yes", "yes", "yes"});
  HandOver({"B", MakeList("tracks.lst", {src_ + "b.wav", src_ + "c.wav", src_ + "a.wav"})});
  const TState state = WaitForState([](const TState& s) { return s.AudioBurns == 1 && !s.Running; });
  ASSERT_EQ(state.AudioBurns, 1) << state.Describe();

  const qvr::vdrive::Medium medium = Drive().Info().medium;
  ASSERT_EQ(medium.tracks.size(), 3u);
  const double seconds[] = {2, 4, 3};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(medium.tracks[i].audio);
    EXPECT_NEAR(medium.tracks[i].recorded / 75.0, seconds[i], 0.05);
  }
}

// Stopped from outside during a burn: the burn is aborted without a
// question, the program says so and ends promptly; a start meanwhile waits
// with a message and then runs as the first instance.
TEST_F(CommandWordsTest, AStopSignalDuringABurnAbortsItAndEndsPromptly) {
  Insert("dvd+r");
  MakeFile("burn/data.bin", NoiseBytes(300000, 4));
  env_.remove("QVR_WAIT_SCALE");
  StartFirst({});
  std::string error;
  ASSERT_TRUE(Drive().AddFault("fail 2A times=1000000 sense=2/04/08", &error)) << error;
  SetAnswers({"yes", "yes"});
  HandOver({"B", MakeList("burn.lst", {src_ + "burn"})});
  ASSERT_TRUE(State().Running) << State().Describe();
  const qsizetype asked = State().Questions.size();

  QElapsedTimer took;
  took.start();
  ::kill(static_cast<pid_t>(first_->processId()), SIGTERM);
  // A start once the stop is under way (one just before it would be told
  // that the burn ignores it).
  WaitForState([&](const TState& s) { return s.Log.contains("Stopping") || first_->state() == QProcess::NotRunning; });
  QProcess meanwhile;
  meanwhile.setProcessEnvironment(env_);
  meanwhile.setWorkingDirectory(dir_.path());
  meanwhile.start(program_, {MakeFile("after.txt", "after")});
  ASSERT_TRUE(meanwhile.waitForStarted());
  ASSERT_TRUE(first_->waitForFinished(kWaitMs));
  const qint64 ms = took.elapsed();
  std::printf("stopped during a burn in %lld ms\n", static_cast<long long>(ms));
  EXPECT_EQ(first_->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first_->exitCode(), 0);
  EXPECT_LT(ms, 10000) << "the program ends promptly";
  TState state = State();
  EXPECT_EQ(state.Questions.size(), asked) << "no abort question: the signal is the answer";
  EXPECT_TRUE(state.Log.contains("Stopping")) << state.Describe();
  EXPECT_EQ(state.DataBurns, 0);
  Drive().ClearFaults();

  // The start that came meanwhile (after waiting, when it came before the
  // end) became the next first instance.
  first_.reset();
  state = WaitForState([](const TState& s) { return s.Tree == QStringList{"after.txt"}; });
  EXPECT_EQ(state.Tree, QStringList{"after.txt"}) << state.Describe();
  EXPECT_FALSE(meanwhile.waitForFinished(100)) << meanwhile.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(meanwhile.processId()), SIGTERM);
  ASSERT_TRUE(meanwhile.waitForFinished(kWaitMs));
  EXPECT_EQ(meanwhile.exitCode(), 0);
  std::printf("the start meanwhile %s\n", meanwhile.readAllStandardError().contains("waiting for the running program")
                                               ? "waited with a message" : "came after the end");
}

}  // namespace
