#pragma once
// Burning the compilation as a data disc, building an ISO image from it,
// burning an ISO image, importing a previous session, and the steps after the
// engine reports the end of writing or verification. The main window owns it
// and forwards its actions here.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "workflows/left_out_files.h"

class QElapsedTimer;
class QTimer;
class TFormMasterQVR;

namespace qvr::app {
struct TQueueNode;
}
namespace qvr::data {
class TDiscBurner;
struct TDirEntry;
}

namespace qvr::app {

class TDrivePanel;

class TDataBurnWorkflow : public QObject {
  Q_OBJECT
 public:
  TDataBurnWorkflow(TFormMasterQVR& form, TDrivePanel& panel);

  // Hooks the burner's file, write and verification events.
  void Attach(data::TDiscBurner& burner);

  // Burns the compilation (false) or builds an ISO image file from it (true).
  void StartDataBurn(bool build);
  // Burns an ISO image file; asks for one when `file` is empty.
  void StartImageBurn(QString file);
  void ActionImportSession();

  int ImportedSession() const { return imported_session_; }
  void SetImportedSession(int session) { imported_session_ = session; }
  bool BuildingImageFile() const { return building_image_; }
  bool BurningImageFile() const { return burning_image_; }
  const QString& WriteErrorText() const { return write_error_; }
  // Why a source file cannot be read now (the system's words), empty when it
  // can; by default it is opened and its first bytes read.
  std::function<std::string(const std::string& path)> SourceProblem;
  // The files the running or last job leaves out.
  const TLeftOutFiles& LeftOut() const { return left_out_; }
  // Runs the write completion at once (the one-shot timer calls it).
  void TimerWriteDoneTimer();

 private:
  bool PrepareDataBurn(bool build, QString& file);
  void HandOver(const TQueueNode* node, data::TDirEntry* dir);
  bool AskOverburn();
  // Names the files that cannot be read and asks whether to go on without them.
  bool AcceptLeftOutFiles();
  void LogLeftOutAtEnd(int kind);
  // Keeps a record of the job in the program folder while it writes.
  void BeginJobRecord(const QString& kind);
  void StopPreparation();
  void FinishWrite(bool verify, bool eject, bool shutdown);
  void WriteDone(bool failed);
  void VerifyDone(int32_t file, bool failed);
  void ClosePrograssAndShowMain();
  QString VolumeLabel() const;
  void LogText(int key, const QStringList& values = {});

  TFormMasterQVR& form_;
  TDrivePanel& panel_;
  data::TDiscBurner* burner_ = nullptr;
  QTimer* TimerWriteDone;
  int imported_session_ = 0;
  bool building_image_ = false;
  bool burning_image_ = false;
  bool drive_held_ = false;
  QString write_error_;
  QString write_sentence_;  // what happened and what to do, for a drive's error
  QString write_sense_;     // the drive's raw sense beside it
  QString refusal_error_;  // the engine's reason when it refused to start
  QString image_path_;
  TLeftOutFiles left_out_;
  qint64 last_pump_ = 0;
  const QElapsedTimer* pump_clock_ = nullptr;  // set while the tree is handed over
};

}  // namespace qvr::app
