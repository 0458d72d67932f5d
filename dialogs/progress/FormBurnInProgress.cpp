/*
 * Builds and runs the window shown during a long disc operation: a log browser, a hidden outcome
 * line and a column of panels holding gauges, labels, check boxes and the abort button. Open
 * resets the window for a mode and starts a timer whose every tick hands the window to the owned
 * TProgressSource, which fills it through the Set… methods. UpdateTimes feeds the main gauge into
 * TTimeEstimator to derive elapsed and remaining time. closeEvent chooses between a program close,
 * a close after an outcome and a user abort that asks first and then aborts the source. In all
 * three cases the window deletes itself later.
 */
#include "progress/FormBurnInProgress.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QUrl>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "language/LanguageTools.h"
#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

namespace {

// Polling interval in milliseconds, about three ticks a second; Open puts the timer back to it
// because a source may change it through SetInterval.
constexpr int kTickMs = 333;

// Captions of one mode: title, abort button and, when the mode names the item at work, that label.
struct TModeTexts {
  // Title and Abort are set for every mode. Track is empty only for Erase and ImageBurn, the modes
  // whose track panel ApplyMode hides.
  TTextId Title, Abort;
  std::optional<TTextId> Track;
};

// None and any value not listed fall through to the data-burn captions.
TModeTexts TextsOf(TProgressMode mode) {
  switch (mode) {
    case TProgressMode::Erase:
      return {kTextProgressErasing, kTextProgressAbortErase, std::nullopt};
    case TProgressMode::Audio:
      return {kTextProgressConvertingAudio, kTextProgressAbortAudioBurn, kTextProgressCurrentTrack};
    case TProgressMode::ImageBurn:
      return {kTextProgressBurningImage, kTextProgressAbortImageBurn, std::nullopt};
    case TProgressMode::ImageBuild:
      return {kTextProgressBuildingImage, kTextProgressAbortImageBuild, kTextProgressCurrentFile};
    case TProgressMode::Verify:
      return {kTextProgressVerifying, kTextProgressAbortVerify, kTextProgressVerifiedFile};
    case TProgressMode::DataBurn:
    default:
      return {kTextProgressBurningData, kTextProgressAbortDataBurn, kTextProgressCurrentFile};
  }
}

// Gauges start at 0 of 100 with no text; the chunk colour comes from a style sheet taking a colour
// name such as "red".
QProgressBar* Gauge(const char* name, const char* color, QWidget* parent) {
  auto* gauge = new QProgressBar(parent);
  gauge->setObjectName(QLatin1String(name));
  gauge->setTextVisible(false);
  gauge->setMaximumHeight(14);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(QLatin1String(color)));
  return gauge;
}

QLabel* Label(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

// Gauges count in int; sector and byte figures are scaled down together when they would not fit.
void SetGauge(QProgressBar* gauge, int64_t maximum, int64_t position) {
  // The loop halves nothing but shifts both figures by 10 bits until the maximum is at most
  // INT32_MAX/2, so the ratio survives. Example: 3,000,000,000 of which 1,500,000,000 done becomes
  // 2,929,687 and 1,464,843.
  while (maximum > INT32_MAX / 2) {
    maximum >>= 10;
    position >>= 10;
  }
  // A negative maximum becomes 0, and the position is clamped into 0..maximum. A range of 0..0
  // makes QProgressBar show its busy indicator.
  maximum = std::max<int64_t>(maximum, 0);
  gauge->setRange(0, static_cast<int>(maximum));
  gauge->setValue(static_cast<int>(std::clamp<int64_t>(position, 0, maximum)));
}

}  // namespace

// ---- Times ----

int64_t TTimeEstimator::Now() const { return Clock ? Clock() : timer_.isValid() ? timer_.elapsed() : 0; }

// The QElapsedTimer runs only when no Clock is injected. start_ marks the point ElapsedMs counts
// from.
void TTimeEstimator::Restart(int64_t maximum, int64_t position) {
  if (!Clock) timer_.start();
  start_ = Now();
  maximum_ = maximum;
  position_ = position;
}

