#pragma once
// What the data burn and the image build share: the compilation handed over
// into the burner's tree while the program stays painted, the files that
// cannot be read named before anything is written, the volume label and the
// layout of the image.

#include <QString>
#include <functional>
#include <string>

#include "jobs/image_write_job.h"

class QElapsedTimer;

namespace qvr::data {
struct TDirEntry;
}

namespace qvr::app {

class TCompilation;
struct TQueueNode;

class TCompilationWriteJob : public TImageWriteJob {
  Q_OBJECT
 public:
  // Why a source file cannot be read now (the system's words), empty when it
  // can; by default it is opened and its first bytes read.
  std::function<std::string(const std::string& path)> SourceProblem;

 protected:
  TCompilationWriteJob(TJobKind kind, TWriteTexts texts, TJobHost& host, TDataDrive& drive, TCompilation& compilation,
                       QObject* parent);

  // Stops at an empty compilation (true then).
  bool StopWhenEmpty();
  // Asks whether to burn beside the sessions on the disc when none was imported.
  bool SessionsAccepted();
  // The settings go to the burner, the tree is emptied and the progress display opens.
  void BeginImage(const TProgressStart& progress);
  // Hands the compilation over; false when the job ended meanwhile (an abort,
  // the files left out refused, nothing to write).
  bool HandOver();
  // The volume label, the imported session (a burn) and the layout; false when the job ended.
  bool LayOut(bool import_session);
  // The job ends before writing: the display closes, the program is ready.
  void StopPreparation();
  // Runs `prepare` and ends the job with the error of an exception it throws.
  void Guarded(const std::function<void()>& prepare);
  // "<#filesdirectories>" of the compilation's top level.
  int Entries() const;

  TCompilation& compilation_;

 private:
  void Walk(const TQueueNode* node, data::TDirEntry* dir);
  bool AcceptLeftOutFiles();

  qint64 last_event_serve_ = 0;
  const QElapsedTimer* walk_clock_ = nullptr;  // set while the tree is handed over
};

}  // namespace qvr::app
