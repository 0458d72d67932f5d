// Starts the program itself: a first instance, later starts handing their
// parameters over, an "INSTALLATION" start beside it, a restart after a
// crash, and the folder and socket the instances meet at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <thread>

#include "config/config_file.h"
#include "embedded_storage.h"
#include "language/language.h"
#include "single_instance.h"

namespace {

// One limit, in milliseconds, for starting and stopping the program and for the server test's
// loops.
constexpr int kStartTimeoutMs = 30000;

// Each test gets its own home, configuration, data and runtime folders under one temporary folder;
// the processes it starts are killed in TearDown.
class InstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    // Created once for the whole binary; later suites reuse the same instance.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.path() + "/home/";
    QDir().mkpath(home_);
    // The path of the program under test, set at build time.
    program_ = QStringLiteral(QVR_PROGRAM);
    ASSERT_TRUE(QFile::exists(program_)) << program_.toStdString();
    // Starts from the test's environment, so the children inherit PATH and the rest.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QUORVELLA_HOME", home_);
    env_.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
    env_.insert("XDG_DATA_HOME", dir_.path() + "/data");
    // With Qt's offscreen platform the main window is created without a display.
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("QVR_STARTUP_ANSWERS", "ENGLISH,no");
    // Turns on the info messages; WaitFor looks for them on stderr.
    env_.insert("QT_LOGGING_RULES", "qvr.app.info=true");
    // The instances meet in a runtime folder of the test's own.
    runtime_ = dir_.path() + "/run";
    // The folder is created here and made private below; InstancesMeetOnlyInAFolderOfTheUsersOwn
    // shows that a folder others may enter is not used.
    ASSERT_TRUE(QDir().mkpath(runtime_));
    ::chmod(QFile::encodeName(runtime_).constData(), 0700);
    env_.insert("XDG_RUNTIME_DIR", runtime_);
    // The test talks to the instance under the same name as the processes.
    qputenv("QUORVELLA_HOME", home_.toLocal8Bit());
    // Saved before they are overwritten, so TearDown can put them back.
    saved_runtime_ = qgetenv("XDG_RUNTIME_DIR");
    saved_tmpdir_ = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.toLocal8Bit());
  }
  void TearDown() override {
    // Kills any process that is still running, so it does not outlive its temporary folder.
    for (auto& p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished();
      }
    }
    qunsetenv("QUORVELLA_HOME");
    Restore("XDG_RUNTIME_DIR", saved_runtime_);
    Restore("TMPDIR", saved_tmpdir_);
  }
  static void Restore(const char* name, const QByteArray& value) {
    // A null value stands for a variable that was not set, so it is unset again rather than set to
    // an empty value.
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }

  QProcess* Launch(const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env_);
    // Keeps stderr apart, so WaitFor reads only the log.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(program_, arguments);
    EXPECT_TRUE(process->waitForStarted());
    // The fixture owns every process, and the returned pointer stays valid until TearDown.
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  // Collects a process's stderr until it contains `text`.
  static bool WaitFor(QProcess* process, QByteArray& output, const QByteArray& text, int timeout_ms = kStartTimeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(text)) {
      // When the time runs out or the process ends, what is still in the pipe is read once more
      // before giving up.
      if (timer.elapsed() > timeout_ms || process->state() == QProcess::NotRunning) {
        output += process->readAllStandardError();
        return output.contains(text);
      }
      // Waits at most 100 ms, so the time limit and the process state are checked often.
      process->waitForReadyRead(100);
      output += process->readAllStandardError();
    }
    return true;
  }

  static void Stop(QProcess* process, int signal_number) {
    ::kill(static_cast<pid_t>(process->processId()), signal_number);
    ASSERT_TRUE(process->waitForFinished(kStartTimeoutMs));
  }

  QTemporaryDir dir_;
  QString home_;
  QString runtime_;
  QByteArray saved_runtime_, saved_tmpdir_;
  QString program_;
  QProcessEnvironment env_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(InstanceTest, SecondStartHandsItsCommandOverAndEnds) {
  QProcess* first = Launch({"COPY"});
  QByteArray first_log;
  ASSERT_TRUE(WaitFor(first, first_log, "main window ready")) << first_log.toStdString();
  // "COPY" has 4 characters, and the first instance logs the command it was given.
  ASSERT_TRUE(WaitFor(first, first_log, "command text 4 characters: COPY"));

  // The socket sits in the user's runtime folder.
  const QString socket = runtime_ + "/" + qvr::app::InstanceName();
  // The socket is owned by this user.
  EXPECT_EQ(qvr::app::CheckSocketPath(socket), qvr::app::TSocketPath::Own);
  qvr::app::TInstanceClient client;
  ASSERT_TRUE(client.Connect(socket, 5000));
  quint32 answer = 0;
  // A query is answered with kInstanceAnswer.
  ASSERT_TRUE(client.Send(qvr::app::kMsgQueryInstance, {}, answer));
  EXPECT_EQ(answer, qvr::app::kInstanceAnswer);

  // Far beyond what a global atom could carry, and with characters beyond ASCII.
  const QString long_path = "/media/Fotos " + QString(30000, QChar(u'ß'));
  QProcess* second = Launch({"A", long_path});
  QElapsedTimer timer;
  timer.start();
  // Waits for the second start to end and drains the first instance's stderr meanwhile, so the
  // first instance's writes do not block.
  while (!second->waitForFinished(10) && timer.elapsed() < kStartTimeoutMs) {
    first->waitForReadyRead(10);  // keeps the first instance's pipe from filling up
    first_log += first->readAllStandardError();
  }
  ASSERT_EQ(second->state(), QProcess::NotRunning) << second->readAllStandardError().toStdString() << first_log.right(300).toStdString();
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  // The second start ends without a main window of its own.
  EXPECT_FALSE(second->readAllStandardError().contains("main window ready"));
  // The first instance handles what it took from its own event loop.
  const QString expected = QString("command text %1 characters: A ").arg(2 + long_path.size()) + long_path;
  EXPECT_TRUE(WaitFor(first, first_log, expected.toUtf8(), 2000));

  // "INSTALLATION" starts a second full instance beside the first.
  QProcess* installation = Launch({"INSTALLATION"});
  QByteArray installation_log;
  EXPECT_TRUE(WaitFor(installation, installation_log, "main window ready")) << installation_log.toStdString();
  Stop(installation, SIGTERM);
  EXPECT_EQ(installation->exitCode(), 0);

  // A file is left in temp, so the check below shows that shutdown empties temp and keeps the
  // folder.
  QFile(home_ + "temp/work.tmp").open(QIODevice::WriteOnly);
  Stop(first, SIGTERM);
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);

  // Closed by a signal exactly as by the user.
  qvr::config::TConfigTable table;
  // The configuration file was written on the way out.
  ASSERT_EQ(qvr::config::LoadConfigFile(QString(home_ + "QUORVELLA.CFG").toStdString(), table),
            qvr::config::TConfigLoadResult::Loaded);
  std::string language;
  // The value stored under "0.4" is the language given in QVR_STARTUP_ANSWERS.
  EXPECT_TRUE(table.ReadConfigValue("0.4", language));
  EXPECT_EQ(language, "ENGLISH");
  EXPECT_TRUE(QDir(home_ + "temp").exists());
  EXPECT_TRUE(QDir(home_ + "queue").exists());
  EXPECT_FALSE(QFile::exists(home_ + "temp/work.tmp"));
  // Builds the embedded English texts in the test process, for comparison with the file the
  // program wrote.
  qvr::lang::TLanguage english(qvr::app::EmbeddedFileStorage(), home_ + "languages/");
  english.LoadTextTables();
  QFile english_file(home_ + "languages/ENGLISH.INI");
  ASSERT_TRUE(english_file.open(QIODevice::ReadOnly));
  EXPECT_EQ(english_file.readAll(), english.EnglishTexts().Normalised().toUtf8());
}

