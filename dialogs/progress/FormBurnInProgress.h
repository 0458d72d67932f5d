#pragma once
// The window watched during every long operation: erase, audio conversion and
// burn, data burn, image burn, image build and verification.
//
// The window knows the modes, its panels, captions, times, log, check boxes
// and the abort question. What a tick reads from an engine lives in a
// TProgressSource the opener hands in, so each engine brings its own branch
// and the window stays the same.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class QWidget;

namespace qvr::lang {
class TLanguage;
struct TTextId;
}

enum class TProgressMode { None = 0, Erase = 1, Audio = 2, DataBurn = 4, ImageBurn = 5, ImageBuild = 6, Verify = 7 };

class TFormBurnInProgress;

// One engine's side of the window.
class TProgressSource {
 public:
  virtual ~TProgressSource() = default;
  // Reads the engine and fills the window; runs every tick.
  virtual void Tick(TFormBurnInProgress& window) = 0;
  // The keys of the abort question (progress section) and of the log line after Yes (log section) for the
  // running state.
  virtual std::pair<int, int> AbortTexts() const = 0;
  virtual void Abort() = 0;
};

// What the window needs from the program around it.
struct TProgressHost {
  std::function<bool(const QString& caption, const QString& text)> AskYesNo;  // the abort question
  std::function<void(const QString& html)> Log;  // a line for the main log (it mirrors back here)
  std::function<void(const QString& text)> StatusText;        // tray hint
  std::function<void(int number, int color)> TrayIcon;        // -1 the application icon
  std::function<void(int top, int left)> StorePosition;       // keys 9.0 and 9.1
  std::function<void(bool ticked)> EjectChanged;              // key 1.7
  std::function<void(bool ticked)> VerifyChanged;             // key 1.6
  std::function<void()> ClosedByUser;                         // after an abort: show the main window
};

// Elapsed time and an estimate of what is left from progress and maximum.
class TTimeEstimator {
 public:
  void Restart(int64_t maximum, int64_t position);
  void Set(int64_t maximum, int64_t position);
  int64_t Maximum() const { return maximum_; }
  int64_t ElapsedMs() const;
  int64_t RemainingMs() const;
  // Tests move the clock by hand.
  std::function<int64_t()> Clock;

 private:
  int64_t Now() const;
  QElapsedTimer timer_;
  int64_t start_ = 0;
  int64_t maximum_ = 0, position_ = 0;
};

// "05 min. 07 sec."; an hour or more shows the hours in front ("1 h 05 min. 07 sec.").
QString FormatProgressTime(int64_t milliseconds);
// 512 sectors of 2048 bytes are one MByte: "12.50/700.00 MByte".
QString FormatSectorPair(uint32_t done, uint32_t total);
// The X figure on the speed gauge: "2.0 X ".
QString FormatSpeedX(double kbs, double oneX);

class TFormBurnInProgress : public QDialog {
  Q_OBJECT
 public:
  TFormBurnInProgress(const qvr::lang::TLanguage& texts, TProgressHost host, int top, int left,
                      QWidget* parent = nullptr);
  ~TFormBurnInProgress() override;

  // Re-initialises the window for an operation and shows it.
  void Open(TProgressMode mode, std::unique_ptr<TProgressSource> source);
  TProgressMode Mode() const { return mode_; }
  TProgressSource* Source() const { return source_.get(); }
  // Appends a log line (already formatted HTML) and keeps the newest in view.
  void AppendLog(const QString& html);
  QString LogHtml() const { return log_html_; }
  // Closes without asking; the completion steps use it.
  void CloseByProgram();
  // True once the window has closed (it is deleted at the next turn of the event loop).
  bool Closed() const { return closed_; }
  // Ends the operation on a failure the user has to read: the polling stops,
  // the sentence stays above the panels, and the abort button becomes a close
  // button that asks nothing. The window stays until the user closes it.
  void ShowOutcome(const QString& sentence);
  bool ShowingOutcome() const { return showing_outcome_; }

  // Check boxes read by the completion steps.
  bool EjectTicked() const;
  bool VerifyTicked() const;
  bool ShutdownTicked() const;
  void SetEject(bool ticked, bool enabled);
  void SetVerify(bool ticked, bool enabled);

  // ---- What a source fills in at its tick ----
  const qvr::lang::TLanguage& Texts() const { return texts_; }
  void SetPhase(const QString& text);
  void SetProgress(int64_t maximum, int64_t position);
  void SetDriveBuffer(int64_t maximum, int64_t position);
  void SetSoftwareBuffer(int64_t maximum, int64_t position);
  // Speed gauge: maximum and progress in KB/s; the caption shows progress / oneX.
  void SetSpeed(int64_t maximum, int64_t kbs, double oneX);
  void ClearSpeed();  // "???" and 0
  void SetAmount(const QString& text);  // "12.50/700.00 MByte"
  void SetCurrentName(const QString& path);  // label without folder, hint the full path
  void SetRemainingText(const QString& text);
  // Elapsed and remaining times from the progress gauge.
  void UpdateTimes();
  void SetInterval(int milliseconds);
  void SetTitle(qvr::lang::TTextId title);
  void SetTitle(int key);  // a text of the progress section
  void ShowPanelsOf(bool drive_buffer, bool software_buffer, bool amount);
  // The tray hint with the gauge's percentage, and the blinking number in `color`.
  void ShowTrayProgress(const QString& hint, int color);
  // The tray hint alone, with the application icon.
  void ShowTrayHint(const QString& hint);
  // A line for the program's log (which mirrors it here).
  void AppendLogLine(const QString& text);
  int Percent() const;
  int64_t ProgressValue() const;
  int64_t ProgressMaximum() const;
  // The tick (the timer calls it; tests call it directly).
  void Tick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyMode();
  QWidget* Panel(const char* name, QWidget* first, QWidget* second = nullptr, QWidget* third = nullptr);

  const qvr::lang::TLanguage& texts_;
  TProgressHost host_;
  std::unique_ptr<TProgressSource> source_;
  TProgressMode mode_ = TProgressMode::None;
  TTimeEstimator estimator_;
  bool closing_by_program_ = false;
  bool closed_ = false;
  bool showing_outcome_ = false;
  bool blink_ = false;
  QString log_html_;

  QTextBrowser* EmbeddedWBMemoLog;
  QLabel* LabelOutcome;
  QWidget *PanelProgress, *PanelDriveBuffer, *PanelSoftwareBuffer, *PanelWriteSpeed, *PanelTime, *PanelMBWritten,
      *PanelDataTrack, *PanelVerifyData, *PanelDriveEjectAfterWrite, *PanelShutdownAfterFinish, *PanelAbort;
  QLabel *LabelProgress, *LabelDriveBuffer, *LabelSoftwareBuffer, *LabelWriteSpeed, *LabelWriteSpeedValue,
      *LabelTimeElapsed, *LabelTimeElapsedValue, *LabelTimeRemaining, *LabelTimeRemainingValue, *LabelMBWritten,
      *LabelMBWrittenValue, *LabelDataTrack, *LabelDataTrackName;
  QProgressBar *GaugeProgress, *GaugeDriveBuffer, *GaugeSoftwareBuffer, *GaugeWriteSpeed;
  QCheckBox *CheckBoxVerifyData, *CheckBoxDriveEjectAfterWrite, *CheckBoxShutdownAfterFinish;
  QPushButton* ButtonAbort;
  QTimer* TimerProgress;
};
