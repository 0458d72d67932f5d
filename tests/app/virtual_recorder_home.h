#pragma once
// A program folder for window tests: virtual recorders (one unless asked) at time scale 0 whose
// library the engines find beside the program, a first start answered without
// dialogs, and configuration and data folders of the test's own.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QtGlobal>

// Returns false (with `error`) when the folder cannot be made.
inline bool PrepareVirtualRecorderHome(const QString& root, const QString& home, QString* error, int drives = 1) {
  QDir().mkpath(home + "vdrive");
  QFile ini(home + "vdrive/drives.ini");
  if (!ini.open(QIODevice::WriteOnly)) {
    *error = "cannot write " + ini.fileName();
    return false;
  }
  ini.write("[settings]\ntime_scale=0\n");
  for (int i = 0; i < drives; ++i) ini.write(QStringLiteral("[drive%1]\nvendor=QVR\n").arg(i).toLatin1());
  ini.close();
  if (!QFile::link(qEnvironmentVariable("QVR_BIN_DIR") + "/libwnaspi32.so", home + "libwnaspi32.so")) {
    *error = "cannot link the virtual recorder's library into " + home;
    return false;
  }
  qputenv("QUORVELLA_HOME", home.toLocal8Bit());
  qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
  qputenv("QVR_WAIT_SCALE", "0.001");
  qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
  qunsetenv("QVR_VDRIVE_TIME_SCALE");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + "/config");
  return true;
}
