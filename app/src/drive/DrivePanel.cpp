#include "drive/DrivePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <utility>
#include <cmath>
#include <cstdlib>

#include "FormMasterQVR.h"
#include "discinfo/FormDiscInfo.h"
#include "discinfo/medium_names.h"
#include "drive/drive_names.h"
#include "drive/drop_down_combo_box.h"
#include "progress/FormBurnInProgress.h"
#include "qvr/data/disc_burner.h"
#include "qvr/platform/exclusive_drive.h"
#include "workflows/data_progress_source.h"
#include "workflows/run_aside.h"

namespace qvr::app {

namespace {

// A drive name ("0:0:0,D: vendor product") reads left to right in every
// language: a left-to-right mark on each side keeps a mirrored window from
// moving its address behind the product. Invisible in other windows.
QString LeftToRight(const QString& text) { return QChar(0x200E) + text + QChar(0x200E); }

}  // namespace

TDrivePanel::TDrivePanel(TFormMasterQVR& form, QComboBox* drives, TDropDownComboBox* speeds)
    : QObject(&form), form_(form), drives_(drives), speeds_(speeds), access_(std::make_unique<platform::ExclusiveDrive>()) {
  TimerEraseDone = new QTimer(this);
  TimerEraseDone->setObjectName(QStringLiteral("TimerEraseDone"));
  TimerEraseDone->setSingleShot(true);
  TimerEraseDone->setInterval(100);
  connect(TimerEraseDone, &QTimer::timeout, this, &TDrivePanel::TimerEraseDoneTimer);
  speeds_->BeforeDropDown = [this] { BuildSpeedList(); };
  connect(drives_, &QComboBox::activated, this, &TDrivePanel::DriveChosen);
  connect(speeds_, &QComboBox::activated, this, &TDrivePanel::SpeedChosen);
}

TDrivePanel::~TDrivePanel() {
  // The burner's threads end before the events they post can find nothing.
  if (burner_) burner_->Abort();
  burner_.reset();
}

void TDrivePanel::InitDataBurner() {
  config::TQvrSettings& config = form_.Settings();
  if (!burner_) {
    // Events of the engine's threads run on the window's thread.
    burner_ = std::make_unique<data::TDiscBurner>([this](std::function<void()> event) {
      QMetaObject::invokeMethod(
          this,
          [this, event = std::move(event)]() mutable {
            if (holding_events_) {
              held_events_.push_back(std::move(event));
            } else {
              event();
            }
          },
          Qt::QueuedConnection);
    });
    if (const char* scale = std::getenv("QVR_WAIT_SCALE"); scale && *scale) burner_->SetWaitScale(std::atof(scale));
    burner_->OnEraseDone = [this](const void*, uint8_t, bool failed) { EraseDone(failed); };
    if (BurnerCreated) BurnerCreated(*burner_);
    form_.SetDataBurner(burner_.get());
    // Once the window runs: a job the previous process did not finish is told about.
    QTimer::singleShot(0, this, &TDrivePanel::TellAboutInterruptedJob);
    if (!burner_->InitializeDevices(!config.UseInternalPassThrough)) {
      if (!config.UseInternalPassThrough) form_.ShowHelpLink(QStringLiteral("externalaspinotfound"), 0);
      return;
    }
  }
  if (!SelectDataDrive(QString::fromStdString(config.DriveName)) && !SelectFirstRecorder()) {
    form_.LogMessage(form_.GetLangText(11, 69));
    form_.ShowHelpLink(QStringLiteral("unabletorecognizecdburner"), 0);
  }
  form_.UpdateCaption();
  const QString name = QString::fromStdString(config.DriveName);
  form_.LogMessage(LeftToRight(name + QStringLiteral(" - ") + ConfiguredDriveLetter(name) + QLatin1Char(':')).toHtmlEscaped());
  form_.LogMessage(form_.GetLangText(11, 0));
  form_.RefreshDiscSpace();
  ResetSpeedList();
  ApplyBurnerSettings();
}

void TDrivePanel::ReleaseDataBurner() {
  if (!burner_ || form_.ProgressWindowExists() || burner_->GetComponentStatus() != 0) return;
  burner_->ClearAll();
  burner_->FlushDriveCache();
}

bool TDrivePanel::SelectDataDrive(const QString& name) {
  if (!burner_) return false;
  const QString letter = DriveLetterOf(name);
  if (letter.isEmpty()) return false;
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
      form_.Settings().DriveName = burner_->GetDeviceName(i);
      return true;
    }
  }
  return false;
}

