#pragma once
// What every job (data burn, image build, image burn, session import, erase,
// verification, audio burn) needs from the program around it: texts, the
// log, questions, file names, the progress display, and being told how the
// job ended. A job talks to the engines itself and to the user only through
// this, so it runs with the main window and with a test's fake alike.

#include <QString>
#include <QStringList>
#include <cstdint>

#include "config/settings.h"
#include "language/text_ids.h"

namespace qvr::app {

enum class TJobKind { kDataBurn, kImageBuild, kImageBurn, kVerify, kErase, kSessionImport, kAudioBurn };

// What the progress display shows.
enum class TJobPhase { kErase, kDataBurn, kImageBurn, kImageBuild, kVerify, kAudioConversion, kAudioBurn };

struct TProgressStart {
  TJobPhase phase = TJobPhase::kDataBurn;
  std::int64_t maximum = 0;  // the gauge's end: sectors, bytes or conversion steps; 0 unknown yet
  bool eject = false;        // the eject box: ticked, and whether it can be changed
  bool eject_enabled = true;
  bool verify = false;       // the verification box
  bool verify_enabled = false;
  bool quick_erase = false;  // an erase: the time estimate differs
  QString image_path;        // an image burn: the file
};

// The boxes of the progress display as the user left them.
struct TEndChoices {
  bool verify = false;
  bool eject = false;
  bool shutdown = false;
};

enum class TJobEnd {
  kDone,     // everything was written, erased or checked
  kFailed,   // the engine reported a failure, or the disc misses something
  kStopped,  // ended before anything was changed: a refusal, a No, an abort
};

struct TJobOutcome {
  TJobKind kind = TJobKind::kDataBurn;
  TJobEnd end = TJobEnd::kStopped;
  QString error;    // the engine's words for a failure; also names the help page
  QString display;  // a failure the user has to read: it stays on the progress display until closed
  bool eject = false;
  bool shutdown = false;
  bool offer_report = false;  // a clean verification: the user may send the drive's report
};

class TJobHost {
 public:
  virtual ~TJobHost() = default;

  // ---- Texts and the log ----
  // A language text with its placeholders filled ("<#name>=value" pairs).
  virtual QString Text(lang::TTextId id, const QStringList& values = {}) = 0;
  virtual void Log(const QString& line) = 0;
  // A language text as a line of the log.
  void LogText(lang::TTextId id, const QStringList& values = {}) { Log(Text(id, values)); }
  // The program's status line.
  virtual void SetStatus(const QString& text) = 0;

  // ---- Questions ----
  // A Yes/No question; true for Yes.
  virtual bool Ask(const QString& caption, const QString& message) = 0;
  // A confirmation the user may stop being asked; true to go on.
  virtual bool Confirm(config::TConfirmation which, const QString& caption, const QString& message) = 0;
  // A message the user acknowledges.
  virtual void Tell(const QString& message) = 0;
  // The session of the disc a later burn should extend; 0 when none was chosen.
  virtual int ChooseSession() = 0;

  // ---- File names ----
  // An image file to write (`save`) or to read; empty when cancelled.
  virtual QString FileName(const QString& title, bool save) = 0;

  // ---- The progress display ----
  virtual void ShowProgress(const TProgressStart& start) = 0;
  virtual void UpdateProgress(std::int64_t position, std::int64_t maximum, const QString& item = {}) = 0;
  // False once the user has closed the display (the job was aborted).
  virtual bool ProgressShown() = 0;
  virtual TEndChoices Choices() = 0;

  // ---- While the compilation becomes the burner's tree ----
  // The compilation keeps still from Begin to End; the program stays painted
  // through ServeEvents, which a long walk calls every few milliseconds.
  virtual void BeginHandOver() = 0;
  virtual void EndHandOver() = 0;
  virtual void ServeEvents() = 0;
  // The busy pointer while a job prepares.
  virtual void SetBusy(bool busy) = 0;

  // ---- The end ----
  // A disc was written, an image built or a disc erased (counted for the
  // volume numbers and statistics); a verification counts as it starts.
  virtual void Count(TJobKind kind, int medium_code) = 0;
  // The job is over; called once for every job started, whichever way it ended.
  virtual void Finished(const TJobOutcome& outcome) = 0;
};

}  // namespace qvr::app