// Changes the figures without touching start_, so elapsed time keeps running.
void TTimeEstimator::Set(int64_t maximum, int64_t position) {
  maximum_ = maximum;
  position_ = position;
}

int64_t TTimeEstimator::ElapsedMs() const { return Now() - start_; }

// Gives 0 before any progress, once the position reaches the maximum, and for a maximum of 0.
int64_t TTimeEstimator::RemainingMs() const {
  if (position_ <= 0 || maximum_ <= position_) return 0;
  // Linear extrapolation from the rate since the last Restart. Example: 30,000 ms at position 100
  // of 400 is 300 ms per unit, times 300 units left, so 90,000 ms.
  const double rate = static_cast<double>(ElapsedMs()) / static_cast<double>(position_);
  return static_cast<int64_t>(rate * static_cast<double>(maximum_ - position_));
}

// Negative input counts as 0, and milliseconds are truncated to whole seconds. Example: 3,907,000
// ms is 3907 s, giving 1 hour, 65 % 60 = 5 minutes and 7 seconds, so "1 h 05 min. 07 sec.". Hours
// are not padded.
QString FormatProgressTime(int64_t milliseconds) {
  const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
  const int64_t hours = seconds / 3600;
  const QString rest = QStringLiteral("%1 min. %2 sec.")
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return hours > 0 ? QStringLiteral("%1 h ").arg(hours) + rest : rest;
}

// The figures are divided as doubles, so there is no integer truncation. Example: 6400 of 358400
// gives 12.50 and 700.00. The decimal separator follows the default QLocale.
QString FormatSectorPair(uint32_t done, uint32_t total) {
  const QLocale locale;
  return locale.toString(done / 512.0, 'f', 2) + QLatin1Char('/') + locale.toString(total / 512.0, 'f', 2) +
         QStringLiteral(" MByte");
}

// A oneX of zero or less yields "0.0 X " rather than a division by zero. Example: 300 KB/s at a
// oneX of 150 gives "2.0 X ".
QString FormatSpeedX(double kbs, double oneX) {
  return QString::number(oneX > 0 ? kbs / oneX : 0.0, 'f', 1) + QStringLiteral(" X ");
}

// ---- The window ----

QWidget* TFormBurnInProgress::Panel(const char* name, QWidget* first, QWidget* second, QWidget* third) {
  // Each panel is a row with small margins; null slots are skipped, and each widget given is
  // reparented into the panel.
  auto* panel = new QWidget(this);
  panel->setObjectName(QLatin1String(name));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 1, 4, 1);
  for (QWidget* w : {first, second, third}) {
    if (!w) continue;
    w->setParent(panel);
    // When more widgets follow, the first one gets stretch 0 so it keeps its natural width while
    // the rest share the space; a lone widget gets stretch 1 and fills the row.
    row->addWidget(w, w == first && (second || third) ? 0 : 1);
  }
  return panel;
}

