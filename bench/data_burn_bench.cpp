// A data burn started from the main window on the virtual recorder, as the
// user starts it: the tree PATH is added to the compilation, the burn is
// started and every question answered Yes. With --audio the files of PATH
// are burnt as an audio CD instead ("Burn Audio": decoding, then the burn),
// which shows how the window's thread fares while the decoder runs. Reports the wall time from the
// start to the completion step, the largest gap between the ticks of a 10 ms
// timer on the window's thread (the hand-over of the tree included) and the
// peak memory of the process. Not part of the test run.
//
//   qvr_data_burn_bench PATH [--medium dvd+r] [--audio] [--screenshots DIR]
// The program folder (QUORVELLA_HOME) must hold libwnaspi32.so and vdrive/.
// --screenshots saves the progress window in the middle of the burn and the
// disc information window afterwards (run under xvfb-run for real rendering).
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

#include "main_window/FormMasterQVR.h"
#include "drive/DrivePanel.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/data/disc_burner.h"
#include "qvr/vdrive/drive_set.h"
#include "qvr/vdrive/media.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString medium = QStringLiteral("dvd+r"), shots;
  QString tree;
  bool audio = false;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--audio")) {
      audio = true;
      if (medium == QLatin1String("dvd+r")) medium = QStringLiteral("cd-r");
    } else if (args[i] == QLatin1String("--medium") && i + 1 < args.size()) {
      medium = args[++i];
    } else if (args[i] == QLatin1String("--screenshots") && i + 1 < args.size()) {
      shots = args[++i];
    } else {
      tree = args[i];
    }
  }
  if (tree.isEmpty()) {
    std::fprintf(stderr, "usage: qvr_data_burn_bench PATH [--medium KIND] [--audio] [--screenshots DIR]\n");
    return 2;
  }
  qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
  qvr::vdrive::DriveSet set(qEnvironmentVariable("QUORVELLA_HOME").toStdString() + "/vdrive");
  std::string error;
  if (!set.At(0)->Insert(*qvr::vdrive::MediaKindFromName(medium.toStdString()), {}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  TFormMasterQVR window;
  window.SetConfirmAnswerer([](const QString&, const QString&, bool&) { return TWarningAnswer::Yes; });
  TFormMasterQVR::TModalAnswers answers;
  answers.YesNo = [](const QString&, const QString&) { return true; };
  window.SetModalAnswers(answers);
  window.Settings().VerifyAfterWrite = false;
  window.show();
  if (audio) {
    // The tracks in name order, as a user selects them in the file window.
    QStringList tracks;
    for (const QString& name : QDir(tree).entryList(QDir::Files, QDir::Name)) tracks << QDir(tree).filePath(name);
    window.AddPathList(tracks, true);
  } else {
    window.AddQueuePath(tree);
  }
  QCoreApplication::processEvents();

  // The largest gap between ticks of a 10 ms timer while the burn runs.
  QElapsedTimer clock;
  qint64 last = 0, worst = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  const QString done = window.GetLangText(11, audio ? 57 : 18);
  const QString failed = window.GetLangText(11, audio ? 56 : 17).section("<#", 0, 0);
  bool shot = false;
  QTimer finish;
  finish.setInterval(5);
  QObject::connect(&finish, &QTimer::timeout, [&] {
    const QString log = window.PendingLog() + window.LogHtml();
    const bool midway = audio ? clock.elapsed() > 1500
                              : window.DataBurner() &&
                                    window.DataBurner()->GetWrittenSectors() > window.DataBurner()->GetImageSectors() / 3;
    if (!shots.isEmpty() && !shot && window.ProgressWindow() && midway) {
      window.ProgressWindow()->Tick();
      window.ProgressWindow()->grab().save(shots + "/progress-window.png");
      shot = true;
    }
    if (!log.contains(done + "<br>") && !log.contains(failed)) return;
    // Leaving (quit closes the window) without saving the compilation the run made.
    window.SetConfirmAnswerer([](const QString&, const QString&, bool&) { return TWarningAnswer::No; });
    finish.stop();
    ticker.stop();
    const double seconds = clock.elapsed() / 1000.0;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("burn_seconds %.3f\nui_max_gap_ms %lld\npeak_rss_mib %.1f\nresult %s\n", seconds,
                static_cast<long long>(worst), usage.ru_maxrss / 1024.0, log.contains(failed) ? "failed" : "done");
    if (!shots.isEmpty()) {
      window.ActionDiscInfoExecute();
      QTimer::singleShot(300, [&] {
        window.DrivePanel()->DiscInfoWindow()->grab().save(shots + "/disc-information.png");
        window.grab().save(shots + "/main-window.png");
        app.quit();
      });
    } else {
      app.quit();
    }
  });
  // A burn that never ends (a question nobody answers, a stuck drive) ends
  // the run with the log, rather than hanging the benchmark.
  QTimer::singleShot(30 * 60 * 1000, [&] {
    std::fprintf(stderr, "no end after 30 minutes; the log:\n%s\n", qPrintable(window.PendingLog() + window.LogHtml()));
    app.exit(1);
  });
  QTimer::singleShot(0, [&] {
    clock.start();
    ticker.start();
    finish.start();
    if (audio) {
      window.ActionBurnAudioExecute();
    } else {
      window.ActionBurnExecute();
    }
  });
  const int code = app.exec();
  window.CloseSequence();
  return code;
}
