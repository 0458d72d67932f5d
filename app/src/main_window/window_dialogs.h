#pragma once
// The preferences, print and system information windows of the main window.
// One of each exists at a time: asking again shows the open one, on the page
// it is at. They are modal but do not block the caller.
#include <QPointer>

class TFormArchiveSets;
class TFormMasterQVR;
class TFormPrint;
class TFormSettings;
class TFormSystemReport;
class TFormReportBugs;
enum class TReportMode;

namespace qvr::app {

class TWindowDialogs {
 public:
  explicit TWindowDialogs(TFormMasterQVR& window) : window_(window) {}

  // Preferences at `page` (TFormSettings::TPage): 1 from the Settings action,
  // 2 from the Language action, 4 from the volume name help.
  TFormSettings* ShowSettings(int page);
  // The printable list of the compilation, at the top of the screen, centred.
  TFormPrint* ShowPrint();
  // The diagnostic report with a Copy button.
  TFormSystemReport* ShowSystemReport();
  // The report text itself (the bug report window sends it).
  QString SystemReport() const;
  // The problem report form (or the burner report after a verification), not modal.
  TFormReportBugs* ShowReport(TReportMode mode);
  // Archive sets: the compilation's top-level files and folders planned onto
  // several discs and burned on the recorders; not modal.
  TFormArchiveSets* ShowArchiveSets();

 private:
  TFormMasterQVR& window_;
  QPointer<TFormSettings> settings_;
  QPointer<TFormPrint> print_;
  QPointer<TFormSystemReport> report_;
  QPointer<TFormArchiveSets> archive_sets_;
};

}  // namespace qvr::app