// top and left both -10000 mean no stored position, and the window is then centred on the primary
// screen.
TFormBurnInProgress::TFormBurnInProgress(const qvr::lang::TLanguage& texts, TProgressHost host, int top, int left,
                                         QWidget* parent)
    : QDialog(parent), texts_(texts), host_(std::move(host)) {
  setObjectName(QStringLiteral("FormBurnInProgress"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The width is fixed, while the height stays resizable from 550.
  setFixedWidth(468);
  resize(468, 550);

  EmbeddedWBMemoLog = new QTextBrowser(this);
  EmbeddedWBMemoLog->setObjectName(QStringLiteral("EmbeddedWBMemoLog"));
  // With link opening off the browser never navigates its own document. The lambda opens only http
  // and https links in the system browser and ignores other schemes.
  EmbeddedWBMemoLog->setOpenLinks(false);
  connect(EmbeddedWBMemoLog, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) QDesktopServices::openUrl(url);
  });
  EmbeddedWBMemoLog->setContextMenuPolicy(Qt::NoContextMenu);
  AlignLogToLayout(*EmbeddedWBMemoLog);

  LabelOutcome = Label("LabelOutcome", this);
  LabelOutcome->setWordWrap(true);
  // The outcome text is plain so a sentence is never read as HTML; the label stays hidden until
  // ShowOutcome.
  LabelOutcome->setTextFormat(Qt::PlainText);
  LabelOutcome->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
  LabelOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelOutcome->hide();
  LabelProgress = Label("LabelProgress", this);
  GaugeProgress = Gauge("GaugeProgress", "red", this);
  LabelDriveBuffer = Label("LabelDriveBuffer", this);
  GaugeDriveBuffer = Gauge("GaugeDriveBuffer", "lime", this);
  LabelSoftwareBuffer = Label("LabelSoftwareBuffer", this);
  GaugeSoftwareBuffer = Gauge("GaugeSoftwareBuffer", "blue", this);
  LabelWriteSpeed = Label("LabelWriteSpeed", this);
  LabelWriteSpeedValue = Label("LabelWriteSpeedValue", this);
  LabelWriteSpeedValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  GaugeWriteSpeed = Gauge("GaugeWriteSpeed", "aqua", this);
  // The speed gauge is the only one showing text; SetSpeed fills it with the X figure through
  // setFormat.
  GaugeWriteSpeed->setTextVisible(true);
  GaugeWriteSpeed->setAlignment(Qt::AlignCenter);
  GaugeWriteSpeed->setMaximumHeight(18);
  LabelTimeElapsed = Label("LabelTimeElapsed", this);
  LabelTimeElapsedValue = Label("LabelTimeElapsedValue", this);
  LabelTimeRemaining = Label("LabelTimeRemaining", this);
  LabelTimeRemainingValue = Label("LabelTimeRemainingValue", this);
  LabelMBWritten = Label("LabelMBWritten", this);
  LabelMBWrittenValue = Label("LabelMBWrittenValue", this);
  LabelDataTrack = Label("LabelDataTrack", this);
  LabelDataTrackName = Label("LabelDataTrackName", this);
  LabelDataTrackName->setMinimumWidth(200);
  CheckBoxVerifyData = new QCheckBox(this);
  CheckBoxVerifyData->setObjectName(QStringLiteral("CheckBoxVerifyData"));
  CheckBoxDriveEjectAfterWrite = new QCheckBox(this);
  CheckBoxDriveEjectAfterWrite->setObjectName(QStringLiteral("CheckBoxDriveEjectAfterWrite"));
  CheckBoxShutdownAfterFinish = new QCheckBox(this);
  CheckBoxShutdownAfterFinish->setObjectName(QStringLiteral("CheckBoxShutdownAfterFinish"));
  ButtonAbort = new QPushButton(this);
  ButtonAbort->setObjectName(QStringLiteral("ButtonAbort"));

  // The label and gauge are stacked in one inner widget because Panel lays its children out in a
  // row.
  auto* progress = new QWidget(this);
  auto* progressColumn = new QVBoxLayout(progress);
  progressColumn->setContentsMargins(0, 0, 0, 0);
  progressColumn->addWidget(LabelProgress);
  progressColumn->addWidget(GaugeProgress);
  PanelProgress = Panel("PanelProgress", progress);
  PanelDriveBuffer = Panel("PanelDriveBuffer", LabelDriveBuffer, GaugeDriveBuffer);
  PanelSoftwareBuffer = Panel("PanelSoftwareBuffer", LabelSoftwareBuffer, GaugeSoftwareBuffer);
  PanelWriteSpeed = Panel("PanelWriteSpeed", LabelWriteSpeed, LabelWriteSpeedValue, GaugeWriteSpeed);
  auto* times = new QWidget(this);
  auto* timesRow = new QHBoxLayout(times);
  timesRow->setContentsMargins(0, 0, 0, 0);
  for (QLabel* l : {LabelTimeElapsed, LabelTimeElapsedValue, LabelTimeRemaining, LabelTimeRemainingValue})
    timesRow->addWidget(l);
  PanelTime = Panel("PanelTime", times);
  PanelMBWritten = Panel("PanelMBWritten", LabelMBWritten, LabelMBWrittenValue);
  PanelDataTrack = Panel("PanelDataTrack", LabelDataTrack, LabelDataTrackName);
  PanelVerifyData = Panel("PanelVerifyData", CheckBoxVerifyData);
  PanelDriveEjectAfterWrite = Panel("PanelDriveEjectAfterWrite", CheckBoxDriveEjectAfterWrite);
  PanelShutdownAfterFinish = Panel("PanelShutdownAfterFinish", CheckBoxShutdownAfterFinish);
  PanelAbort = Panel("PanelAbort", ButtonAbort);

  // The panels keep one order along the bottom whatever is hidden.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(1);
  // Stretch 1 gives the log all the height the panels leave over.
  column->addWidget(EmbeddedWBMemoLog, 1);
  column->addWidget(LabelOutcome);
  for (QWidget* p : {PanelProgress, PanelDriveBuffer, PanelSoftwareBuffer, PanelWriteSpeed, PanelTime,
                     PanelMBWritten, PanelDataTrack, PanelVerifyData, PanelDriveEjectAfterWrite,
                     PanelShutdownAfterFinish, PanelAbort})
    column->addWidget(p);

  // The timer is only configured here; Open starts it.
  TimerProgress = new QTimer(this);
  TimerProgress->setObjectName(QStringLiteral("TimerProgress"));
  TimerProgress->setInterval(kTickMs);
  connect(TimerProgress, &QTimer::timeout, this, &TFormBurnInProgress::Tick);
  // The button only requests a close; closeEvent decides whether to ask.
  connect(ButtonAbort, &QPushButton::clicked, this, &QDialog::close);
  // clicked fires only on user action, not on setChecked, so SetEject and SetVerify never echo
  // back to the host.
  connect(CheckBoxDriveEjectAfterWrite, &QCheckBox::clicked, this, [this](bool on) {
    if (host_.EjectChanged) host_.EjectChanged(on);
  });
  connect(CheckBoxVerifyData, &QCheckBox::clicked, this, [this](bool on) {
    if (host_.VerifyChanged) host_.VerifyChanged(on);
  });

  // If either coordinate differs from -10000, both are used as a stored position.
  if (top != -10000 || left != -10000) {
    move(left, top);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // The opening tags also go into log_html_, so LogHtml always starts with them.
  AppendLog(QStringLiteral("<body topmargin=\"2\" leftmargin=\"2\"><font size=\"2\">"));
}

TFormBurnInProgress::~TFormBurnInProgress() = default;

// Takes ownership of the source, replacing any earlier one. The flags are cleared so a close after
// this Open asks again.
void TFormBurnInProgress::Open(TProgressMode mode, std::unique_ptr<TProgressSource> source) {
  source_ = std::move(source);
  LabelMBWrittenValue->setText(QStringLiteral("???"));
  LabelDataTrackName->setText(QStringLiteral("???"));
  LabelDataTrackName->setToolTip(QString());
  ClearSpeed();
  LabelProgress->clear();
  for (QProgressBar* g : {GaugeProgress, GaugeDriveBuffer, GaugeSoftwareBuffer, GaugeWriteSpeed}) g->setValue(0);
  GaugeProgress->setRange(0, 100);
  // The fresh estimator drops any injected Clock. Because the gauge maximum is now 100 and the
  // estimator's is 0, the first UpdateTimes restarts the elapsed count.
  estimator_ = TTimeEstimator{};
  estimator_.Restart(0, 0);
  LabelTimeElapsedValue->setText(FormatProgressTime(0));
  LabelTimeRemainingValue->setText(QStringLiteral("???"));
  mode_ = mode;
  ApplyMode();
  // Restores the default interval that a previous source may have changed.
  TimerProgress->setInterval(kTickMs);
  TimerProgress->start();
  closing_by_program_ = false;
  showing_outcome_ = false;
  LabelOutcome->hide();
  show();
  raise();
  activateWindow();
}

// PanelProgress, PanelTime and PanelAbort are never hidden here. Erase, for example, shows only
// those plus eject and shutdown, while ImageBuild is the one mode without eject.
void TFormBurnInProgress::ApplyMode() {
  const bool erase = mode_ == TProgressMode::Erase, data = mode_ == TProgressMode::DataBurn;
  const bool image = mode_ == TProgressMode::ImageBurn, build = mode_ == TProgressMode::ImageBuild;
  const bool verify = mode_ == TProgressMode::Verify, audio = mode_ == TProgressMode::Audio;
  PanelDriveBuffer->setVisible(data || image);
  PanelSoftwareBuffer->setVisible(data || image);
  PanelWriteSpeed->setVisible(data || image || verify);
  PanelMBWritten->setVisible(data || image || build || verify);
  PanelDataTrack->setVisible(data || build || verify || audio);
  PanelVerifyData->setVisible(data);
  PanelDriveEjectAfterWrite->setVisible(!build);
  PanelShutdownAfterFinish->setVisible(true);
  Q_UNUSED(erase);

  const TModeTexts t = TextsOf(mode_);
  SetTitle(t.Title);
  ButtonAbort->setText(Text(texts_, t.Abort));
  // Without a track caption the label keeps its previous text, but its panel is hidden in those
  // modes.
  if (t.Track) LabelDataTrack->setText(Text(texts_, *t.Track));
  // Verify mode swaps the amount and speed captions to their reading wording.
  LabelMBWritten->setText(Text(texts_, verify ? kTextProgressMBytesVerified : kTextProgressMBytesWritten));
  LabelWriteSpeed->setText(Text(texts_, verify ? kTextProgressReadSpeed : kTextProgressWriteSpeed));
  CheckBoxShutdownAfterFinish->setText(Text(texts_, kTextProgressShutdownWhenFinished));
  CheckBoxDriveEjectAfterWrite->setText(Text(texts_, kTextProgressEjectWhenFinished));
  CheckBoxVerifyData->setText(Text(texts_, kTextProgressVerifyData));
  LabelDriveBuffer->setText(Text(texts_, kTextProgressDriveBuffer));
  LabelSoftwareBuffer->setText(Text(texts_, kTextProgressSoftwareBuffer));
  LabelTimeElapsed->setText(Text(texts_, kTextProgressTimeElapsed));
  LabelTimeRemaining->setText(Text(texts_, kTextProgressTimeRemaining));
}

void TFormBurnInProgress::SetTitle(TTextId title) { setWindowTitle(Text(texts_, title)); }
void TFormBurnInProgress::SetTitle(int key) { SetTitle(TTextId{kSectionProgress, key}); }

// Overrides three of ApplyMode's visibility choices until the next Open reapplies the mode.
void TFormBurnInProgress::ShowPanelsOf(bool drive_buffer, bool software_buffer, bool amount) {
  PanelDriveBuffer->setVisible(drive_buffer);
  PanelSoftwareBuffer->setVisible(software_buffer);
  PanelMBWritten->setVisible(amount);
}

// The raw HTML is kept in log_html_ beside the rendered document. Insertion always goes at the end
// whatever the user selected, then the view scrolls to the newest line.
void TFormBurnInProgress::AppendLog(const QString& html) {
  log_html_ += html;
  QTextCursor cursor(EmbeddedWBMemoLog->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertHtml(html);
  if (QScrollBar* bar = EmbeddedWBMemoLog->verticalScrollBar()) bar->setValue(bar->maximum());
}

// The flag must be set before close() so closeEvent takes the path that asks nothing and aborts
// nothing.
void TFormBurnInProgress::CloseByProgram() {
  for (QProgressBar* g : {GaugeProgress, GaugeDriveBuffer, GaugeSoftwareBuffer, GaugeWriteSpeed}) g->setValue(0);
  LabelTimeElapsedValue->clear();
  LabelTimeRemainingValue->clear();
  closing_by_program_ = true;
  close();
}

bool TFormBurnInProgress::EjectTicked() const { return CheckBoxDriveEjectAfterWrite->isChecked(); }
bool TFormBurnInProgress::VerifyTicked() const { return CheckBoxVerifyData->isChecked(); }
bool TFormBurnInProgress::ShutdownTicked() const { return CheckBoxShutdownAfterFinish->isChecked(); }

// setChecked emits no clicked, so the host's EjectChanged is not called.
void TFormBurnInProgress::SetEject(bool ticked, bool enabled) {
  CheckBoxDriveEjectAfterWrite->setChecked(ticked);
  CheckBoxDriveEjectAfterWrite->setEnabled(enabled);
}

void TFormBurnInProgress::SetVerify(bool ticked, bool enabled) {
  CheckBoxVerifyData->setChecked(ticked);
  CheckBoxVerifyData->setEnabled(enabled);
}

void TFormBurnInProgress::SetPhase(const QString& text) { LabelProgress->setText(text); }
void TFormBurnInProgress::SetProgress(int64_t maximum, int64_t position) { SetGauge(GaugeProgress, maximum, position); }
void TFormBurnInProgress::SetDriveBuffer(int64_t maximum, int64_t position) {
  SetGauge(GaugeDriveBuffer, maximum, position);
}
void TFormBurnInProgress::SetSoftwareBuffer(int64_t maximum, int64_t position) {
  SetGauge(GaugeSoftwareBuffer, maximum, position);
}

// The range is widened to the larger of maximum and kbs. Example: 5000 KB/s against a maximum of
// 4000 gives a range of 0..5000 and a full bar.
void TFormBurnInProgress::SetSpeed(int64_t maximum, int64_t kbs, double oneX) {
  SetGauge(GaugeWriteSpeed, std::max(maximum, kbs), kbs);
  LabelWriteSpeedValue->setText(QStringLiteral("%1/%2 KB/sec").arg(kbs).arg(maximum));
  GaugeWriteSpeed->setFormat(FormatSpeedX(static_cast<double>(kbs), oneX));
}

void TFormBurnInProgress::ClearSpeed() {
  GaugeWriteSpeed->setValue(0);
  LabelWriteSpeedValue->setText(QStringLiteral("???"));
  GaugeWriteSpeed->setFormat(QStringLiteral("???"));
}

void TFormBurnInProgress::SetAmount(const QString& text) { LabelMBWrittenValue->setText(text); }

void TFormBurnInProgress::SetCurrentName(const QString& path) {
  LabelDataTrackName->setToolTip(path);
  const QString name = QFileInfo(path).fileName();
  LabelDataTrackName->setText(name.isEmpty() ? QStringLiteral("???") : name);
}

void TFormBurnInProgress::SetRemainingText(const QString& text) { LabelTimeRemainingValue->setText(text); }

// The figures are the gauge's own, possibly already scaled by SetGauge, which only matters through
// their ratio. A change of maximum, from a new phase or a different scale, restarts the estimate.
void TFormBurnInProgress::UpdateTimes() {
  const int64_t maximum = GaugeProgress->maximum(), position = GaugeProgress->value();
  if (maximum != estimator_.Maximum()) {
    estimator_.Set(maximum, position);
    estimator_.Restart(maximum, position);
  } else {
    estimator_.Set(maximum, position);
  }
  LabelTimeElapsedValue->setText(FormatProgressTime(estimator_.ElapsedMs()));
  const int64_t left = estimator_.RemainingMs();
  LabelTimeRemainingValue->setText(left < 1000 ? QStringLiteral("???") : FormatProgressTime(left));
}

void TFormBurnInProgress::SetInterval(int milliseconds) { TimerProgress->setInterval(milliseconds); }

int64_t TFormBurnInProgress::ProgressValue() const { return GaugeProgress->value(); }
int64_t TFormBurnInProgress::ProgressMaximum() const { return GaugeProgress->maximum(); }

// The product is taken in 64 bits so value × 100 cannot overflow int. Example: 512 of 1024 gives
// 50, and a maximum of 0 gives 0.
int TFormBurnInProgress::Percent() const {
  const int maximum = GaugeProgress->maximum();
  return maximum > 0 ? static_cast<int>(int64_t{GaugeProgress->value()} * 100 / maximum) : 0;
}

// "<#value>" in the hint is replaced by the percentage.
void TFormBurnInProgress::ShowTrayProgress(const QString& hint, int color) {
  const QString percent = QString::number(Percent());
  if (host_.StatusText) host_.StatusText(QString(hint).replace(QStringLiteral("<#value>"), percent));
  // blink_ flips on every call, so calls alternate between the percentage, capped at 99, and -1
  // for the application icon; the first call shows the number.
  const bool shown = blink_;
  blink_ = !blink_;
  if (host_.TrayIcon) host_.TrayIcon(shown ? -1 : std::min(Percent(), 99), color);
}

void TFormBurnInProgress::ShowTrayHint(const QString& hint) {
  if (host_.StatusText) host_.StatusText(hint);
  if (host_.TrayIcon) host_.TrayIcon(-1, 0);
}

// With a host log the line goes there, and the header says the host mirrors it back. Without one,
// the window timestamps the line and appends it itself.
void TFormBurnInProgress::AppendLogLine(const QString& text) {
  if (host_.Log) {
    host_.Log(text);
  } else {
    AppendLog(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ") + text +
              QStringLiteral("<br>"));
  }
}

// With no source a tick does nothing.
void TFormBurnInProgress::Tick() {
  if (source_) source_->Tick(*this);
}

void TFormBurnInProgress::closeEvent(QCloseEvent* event) {
  // The position is stored on every close attempt, even one the user then refuses; y() is passed
  // as top and x() as left, matching the constructor's order.
  if (host_.StorePosition) host_.StorePosition(y(), x());
  if (closing_by_program_) {
    TimerProgress->stop();
    event->accept();
    closed_ = true;
    // deleteLater frees the window at the next event-loop turn; until then closed_ lets holders
    // see it is gone.
    deleteLater();
    return;
  }
  if (showing_outcome_) {
    // The job has ended; closing only takes the result away.
    TimerProgress->stop();
    event->accept();
    closed_ = true;
    if (host_.ClosedByUser) host_.ClosedByUser();
    deleteLater();
    return;
  }
  // The source picks the question and log keys for its current state; without a source the
  // data-burn keys are used. The keys are paired with their sections below.
  const auto [question, line] =
      source_ ? source_->AbortTexts() : std::pair{kTextProgressAbortDataBurnQuestion.Key, kTextLogDataBurnAborted.Key};
  // With no AskYesNo callback the close counts as Yes.
  const bool yes = !host_.AskYesNo || host_.AskYesNo(windowTitle(), Text(texts_, {kSectionProgress, question}));
  if (!yes) {
    // Ignoring the close keeps the window open and the timer ticking, so the operation carries on.
    event->ignore();
    return;
  }
  // The log line is written before the source is aborted.
  if (host_.Log) host_.Log(Text(texts_, {kSectionLog, line}));
  if (source_) source_->Abort();
  TimerProgress->stop();
  event->accept();
  closed_ = true;
  if (host_.ClosedByUser) host_.ClosedByUser();
  deleteLater();
}

// Stopping the timer keeps sources from overwriting the outcome, and showing_outcome_ makes the
// next close skip the question and the Abort call. The button stays connected to close and only
// changes its caption.
void TFormBurnInProgress::ShowOutcome(const QString& sentence) {
  showing_outcome_ = true;
  TimerProgress->stop();
  LabelOutcome->setText(sentence);
  LabelOutcome->show();
  LabelTimeRemainingValue->setText(QStringLiteral("..."));
  for (QCheckBox* box : {CheckBoxVerifyData, CheckBoxDriveEjectAfterWrite, CheckBoxShutdownAfterFinish})
    box->setEnabled(false);
  ButtonAbort->setText(Text(texts_, kTextProgressClose));
  show();
  raise();
  activateWindow();
}

// The base handler runs first; only window-state changes are acted on, and minimising this window
// also minimises its parent.
void TFormBurnInProgress::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // Minimising the window minimises the whole program; the main window is hidden meanwhile anyway.
  if (isMinimized() && parentWidget()) parentWidget()->showMinimized();
}
