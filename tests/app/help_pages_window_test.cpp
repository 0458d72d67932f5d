// Help, web pages and help links open in the desktop's browser: a fake
// browser (xdg-open) on the path records each address it is handed.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "main_window/FormMasterQVR.h"

class HelpPagesWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString record_;
  std::unique_ptr<TFormMasterQVR> window_;

  // The addresses the fake browser has been handed, once `count` have come.
  QStringList Opened(int count) {
    QStringList lines;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
      QFile file(record_);
      if (file.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
      if (lines.size() >= count) break;
      QTest::qWait(50);
    }
    return lines;
  }

 private Q_SLOTS:
  void initTestCase() {
    record_ = dir_.filePath("opened.txt");
    const QString bin = dir_.filePath("bin");
    QDir().mkpath(bin);
    QFile browser(bin + "/xdg-open");
    QVERIFY(browser.open(QIODevice::WriteOnly));
    browser.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record_).toUtf8());
    browser.close();
    QVERIFY(browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toLocal8Bit());
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID"})
      qunsetenv(name);
    qputenv("QUORVELLA_HOME", dir_.filePath("home/").toLocal8Bit());
    qputenv("QVR_STARTUP_ANSWERS", "ENGLISH,no");
    qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
    window_ = std::make_unique<TFormMasterQVR>();
  }
  void cleanupTestCase() {
    window_->CloseSequence();
    window_.reset();
  }

  // F1 opens the user guide made from the docs at build time, from the disk.
  void f1OpensTheInstalledUserGuide() {
    QCOMPARE(window_->Action("ActionHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    window_->Action("ActionHelp")->trigger();
    const QStringList opened = Opened(1);
    QCOMPARE(opened.size(), 1);
    const QUrl url(opened.first());
    QVERIFY2(url.isLocalFile() && url.toLocalFile().endsWith("/share/quorvella/guide/index.html"), qPrintable(opened.first()));
    QFile guide(url.toLocalFile());
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(guide.readAll());
    QVERIFY(html.contains("<title>Quorvella user guide</title>"));
    QVERIFY(html.contains("Files that cannot be read"));
    QFile::remove(record_);
  }

  // The pages of the Help and Tools menus, and the help link of an error, each
  // reach the browser as a whole web address.
  void webPagesAndHelpLinksReachTheBrowserWhole() {
    for (const char* action : {"ActionHome", "ActionDonate", "ActionUpgrade"}) window_->Action(action)->trigger();
    window_->ShowHelpLink(QStringLiteral("Hardware Error 14849"), 1);
    const QRegularExpressionMatch link =
        QRegularExpression(QStringLiteral("<a href=\"([^\"]+)\"")).match(window_->PendingLog() + window_->LogHtml());
    QVERIFY(link.hasMatch());
    Q_EMIT window_->LogBrowser()->anchorClicked(QUrl(link.captured(1).replace("&amp;", "&")));
    const QStringList opened = Opened(4);
    QCOMPARE(opened.size(), 4);
    QCOMPARE(opened.mid(0, 3), (QStringList{"https://www.quorvella.org/", "https://www.quorvella.org/donate",
                                           "https://www.quorvella.org/download"}));
    QVERIFY2(opened[3].startsWith("https://help.quorvella.org/dynamic/common/cgi-bin/d.exe?cmd=so"), qPrintable(opened[3]));
    QVERIFY(opened[3].contains("Hardware%20Error%2014849"));
  }
};

QTEST_MAIN(HelpPagesWindowTest)
#include "help_pages_window_test.moc"
