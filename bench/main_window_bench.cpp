// Adding a folder of many files to the main window's compilation while the
// window repaints, then refreshing the totals; optionally a screenshot of the
// window with a small compilation. Not part of the test run.
//
//   qvr_main_window_bench [--files N] [--expand] [--screenshot out.png] [--add PATH]
// --add-files-screenshot out.png types a file's path into the add-files window,
// presses Enter and saves the window as the user then sees it.
// --add PATH adds that path (for instance "/") instead of a made-up folder and
// reports the items, the time and the peak memory.
// Run under a display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "main_window/FormMasterQVR.h"
#include "compilation/queue_model.h"
#include "small/FormSelectFilesDirectories.h"

namespace {

// Creates count files named file000000.dat upward, each resized with ftruncate to 1000 + i bytes,
// so no two files have the same size (file 0 is 1000 bytes, file 99999 is 100999). A file that
// cannot be opened is skipped without a message, and a failed ftruncate is only reported, so fewer
// or shorter files than asked can result.
void MakeFiles(const QString& folder, int count) {
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i) {
    // The index is zero-padded to six digits, so i = 42 gives file000042.dat and the names sort in
    // creation order up to 999999.
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/file%1.dat").arg(i, 6, 10, QLatin1Char('0')));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) continue;
    if (::ftruncate(fd, 1000 + i) != 0) std::perror("ftruncate");
    ::close(fd);
  }
}

// Writes ten files under root: four in "Holiday 2026", three in "Music" and three at the top. Each
// one is resized to the size at the same index of sizes. The two arrays are matched by position,
// and the loop bound of 10 must equal the length of both.
void MakeSmallCompilation(const QString& root) {
  const char* const files[] = {"Holiday 2026/beach.jpg", "Holiday 2026/harbour.jpg", "Holiday 2026/sunset.png",
                               "Holiday 2026/notes.txt", "Music/01 Morning.mp3", "Music/02 Tide.mp3",
                               "Music/03 Evening.flac", "report.pdf", "budget.ods", "backup.tar.gz"};
  const qint64 sizes[] = {3400000, 2900000, 1800000, 2100, 7200000, 6100000, 31000000, 480000, 52000, 180000000};
  for (int i = 0; i < 10; ++i) {
    const QString path = root + QLatin1Char('/') + QLatin1String(files[i]);
    // Creates the file's parent folder before the file, so the first file of each subfolder also
    // makes that folder.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.resize(sizes[i]);
  }
}