void TDrivePanel::FillDriveList() {
  if (!burner_ || burner_->GetDeviceCount() == 0) return;
  QStringList names;
  for (int i = 0; i < burner_->GetDeviceCount(); ++i) {
    if (!burner_->SelectDevice(i)) continue;
    burner_->RefreshUnit();
    if (burner_->IsRecorder()) names.append(QString::fromStdString(burner_->GetDeviceName(i)));
  }
  const QString configured = QString::fromStdString(form_.Settings().DriveName);
  SelectDataDrive(configured);
  filling_ = true;
  drives_->clear();
  // The name itself is the item's data.
  for (const QString& name : names) drives_->addItem(LeftToRight(name), name);
  int index = 0;
  for (int i = 0; i < names.size(); ++i)
    if (!configured.trimmed().isEmpty() && names[i].compare(configured, Qt::CaseInsensitive) == 0) index = i;
  drives_->setCurrentIndex(names.isEmpty() ? -1 : index);
  filling_ = false;
}

void TDrivePanel::DriveChosen(int index) {
  if (filling_ || index < 0) return;
  form_.Settings().DriveName = drives_->itemData(index).toString().toStdString();
  form_.InitDataBurner();
  form_.InitAudioBurner();
}

QString TDrivePanel::DriveCaption() const {
  const QString name = QString::fromStdString(form_.Settings().DriveName);
  if (!burner_) return name;
  return name + QStringLiteral(" - ") + ConfiguredDriveLetter(name) + QLatin1Char(':');
}

void TDrivePanel::ResetSpeedList() {
  speed_tag_ = 0;
  speeds_->clear();
  speeds_->addItem(QStringLiteral("Max"));
  speeds_->setCurrentIndex(0);
}

void TDrivePanel::BuildSpeedList() {
  if (speed_tag_ != 0 || !burner_) return;
  const QString wait = form_.GetLangText(11, 74);
  speeds_->clear();
  speeds_->addItem(wait);
  form_.LogMessage(wait);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const uint16_t maximum = burner_->GetMaxWriteSpeed();
  speeds_->clear();
  if (maximum == 0) {
    speeds_->addItem(form_.GetLangText(3, 45));
    return;
  }
  const double oneX = FamilyOneX(burner_->GetMediaType());
  speeds_->addItem(form_.GetLangText(20, 5));
  speeds_->setCurrentIndex(0);
  if (!burner_->IsUnitReady()) {
    form_.LogMessage(form_.GetLangText(11, 73));
    return;
  }
  const QLocale locale;
  const int stored = form_.Settings().CommandWriteSpeed;
  int selected = 0;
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
  if (index <= 0) {
    form_.Settings().CommandWriteSpeed = 0;
    return;
  }
  const QString text = speeds_->itemText(index);
  form_.Settings().CommandWriteSpeed = text.left(text.indexOf(QStringLiteral(" X"))).trimmed().toInt();
}

bool TDrivePanel::CheckDiscPresent() {
  if (burner_) {
    if (burner_->IsUnitReady()) return true;
    burner_->LoadMedium(false);
    if (burner_->IsUnitReady()) return true;
  }
  form_.ShowNotice(form_.GetLangText(11, 66));
  return false;
}

void TDrivePanel::ApplyBurnerSettings() {
  if (!burner_) return;
  const config::TQvrSettings& config = form_.Settings();
  burner_->JolietFileSystem = config.JolietFileSystem;
  burner_->RockRidge = config.RockRidge;
  const int code = burner_->GetMediaType();
  const double oneX = FamilyOneX(code);
  // The DVD figure is a whole number, so its product is exact.
  const long speed = std::lround(config.CommandWriteSpeed * oneX);
  burner_->SetSpeeds(0, static_cast<uint16_t>(std::min(speed, 65535L)));
  burner_->FinalizeDisc = config.CloseDisc;
  burner_->SetCacheSize(static_cast<uint32_t>(std::max(config.DataCacheSizeMB, 16)));
  burner_->SetReplaceFile(true);
  burner_->BurnProof = config.BurnProof;
}

