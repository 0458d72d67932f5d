#pragma once
// The archive sets window: a collection larger than one disc planned onto
// several discs (shown before anything is written), burned on one or several
// drives with every drive's progress, one disc burned again or a set resumed;
// a disc of a set checked; and the catalogue searched for a file.
//
// The program opens it with the compilation's top-level paths and its drives'
// names; the work itself is the controller's.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_sets_controller.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class TDriveProgressList;

class TFormArchiveSets : public QDialog {
  Q_OBJECT
 public:
  explicit TFormArchiveSets(TArchiveSetsInputs inputs, QWidget* parent = nullptr);
  ~TFormArchiveSets() override;

  TArchiveSetsController& Controller() { return *controller_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* MakeSetPage();
  QWidget* MakeVerifyPage();
  QWidget* MakeFindPage();

  void Plan();
  void OpenSet();
  void StartBurn(qvr::archive::SetBurnKind kind);
  void Verify();
  void Find();
  void Tick();

  void ShowPlan();
  void ShowSetNames();
  void ShowPlanMessage(const QString& text, bool problem);
  void JobStarted();
  void UpdateButtons();
  void Log(const QString& line);
  std::vector<std::string> ChosenDrives() const;
  std::vector<std::string> SourcePaths() const;

  std::unique_ptr<TArchiveSetsController> controller_;
  QTimer* poll_;
  bool closeWhenIdle_ = false;
  bool catalogued_ = false, allVerified_ = false;  // of the plan shown

  QTabWidget* tabs_;
  QComboBox *setName_, *medium_;
  QLineEdit* otherSize_;
  QListWidget *sources_, *drives_;
  QCheckBox* split_;
  QLabel* planMessage_;
  QTreeWidget* plan_;
  QPushButton *planButton_, *openButton_, *burnButton_, *burnDiscButton_, *resumeButton_, *cancelButton_;
  QComboBox* verifyDrive_;
  QPushButton* verifyButton_;
  QListWidget* verifyResult_;
  QLineEdit* findText_;
  QLabel* findMessage_;
  QTreeWidget* found_;
  TDriveProgressList* progress_;
  QPlainTextEdit* log_;
};