// VmHWM of /proc/self/status.
QString PeakMemory() {
  // Returns the value after "VmHWM:" with its spacing collapsed, for example "123456 kB". Returns
  // "?" when the status file cannot be read or has no such line.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:")) return QString::fromLatin1(line.mid(6).simplified());
  }
  return QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int files = 100000;
  bool expand = false;
  QString screenshot;
  QString add_path;
  QString add_files_shot;
  // Each option is tested on its own and unknown words are ignored. A --files value that is not a
  // number gives toInt's 0, and then no files are made.
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QStringLiteral("--files") && i + 1 < argc) files = QString::fromLocal8Bit(argv[++i]).toInt();
    if (arg == QStringLiteral("--expand")) expand = true;
    if (arg == QStringLiteral("--screenshot") && i + 1 < argc) screenshot = QString::fromLocal8Bit(argv[++i]);
    if (arg == QStringLiteral("--add") && i + 1 < argc) add_path = QString::fromLocal8Bit(argv[++i]);
    if (arg == QStringLiteral("--add-files-screenshot") && i + 1 < argc) {
      add_files_shot = QString::fromLocal8Bit(argv[++i]);
    }
  }
  // The variables must be set before the window is built at the next step, so that it finds its
  // program folder and data folder inside the temporary folder. That folder is removed when dir
  // goes out of scope.
  QTemporaryDir dir;
  qputenv("QUORVELLA_HOME", (dir.path() + QStringLiteral("/home/")).toLocal8Bit());
  qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
  qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toLocal8Bit());

  TFormMasterQVR window;
  window.resize(1060, 700);
  window.show();
  QCoreApplication::processEvents();

  // The modes are tried in turn: screenshot, add-files screenshot, --add, then the timed folder
  // benchmark. The first mode given ends the run, and the screenshot modes return without calling
  // CloseSequence.
  if (!screenshot.isEmpty()) {
    const QString root = dir.path() + QStringLiteral("/src");
    MakeSmallCompilation(root);
    // Each .mp3 reports 214.6 s and the .flac 392.0 s, and every other file reports -1. The
    // screenshot then shows playing times even though the files hold only zeros.
    window.SetAudioDurationProvider([](const QString& path) {
      return path.endsWith(QStringLiteral(".mp3")) ? 214.6 : path.endsWith(QStringLiteral(".flac")) ? 392.0 : -1;
    });
    window.VolumeNameBox()->setText(QStringLiteral("Holiday <#dd><#mm><#yy>"));
    window.AddPathList({root + QStringLiteral("/Holiday 2026"), root + QStringLiteral("/Music"),
                        root + QStringLiteral("/report.pdf"), root + QStringLiteral("/budget.ods"),
                        root + QStringLiteral("/backup.tar.gz")},
                       false);
    window.QueueView()->expandAll();
    window.QueueView()->setCurrentIndex(window.QueueModel()->index(1, 0));
    // About 400 ms of event processing (20 rounds of 20 ms) lets queued layout and paint work
    // finish before the grab.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
    const bool saved = window.grab().save(screenshot);
    std::printf("screenshot %s: %s\n", qPrintable(screenshot), saved ? "saved" : "FAILED");
    return saved ? 0 : 1;
  }

  if (!add_files_shot.isEmpty()) {
    const QString root = dir.path() + QStringLiteral("/src");
    MakeSmallCompilation(root);
    QStringList added;
    // The chooser opens at root, and every list of paths it hands back is appended to added. The
    // printed count then shows how many paths Enter alone added.
    TFormSelectFilesDirectories chooser(window.LanguageTexts(), {root, 0, 0, 0, 0},
                                        [&added](const QStringList& paths) { added += paths; }, &window);
    chooser.show();
    auto* edit = chooser.findChild<QLineEdit*>(QStringLiteral("EditPath"));
    edit->setText(root + QStringLiteral("/Holiday 2026/harbour.jpg"));
    // sendEvent delivers the key press at once, before the event loop runs.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QThread::msleep(20);
    }
    const bool saved = chooser.grab().save(add_files_shot);
    std::printf("screenshot %s: %s; added after Enter: %lld paths\n", qPrintable(add_files_shot),
                saved ? "saved" : "FAILED", static_cast<long long>(added.size()));
    return saved ? 0 : 1;
  }

  if (!add_path.isEmpty()) {
    QElapsedTimer clock;
    clock.start();
    // Only AddPathList is timed; the file and folder counts are read afterwards.
    window.AddPathList({add_path}, false);
    std::printf("added %s: %d files, %d folders in %.2f s, peak memory %s\n", qPrintable(add_path),
                window.Compilation().CountFileItems(), window.Compilation().CountFolderItems(),
                clock.nsecsElapsed() / 1e9, qPrintable(PeakMemory()));
    window.CloseSequence();
    return 0;
  }

  const QString folder = dir.path() + QStringLiteral("/many");
  QElapsedTimer timer;
  timer.start();
  MakeFiles(folder, files);
  std::printf("created %d files in %.2f s (not measured below)\n", files, timer.nsecsElapsed() / 1e9);

  // On each row inserted at the top level (invalid parent), the first top-level row is expanded,
  // so the view must lay out the folder's children while they arrive.
  if (expand) {
    // Show the folder's rows while they arrive, so the view lays them out too.
    QObject::connect(window.QueueModel(), &QAbstractItemModel::rowsInserted, &window,
                     [&window](const QModelIndex& parent) {
                       if (!parent.isValid()) window.QueueView()->expand(window.QueueModel()->index(0, 0));
                     });
  }
  // The timer fires only when the event loop gets to run, so repaints counts how often AddPathList
  // let events through during the batch. The interval is 50 ms.
  int repaints = 0;
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, &window, [&] {
    window.QueueView()->viewport()->repaint();
    ++repaints;
  });
  repaint.start(50);

  timer.restart();
  window.AddPathList({folder}, false);
  const double add_seconds = timer.nsecsElapsed() / 1e9;
  repaint.stop();
  std::printf("added a folder of %d files in %.3f s (%d repaints during the batch, %d items)\n", files, add_seconds,
              repaints, window.Compilation().CountFileItems());

  // Each refresh is called 20 times and the mean in milliseconds is printed: nanoseconds / 1e6 /
  // rounds.
  const int rounds = 20;
  timer.restart();
  for (int i = 0; i < rounds; ++i) window.RefreshDiscSpace();
  std::printf("disc space refresh: %.2f ms\n", timer.nsecsElapsed() / 1e6 / rounds);
  timer.restart();
  for (int i = 0; i < rounds; ++i) window.UpdateActions(false);
  std::printf("totals refresh (UpdateActions with the totals logged): %.2f ms\n", timer.nsecsElapsed() / 1e6 / rounds);
  window.CloseSequence();
  return 0;
}