QString TDrivePanel::CurrentSpeedText() const {
  if (!burner_) return QStringLiteral("???");
  const uint16_t kbs = burner_->GetCurrentWriteSpeed();
  return QString::number(std::lround(kbs / FamilyOneX(burner_->GetMediaType())));
}

QString TDrivePanel::CurrentMediumName() const { return MediumName(burner_ ? burner_->GetMediaType() : 0); }

TDiscFacts TDrivePanel::ReadDiscFacts() const {
  TDiscFacts facts;
  if (!burner_ || !burner_->IsUnitReady()) return facts;
  facts.Ready = true;
  facts.MediumCode = burner_->GetMediaType();
  if (facts.MediumCode == 0) return facts;
  facts.Erasable = burner_->IsErasable();
  facts.FreeBlocks = burner_->GetFreeBlocks();
  facts.Capacity = burner_->GetDiscCapacity();
  facts.Sessions = burner_->GetSessionCount();
  return facts;
}

// ---- Erase ----

void TDrivePanel::ActionEraseDisc() {
  if (!burner_ || !CheckDiscPresent()) return;
  if (!burner_->IsErasable() && burner_->GetMediaType() != 6) {
    form_.LogMessage(form_.GetLangText(11, 11));
    return;
  }
  config::TQvrSettings& config = form_.Settings();
  const bool quick = config.QuickErase;
  const bool go = quick ? form_.ConfirmWarning(form_.GetLangText(17, 8), form_.GetLangText(17, 9),
                                               config.Confirmations[config::kConfirmQuickErase])
                        : form_.ConfirmWarning(form_.GetLangText(17, 10), form_.GetLangText(17, 11),
                                               config.Confirmations[config::kConfirmNormalErase]);
  if (go) StartEraseDisc(quick);
}