TEST_F(InstanceTest, StartAfterACrashedInstanceBecomesTheFirstInstance) {
  QProcess* crashed = Launch({});
  QByteArray log;
  ASSERT_TRUE(WaitFor(crashed, log, "main window ready")) << log.toStdString();
  // SIGKILL ends the process without any cleanup, so the next start must still become the first
  // instance.
  Stop(crashed, SIGKILL);

  QProcess* next = Launch({"COPY"});
  QByteArray next_log;
  EXPECT_TRUE(WaitFor(next, next_log, "command text 4 characters: COPY")) << next_log.toStdString();
  EXPECT_TRUE(WaitFor(next, next_log, "main window ready")) << next_log.toStdString();
  // SIGINT also ends the program with exit code 0.
  Stop(next, SIGINT);
  EXPECT_EQ(next->exitCode(), 0);
}

// Someone else's socket at the instance's path: the first instance does not
// take it over and keeps working alone; a later start sends it nothing.
TEST_F(InstanceTest, ASocketPathOfAnotherUserIsRefused) {
  const QString socket = runtime_ + "/" + qvr::app::InstanceName();
  // A server of the test's own already listens at the instance's path.
  QLocalServer squatter;
  ASSERT_TRUE(squatter.listen(socket));
  // chown to another uid succeeds only with root rights; without them the test is skipped.
  if (::chown(QFile::encodeName(socket).constData(), 65534, 65534) != 0)
    GTEST_SKIP() << "giving the socket to another user needs root";
  ASSERT_EQ(qvr::app::CheckSocketPath(socket), qvr::app::TSocketPath::Foreign);

  QProcess* first = Launch({"COPY"});
  QByteArray first_log;
  ASSERT_TRUE(WaitFor(first, first_log, "main window ready")) << first_log.toStdString();
  // The first instance starts without the socket and says so in its log.
  EXPECT_TRUE(first_log.contains("later starts cannot reach this program")) << first_log.toStdString();

  const QString secret = dir_.path() + "/private letter.txt";
  QFile(secret).open(QIODevice::WriteOnly);
  // A later start passes a file path, which must not reach the other user's server.
  QProcess* second = Launch({secret});
  ASSERT_TRUE(second->waitForFinished(kStartTimeoutMs));
  EXPECT_EQ(second->exitCode(), 1);
  EXPECT_TRUE(second->readAllStandardError().contains("belongs to another user"));
  // Lets pending connections reach the squatter's server before hasPendingConnections is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(squatter.hasPendingConnections()) << "nothing may reach the other user's socket";
  EXPECT_EQ(qvr::app::CheckSocketPath(socket), qvr::app::TSocketPath::Foreign) << "and it is left in place";
  Stop(first, SIGTERM);
  EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(InstanceTest, InstancesMeetOnlyInAFolderOfTheUsersOwn) {
  const QString tmp = dir_.path() + "/tmp";
  QDir().mkpath(tmp);
  qputenv("TMPDIR", tmp.toLocal8Bit());
  // The fallback folder under TMPDIR, for example …/tmp/quorvella-1000 for uid 1000.
  const QString own = tmp + QString("/quorvella-%1").arg(::getuid());
  const QString open_runtime = dir_.path() + "/open";
  QDir().mkpath(open_runtime);
  ::chmod(QFile::encodeName(open_runtime).constData(), 0777);
  struct Case {
    const char* name;
    QByteArray runtime;  // XDG_RUNTIME_DIR; null: unset
    QString folder;
  };
  const Case cases[] = {
      {"the runtime folder", runtime_.toLocal8Bit(), runtime_},
      {"no runtime folder", QByteArray(), own},
      {"a runtime folder others may enter", open_runtime.toLocal8Bit(), own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null runtime value unsets XDG_RUNTIME_DIR.
    Restore("XDG_RUNTIME_DIR", c.runtime);
    const qvr::app::TInstancePlace place = qvr::app::InstancePlace();
    EXPECT_EQ(place.Folder, c.folder) << place.Error.toStdString();
    EXPECT_EQ(place.Socket, c.folder + "/" + qvr::app::InstanceName());
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(place.Folder).constData(), &info), 0);
    // No permission bits for group or others.
    EXPECT_EQ(info.st_mode & 077, 0u);
  }

  // A folder of that name that others may enter is not used.
  qunsetenv("XDG_RUNTIME_DIR");
  ::chmod(QFile::encodeName(own).constData(), 0755);
  qvr::app::TInstancePlace place = qvr::app::InstancePlace();
  EXPECT_TRUE(place.Folder.isEmpty());
  EXPECT_FALSE(place.Error.isEmpty());
  qvr::app::TInstanceLock lock;
  // A lock cannot be taken for a place that has no folder.
  EXPECT_FALSE(lock.TryAcquire(place));
  ::chmod(QFile::encodeName(own).constData(), 0700);
  // Runs only where chown to another uid succeeds.
  if (::chown(QFile::encodeName(own).constData(), 65534, 65534) == 0) {
    EXPECT_TRUE(qvr::app::InstancePlace().Folder.isEmpty()) << "a folder of another user is not used";
  }
}

