/*
 * Binds the recorder and speed combo boxes to the data burner and reports drive events through the
 * host. InitDataBurner must run first: it fetches the burner once, opens the device layer and
 * selects the configured or first recorder. The drive-facing methods do nothing, or return empty
 * facts, while burner_ is null. The speed list is stale (speed_tag_ 0) after each reset and is
 * rebuilt from the drive only when it next drops down. filling_ keeps DriveChosen quiet while
 * FillDriveList repopulates the list, and interrupted_job_pending_ defers the leftover-job notice
 * until MediumChanged finds a disc.
 */
#include "drive/DrivePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "config/settings.h"
#include "discinfo/FormDiscInfo.h"
#include "drive/drive_names.h"
#include "drive/drive_panel_host.h"
#include "drive/drop_down_combo_box.h"
#include "jobs/data_drive.h"
#include "jobs/job_record.h"
#include "language/language.h"
#include "language/text_ids.h"
#include "media/medium_names.h"
#include "qvr/data/disc_burner.h"

namespace qvr::app {

namespace {

// A drive name ("0:0:0,D: vendor product") reads left to right in every
// language: a left-to-right mark on each side keeps a mirrored window from
// moving its address behind the product. Invisible in other windows.
QString LeftToRight(const QString& text) { return QChar(0x200E) + text + QChar(0x200E); }

}  // namespace

TDrivePanel::TDrivePanel(TDrivePanelHost& host, TDataDrive& drive, QComboBox* drives, TDropDownComboBox* speeds,
                         QObject* parent)
    : QObject(parent), host_(host), drive_(drive), drives_(drives), speeds_(speeds) {
  // The speed list is built just before it drops down. QComboBox::activated fires only on a user's
  // choice, so index changes made in code reach neither DriveChosen nor SpeedChosen.
  speeds_->BeforeDropDown = [this] { BuildSpeedList(); };
  connect(drives_, &QComboBox::activated, this, &TDrivePanel::DriveChosen);
  connect(speeds_, &QComboBox::activated, this, &TDrivePanel::SpeedChosen);
}

void TDrivePanel::InitDataBurner() {
  config::TQvrSettings& config = host_.Settings();
  // Only the first call fetches the burner, schedules the leftover-job check for after the current
  // event and opens the device layer; later calls only reselect. When opening fails, the help link
  // appears only if the external layer was asked for, and nothing is selected.
  if (!burner_) {
    burner_ = &drive_.Burner();
    // Once the window runs: a job the previous process did not finish is told about.
    QTimer::singleShot(0, this, &TDrivePanel::TellAboutInterruptedJob);
    if (!burner_->InitializeDevices(!config.UseInternalPassThrough)) {
      if (!config.UseInternalPassThrough) host_.ShowHelpLink(QStringLiteral("externalaspinotfound"), 0);
      return;
    }
  }
  // The configured drive first; when it is missing or no recorder, the first recorder, which also
  // rewrites the configured name, so the log lines below show the name after this choice.
  if (!SelectDataDrive(QString::fromStdString(config.DriveName)) && !SelectFirstRecorder()) {
    host_.Log(lang::Text(host_.Texts(), lang::kTextLogNoBurner));
    host_.ShowHelpLink(QStringLiteral("unabletorecognizecdburner"), 0);
  }
  host_.UpdateCaption();
  const QString name = QString::fromStdString(config.DriveName);
  host_.Log(LeftToRight(name + QStringLiteral(" - ") + ConfiguredDriveLetter(name) + QLatin1Char(':')).toHtmlEscaped());
  host_.Log(lang::Text(host_.Texts(), lang::kTextLogReady));
  host_.RefreshDiscSpace();
  ResetSpeedList();
}

void TDrivePanel::ReleaseDataBurner() {
  // Left alone while a job has the drive or the burner reports a nonzero component status.
  if (!burner_ || host_.JobRunning() || burner_->GetComponentStatus() != 0) return;
  burner_->ClearAll();
  burner_->FlushDriveCache();
}

bool TDrivePanel::SelectDataDrive(const QString& name) {
  if (!burner_) return false;
  const QString letter = DriveLetterOf(name);
  if (letter.isEmpty()) return false;
  // Matches by letter, not by full name: for "0:0:0,D: ..." the letter is "D". The first device
  // with that letter is selected and the result says whether it records; a failed selection
  // returns false at once.
  for (int i = 0; i < burner_->GetDeviceCount(); ++i) {
    if (DriveLetterOf(QString::fromStdString(burner_->GetDeviceName(i))) != letter) continue;
    if (!burner_->SelectDeviceByLetter(letter.at(0).toLatin1())) return false;
    burner_->RefreshUnit();
    return burner_->IsRecorder();
  }
  return false;
}

bool TDrivePanel::SelectFirstRecorder() {
  if (!burner_) return false;
  for (int i = 0; i < burner_->GetDeviceCount(); ++i) {
    if (!burner_->SelectDevice(i)) continue;
    burner_->RefreshUnit();
    if (burner_->IsRecorder()) {
      host_.Settings().DriveName = burner_->GetDeviceName(i);
      return true;
    }
  }
  return false;
}

QStringList TDrivePanel::RecorderNames() const {
  QStringList names;
  for (int i = 0; i < drives_->count(); ++i) names.append(drives_->itemData(i).toString());
  return names;
}

void TDrivePanel::FillDriveList() {
  if (!burner_ || burner_->GetDeviceCount() == 0) return;
  QStringList names;
  // Selecting each device to test it moves the burner's selection, so the configured drive is
  // selected again afterwards.
  for (int i = 0; i < burner_->GetDeviceCount(); ++i) {
    if (!burner_->SelectDevice(i)) continue;
    burner_->RefreshUnit();
    if (burner_->IsRecorder()) names.append(QString::fromStdString(burner_->GetDeviceName(i)));
  }
  const QString configured = QString::fromStdString(host_.Settings().DriveName);
  SelectDataDrive(configured);
  filling_ = true;
  drives_->clear();
  // The name itself is the item's data.
  for (const QString& name : names) drives_->addItem(LeftToRight(name), name);
  // The last case-insensitive match of the configured name wins; with no match or a blank
  // configured name the first recorder is shown, and with no recorders nothing (-1).
  int index = 0;
  for (int i = 0; i < names.size(); ++i)
    if (!configured.trimmed().isEmpty() && names[i].compare(configured, Qt::CaseInsensitive) == 0) index = i;
  drives_->setCurrentIndex(names.isEmpty() ? -1 : index);
  filling_ = false;
}

void TDrivePanel::DriveChosen(int index) {
  if (filling_ || index < 0) return;
  // The item's data is the bare engine name, without the direction marks of its text, so the
  // configuration keeps the engine's spelling.
  host_.Settings().DriveName = drives_->itemData(index).toString().toStdString();
  host_.DriveChosen();
}

QString TDrivePanel::DriveCaption() const {
  const QString name = QString::fromStdString(host_.Settings().DriveName);
  if (!burner_) return name;
  return name + QStringLiteral(" - ") + ConfiguredDriveLetter(name) + QLatin1Char(':');
}

void TDrivePanel::ResetSpeedList() {
  // Tag 0 marks the list as stale, so the next drop-down rebuilds it; until then only "Max" is
  // offered.
  speed_tag_ = 0;
  speeds_->clear();
  speeds_->addItem(QStringLiteral("Max"));
  speeds_->setCurrentIndex(0);
}

void TDrivePanel::BuildSpeedList() {
  if (speed_tag_ != 0 || !burner_) return;
  const QString wait = lang::Text(host_.Texts(), lang::kTextLogCheckingSpeeds);
  speeds_->clear();
  speeds_->addItem(wait);
  host_.Log(wait);
  // Lets the waiting text paint before the slow drive queries, without taking user input
  // meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const uint16_t maximum = burner_->GetMaxWriteSpeed();
  speeds_->clear();
  // No speed known: the tag stays 0 and the next drop-down tries again; the same holds below when
  // no disc is ready.
  if (maximum == 0) {
    speeds_->addItem(lang::Text(host_.Texts(), lang::kTextNoSpeed));
    return;
  }
  const double oneX = FamilyOneX(burner_->GetMediaType());
  speeds_->addItem(lang::Text(host_.Texts(), lang::kTextMaxSpeed));
  speeds_->setCurrentIndex(0);
  if (!burner_->IsUnitReady()) {
    host_.Log(lang::Text(host_.Texts(), lang::kTextLogInsertWritableDisc));
    return;
  }
  const QLocale locale;
  const int stored = host_.Settings().CommandWriteSpeed;
  int selected = 0;
  // Each multiple of the family's 1x speed, from the maximum down to 1x, is requested and the
  // accepted speed read back. Example: with oneX 150 and maximum 1200, x runs 8 to 1; if 7x comes
  // back as the same speed as 8x, its text repeats and only the first stays. The stored speed
  // preselects the first item whose rounded multiple matches, else Max.
  for (int x = static_cast<int>(std::lround(maximum / oneX)); x >= 1; --x) {
    burner_->SetSpeeds(0, static_cast<uint16_t>(std::lround(x * oneX)));
    const uint16_t kbs = burner_->GetCurrentWriteSpeed();
    const long g = std::lround(kbs / oneX);
    const QString text = QStringLiteral("%1 X (%2 KB/s)").arg(g).arg(locale.toString(static_cast<int>(kbs)));
    if (speeds_->findText(text) >= 0) continue;
    speeds_->addItem(text);
    if (g == stored && selected == 0) selected = speeds_->count() - 1;
  }
  speeds_->setCurrentIndex(selected);
  speed_tag_ = 1;
}

void TDrivePanel::SpeedChosen(int index) {
  // Index 0 is Max (or the no-speed entry) and -1 an empty list; both store 0.
  if (index <= 0) {
    host_.Settings().CommandWriteSpeed = 0;
    return;
  }
  const QString text = speeds_->itemText(index);
  // The number before " X": "8 X (1,200 KB/s)" stores 8.
  host_.Settings().CommandWriteSpeed = text.left(text.indexOf(QStringLiteral(" X"))).trimmed().toInt();
}

TDiscFacts TDrivePanel::ReadDiscFacts() const {
  TDiscFacts facts;
  if (!burner_ || !burner_->IsUnitReady()) return facts;
  facts.Ready = true;
  facts.MediumCode = burner_->GetMediaType();
  // Ready but medium code 0: the other fields keep their defaults.
  if (facts.MediumCode == 0) return facts;
  facts.Erasable = burner_->IsErasable();
  facts.FreeBlocks = burner_->GetFreeBlocks();
  facts.Capacity = burner_->GetDiscCapacity();
  facts.Sessions = burner_->GetSessionCount();
  return facts;
}

// ---- Tray, information ----

void TDrivePanel::EjectDisc(bool log) {
  const bool done = burner_ && burner_->EjectMedium(false);
  if (log) host_.Log(lang::Text(host_.Texts(), done ? lang::kTextLogEjectDone : lang::kTextLogEjectFailed));
}

void TDrivePanel::LoadDisc(bool log) {
  const bool done = burner_ && burner_->LoadMedium(false);
  // Unlike EjectDisc, a failed load is not logged.
  if (done && log) host_.Log(lang::Text(host_.Texts(), lang::kTextLogLoadDone));
}

void TDrivePanel::ShowDiscInfo() {
  // Created once; the QPointer turns null if the window is destroyed, and a new one is made then.
  // It is centred on the primary screen only when created, and reset on each showing.
  if (!disc_info_) {
    disc_info_ = new TFormDiscInfo(
        host_.Texts(), [this] { return ReadDiscFacts(); }, [this](const QString& text) { host_.Tell(text); },
        host_.DialogParent());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      disc_info_->adjustSize();
      disc_info_->move(screen->availableGeometry().center() - disc_info_->rect().center());
    }
  }
  disc_info_->Reset();
  disc_info_->show();
  disc_info_->raise();
  disc_info_->activateWindow();
}

void TDrivePanel::MediumChanged() {
  ResetSpeedList();
  host_.RefreshDiscSpace();
  host_.UpdateCaption();
  if (disc_info_ && disc_info_->isVisible()) disc_info_->RefreshQuietly();
  // A leftover-job notice that waited for a disc is retried now.
  if (interrupted_job_pending_) TellAboutInterruptedJob();
}

void TDrivePanel::TellAboutInterruptedJob() {
  if (!burner_ || host_.JobRunning()) return;
  const std::optional<TJobRecord> record = drive_.JobRecord().LeftOver();
  if (!record) return;
  // What the disc holds can be shown once it is in the drive; until then the record waits.
  interrupted_job_pending_ = !burner_->IsUnitReady();
  if (interrupted_job_pending_) return;
  // Forgotten before asking, so the notice comes once even if left unanswered; only the text's
  // first line goes to the log.
  drive_.JobRecord().Forget();
  const QString text = InterruptedJobText(host_.Texts(), *record);
  host_.Log(text.section('\n', 0, 0).toHtmlEscaped());
  if (host_.Ask(lang::Text(host_.Texts(), lang::kTextProgramName), text)) ShowDiscInfo();
}

}  // namespace qvr::app