bool TDrivePanel::StartEraseDisc(bool quick) {
  if (!burner_) return false;
  if (!burner_->IsErasable() && burner_->GetMediaType() != 6) {
    form_.LogMessage(form_.GetLangText(11, 11));
    return false;
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const QStringList lines = {QStringLiteral("<#medium>=") + CurrentMediumName(),
                             QStringLiteral("<#speed>=") + CurrentSpeedText()};
  ApplyBurnerSettings();
  if (!AcquireDrive()) return false;
  if (!burner_->EraseDisc(quick)) {
    ReleaseDrive();
    form_.LogMessage(form_.GetLangText(11, quick ? 43 : 44));
    const QString error = QString::fromStdString(burner_->GetErrorText()).trimmed();
    if (!error.isEmpty()) form_.LogMessage(form_.GetLangTextReplace(11, 42, {"<#error>=" + error.toHtmlEscaped()}));
    return false;
  }
  JobRecord().Begin(NewJobRecord(QStringLiteral("erase")));
  TDataJob job;
  job.QuickErase = quick;
  TFormBurnInProgress* window =
      form_.ShowProgressWindow(TProgressMode::Erase, std::make_unique<TDataProgressSource>(*burner_, job));
  window->SetPhase(QString());
  window->SetProgress(100, 0);
  window->SetEject(form_.Settings().EjectAfterWrite, true);
  form_.LogMessage(form_.GetLangText(11, quick ? 12 : 13));
  form_.LogMessage(form_.GetLangTextReplace(11, 58, lines));
  return true;
}

void TDrivePanel::EraseDone(bool failed) {
  erase_failed_ = failed;
  TimerEraseDone->start();
}

void TDrivePanel::TimerEraseDoneTimer() {
  TimerEraseDone->stop();
  ReleaseDrive();
  const QString error = QString::fromStdString(burner_->GetErrorText());
  form_.SetTrayIconNumber(-1, 0);
  bool eject = false;
  if (TFormBurnInProgress* window = form_.ProgressWindow()) {
    eject = window->EjectTicked();
    window->CloseByProgram();
    form_.ShowMainWindow();
  }
  form_.SetTrayIconNumber(-1, 0);
  if (erase_failed_) {
    form_.LogMessage(form_.GetLangTextReplace(11, 14, {"<#error>=" + error.toHtmlEscaped()}));
    form_.ShowHelpLink(error, 3);
    form_.SetStatusText(form_.GetLangText(10, 3));
  } else {
    ++form_.Settings().EraseCount;
    form_.LogMessage(form_.GetLangText(11, 15));
    form_.SetStatusText(form_.GetLangText(10, 2));
  }
  if (eject) EjectDisc(false);
  form_.RefreshDiscSpace();
}

// ---- Tray, information ----

void TDrivePanel::EjectDisc(bool log) {
  const bool done = burner_ && burner_->EjectMedium(false);
  if (log) form_.LogMessage(form_.GetLangText(11, done ? 20 : 21));
}

void TDrivePanel::LoadDisc(bool log) {
  const bool done = burner_ && burner_->LoadMedium(false);
  if (done && log) form_.LogMessage(form_.GetLangText(11, 22));
}

void TDrivePanel::ShowDiscInfo() {
  if (!disc_info_) {
    disc_info_ = new TFormDiscInfo(
        form_.LanguageTexts(), [this] { return ReadDiscFacts(); }, [this](const QString& text) { form_.ShowNotice(text); },
        &form_);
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
  form_.RefreshDiscSpace();
  form_.UpdateCaption();
  if (disc_info_ && disc_info_->isVisible()) disc_info_->RefreshQuietly();
  if (interrupted_job_pending_) TellAboutInterruptedJob();
}

void TDrivePanel::TellAboutInterruptedJob() {
  if (!burner_ || form_.ProgressWindowExists()) return;
  const std::optional<TJobRecord> record = JobRecord().LeftOver();
  if (!record) return;
  // What the disc holds can be shown once it is in the drive; until then the record waits.
  interrupted_job_pending_ = !burner_->IsUnitReady();
  if (interrupted_job_pending_) return;
  JobRecord().Forget();
  const QString text = InterruptedJobText(form_.LanguageTexts(), *record);
  form_.LogMessage(text.section('\n', 0, 0).toHtmlEscaped());
  if (form_.AskYesNo(form_.GetLangText(0, 0), text)) ShowDiscInfo();
}

// ---- Holding the drive during a job ----

bool TDrivePanel::RunAside(const std::function<bool()>& job) {
  holding_events_ = true;
  const bool result = app::RunAside(job);
  holding_events_ = false;
  for (std::function<void()>& event : std::exchange(held_events_, {}))
    QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
  return result;
}

bool TDrivePanel::AcquireDrive() {
  if (!burner_) return false;
  const data::TSCSIDevice& device = burner_->Device();
  if (device.SelectedSlot < 0 || device.SelectedSlot >= static_cast<int>(device.Slots.size())) return true;
  const std::string& node = device.Slots[static_cast<std::size_t>(device.SelectedSlot)].Node;
  std::string message;
  if (access_->Acquire(node, &message)) return true;
  form_.LogMessage(QString::fromStdString(message).toHtmlEscaped());
  form_.ShowNotice(QString::fromStdString(message));
  return false;
}

void TDrivePanel::ReleaseDrive() {
  access_->Release();
  if (job_record_) job_record_->End();
}

TJobRecorder& TDrivePanel::JobRecord() {
  if (!job_record_) job_record_ = std::make_unique<TJobRecorder>(form_.ProgramFolder(), this);
  return *job_record_;
}

TJobRecord TDrivePanel::NewJobRecord(const QString& kind) const {
  TJobRecord record;
  record.Kind = kind;
  record.Drive = QString::fromStdString(form_.Settings().DriveName);
  record.Medium = CurrentMediumName();
  record.CloseDisc = form_.Settings().CloseDisc;
  return record;
}

}  // namespace qvr::app