// In one process: the server on this thread, clients on another.
TEST_F(InstanceTest, ServerAnswersAtOnceAndHandlesInOrderFromTheEventLoop) {
  const QString socket = runtime_ + "/unit";
  QStringList handled;
  std::atomic<bool> done{false};
  std::atomic<bool> release{false};
  int depth = 0;
  // The callback answers each message as it arrives: a query gets kInstanceAnswer and everything
  // else gets kAnswerTaken.
  qvr::app::TInstanceServer server([](quint32 message) {
    return message == qvr::app::kMsgQueryInstance ? qvr::app::kInstanceAnswer : qvr::app::kAnswerTaken;
  });
  QString error;
  ASSERT_TRUE(server.Listen(socket, &error)) << error.toStdString();
  // The handler runs later from the event loop and records each message as its id in hex, the
  // payload and the answer given.
  server.SetHandler([&](quint32 message, const QByteArray& payload, quint32 answer) {
    ++depth;
    handled.append(QString::number(message, 16) + ":" + QString::fromUtf8(payload) + ":" + QString::number(answer));
    // The first command keeps a dialog open, as a burn question does.
    if (handled.size() == 1) {
      QEventLoop dialog;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (!done) return;
        release = true;
        dialog.quit();
      });
      poll.start(10);
      dialog.exec();
    }
    // Any handler that started inside that nested loop would find depth at 2 here.
    EXPECT_EQ(depth, 1) << "handlers never nest";
    --depth;
  });

  std::atomic<bool> answered_while_open{false};
  bool oversized_refused = false;
  std::thread clients([&] {
    {
      QLocalSocket raw;
      raw.connectToServer(socket);
      if (raw.waitForConnected(5000)) {
        // An 8-byte header: the message id, then the payload length, both little-endian.
        QByteArray header(8, '\0');
        qToLittleEndian<quint32>(qvr::app::kMsgCommandText, header.data());
        // A length of 0xFFFFFFFF; refused means no reply arrives and the server closes the
        // connection.
        qToLittleEndian<quint32>(0xFFFFFFFFu, header.data() + 4);
        raw.write(header);
        raw.waitForBytesWritten(5000);
        oversized_refused = !raw.waitForReadyRead(5000) && raw.state() != QLocalSocket::ConnectedState;
      }
    }
    // A sender that leaves at once, without waiting for its answer, while the
    // first command's dialog is open.
    {
      qvr::app::TInstanceClient client;
      quint32 answer = 0;
      if (client.Connect(socket, 5000) && client.Send(qvr::app::kMsgCommandText, "first", answer)) {
        QLocalSocket leaver;
        leaver.connectToServer(socket);
        if (leaver.waitForConnected(5000)) {
          // A full frame with a 4-byte payload, "gone", sent after which the sender aborts without
          // reading its answer.
          QByteArray frame(8, '\0');
          qToLittleEndian<quint32>(qvr::app::kMsgCommandText, frame.data());
          qToLittleEndian<quint32>(4, frame.data() + 4);
          leaver.write(frame + "gone");
          leaver.waitForBytesWritten(5000);
          leaver.abort();
        }
        quint32 second = 0, query = 0;
        // Both sends must be answered while release is still false, that is, while the first
        // handler's dialog is open.
        answered_while_open = client.Send(qvr::app::kMsgCommandText, "second", second, 5000) &&
                              client.Send(qvr::app::kMsgQueryInstance, {}, query, 5000) &&
                              query == qvr::app::kInstanceAnswer && !release;
      }
    }
    done = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!done && timer.elapsed() < kStartTimeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  clients.join();
  EXPECT_TRUE(oversized_refused);
  EXPECT_TRUE(answered_while_open) << "answers come while a handler runs a dialog";
  timer.restart();
  while (handled.size() < 4 && timer.elapsed() < kStartTimeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // One sender's messages keep their order; the one that left is handled too.
  ASSERT_EQ(handled.size(), 4) << handled.join(' ').toStdString();
  // The leaver's message comes from another connection, so its place among the others is not
  // fixed; it is removed before the order is checked.
  EXPECT_TRUE(handled.removeOne("80cb:gone:1")) << handled.join(' ').toStdString();
  // The messages from one client keep the order they were sent in.
  EXPECT_EQ(handled, QStringList({"80cb:first:1", "80cb:second:1", "80c9::234539"}));
}

}  // namespace
