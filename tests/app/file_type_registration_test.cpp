// Project files open with the program: registered in the user's data folder,
// unless an installed package already put both files in a system data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "file_type_registration.h"

namespace {

void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(FileTypeRegistration, WrittenForTheUserUnlessInstalledSystemWide) {
  QTemporaryDir dir;
  const QString user = dir.filePath("user");
  const QString system = dir.filePath("system");
  qputenv("XDG_DATA_HOME", user.toLocal8Bit());
  qputenv("XDG_DATA_DIRS", system.toLocal8Bit());
  const QByteArray path = qgetenv("PATH");
  const QByteArray home = qgetenv("QUORVELLA_HOME");
  qunsetenv("QUORVELLA_HOME");
  qputenv("PATH", "/nonexistent");  // no desktop database tools

  qvr::app::RegisterFileType("/opt/q/quorvella");
  EXPECT_TRUE(QFile::exists(user + "/applications/quorvella.desktop"));
  EXPECT_TRUE(QFile::exists(user + "/mime/packages/quorvella.xml"));

  QDir(user).removeRecursively();
  Touch(system + "/applications/quorvella.desktop");
  qvr::app::RegisterFileType("/usr/bin/quorvella");
  EXPECT_TRUE(QFile::exists(user + "/applications/quorvella.desktop")) << "only the desktop entry is installed";

  QDir(user).removeRecursively();
  Touch(system + "/mime/packages/quorvella.xml");
  EXPECT_TRUE(qvr::app::InstalledSystemWide());
  qvr::app::RegisterFileType("/usr/bin/quorvella");
  EXPECT_FALSE(QDir(user).exists());
  qputenv("PATH", path);
  if (!home.isEmpty()) qputenv("QUORVELLA_HOME", home);
  qunsetenv("XDG_DATA_DIRS");
  qunsetenv("XDG_DATA_HOME");
}

// A test or portable folder (QUORVELLA_HOME), an installed program and a
// package's files each keep the user's data folder untouched.
TEST(FileTypeRegistration, OnlyABuildTreeWithoutThePackageRegisters) {
  struct Case {
    bool home, layout, package, registers;
  };
  for (const Case c : {Case{false, false, false, true}, Case{true, false, false, false}, Case{false, true, false, false},
                       Case{false, false, true, false}})
    EXPECT_EQ(qvr::app::MayRegisterFileType(c.home, c.layout, c.package), c.registers)
        << c.home << c.layout << c.package;

  QTemporaryDir dir;
  const QString user = dir.filePath("user");
  qputenv("XDG_DATA_HOME", user.toLocal8Bit());
  qputenv("XDG_DATA_DIRS", dir.filePath("system").toLocal8Bit());
  qputenv("QUORVELLA_HOME", dir.filePath("home/").toLocal8Bit());
  qvr::app::RegisterFileType("/opt/q/quorvella");
  EXPECT_FALSE(QDir(user).exists());
  qunsetenv("QUORVELLA_HOME");
  qunsetenv("XDG_DATA_DIRS");
  qunsetenv("XDG_DATA_HOME");
}
