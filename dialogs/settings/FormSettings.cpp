/*
 * Builds the seven pages and a menu list in the same order, tagging both with page numbers 1 to 7,
 * so a menu click reaches ShowPage with the page to show. The constructor fills the controls from
 * the settings object and the language list from the languages folder. ApplySettings later copies
 * every control back, makes the chosen language current and asks the owner to save. OK applies and
 * accepts, Apply applies and stays open, and Cancel rejects without touching the settings.
 */
#include "settings/FormSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "language/text_ids.h"
#include "small/FormSelectFolder.h"

using namespace qvr::lang;

namespace {

constexpr int kMenuWidth = 245;
constexpr int kMaxDropTransparency = 230;
// Settings hold opacity while the slider shows transparency, each being 255 minus the other: an
// opacity of 200 shows as 55, and the slider's top of 230 stores 25.
constexpr int kOpaque = 255;

// The list captions of the pages, in page order.
constexpr TTextId kPageCaptions[] = {kTextPageGeneral,     kTextPageLanguage,    kTextPageDataBurner, kTextPageDataVolume,
                                     kTextPageAudioBurner, kTextPageAudioVolume, kTextPageWarnings};

// Only '/' counts as a separator here: "C:/wav" becomes "C:/wav/", and "C:/wav/" stays as it is.
QString WithTrailingSlash(QString folder) {
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

TFormSettings::TFormSettings(const TLanguage& texts, qvr::config::TQvrSettings& settings, TSettingsContext context,
                             QWidget* parent)
    : QDialog(parent), Texts(texts), Settings(settings), Context(std::move(context)) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // Closing only hides the window; its owner decides when it is deleted.
  setAttribute(Qt::WA_DeleteOnClose, false);

  ListViewMenu = new QListWidget(this);
  ListViewMenu->setObjectName(QStringLiteral("ListViewMenu"));
  ListViewMenu->setFixedWidth(kMenuWidth);
  ListViewMenu->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Pages = new QStackedWidget(this);
  // The Build functions create the controls the rest of the class reads, and this order must match
  // both kPageCaptions and TPage: index i gets tag and item data i + 1, so kGeneral (1) is index 0
  // and kWarnings (7) is index 6.
  const QList<QWidget*> pages{BuildGeneralPage(),     BuildLanguagePage(),    BuildDataBurnerPage(), BuildDataVolumePage(),
                              BuildAudioBurnerPage(), BuildAudioVolumePage(), BuildWarningsPage()};
  for (int i = 0; i < pages.size(); ++i) {
    pages[i]->setProperty("tag", i + 1);
    Pages->addWidget(pages[i]);
    auto* item = new QListWidgetItem(Text(Texts, kPageCaptions[i]), ListViewMenu);
    item->setData(Qt::UserRole, i + 1);
  }
  // The page number stored in the item, not its row, decides which page opens.
  connect(ListViewMenu, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { ShowPage(item->data(Qt::UserRole).toInt()); });

  auto* ok = new QPushButton(Text(Texts, kTextOk), this);
  ok->setObjectName(QStringLiteral("ButtonOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(Text(Texts, kTextCancel), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  auto* apply = new QPushButton(Text(Texts, kTextApply), this);
  apply->setObjectName(QStringLiteral("ButtonApply"));
  // OK applies, saving included, and then accepts.
  connect(ok, &QPushButton::clicked, this, [this] {
    ApplySettings();
    accept();
  });
  // Cancel closes without ApplySettings, so changes made in the controls are dropped.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, &TFormSettings::ApplySettings);

  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("PanelBottom"));
  auto* buttons = new QHBoxLayout(bottom);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(apply);

  auto* top = new QHBoxLayout;
  top->addWidget(ListViewMenu);
  top->addWidget(Pages, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(bottom);
  // The window keeps its classic size unless a language's texts need more:
  // a translation longer than English must not cut a line off.
  setFixedSize(QSize(692, 446).expandedTo(sizeHint()));

  // Must follow the page building above, since both calls fill controls that the Build functions
  // create.
  CopySettingsToControls();
  FillLanguageList();
  ShowPage(kGeneral);
}

void TFormSettings::ShowPage(int page) {
  // Any number outside 1..7 falls back to the general page, so ShowPage(0) and ShowPage(8) both
  // show page 1; page n is stack index and menu row n - 1.
  if (page < kGeneral || page > kWarnings) page = kGeneral;
  Pages->setCurrentIndex(page - 1);
  ListViewMenu->setCurrentRow(page - 1);
  setWindowTitle(Text(Texts, kTextSettingsCaption) + QStringLiteral(" - ") + Text(Texts, kPageCaptions[page - 1]));
}

// Inverse of ShowPage's mapping: stack index 0 reports page 1.
int TFormSettings::CurrentPage() const { return Pages->currentIndex() + 1; }

void TFormSettings::FillLanguageList() {
  QStringList names;
  // Lists the *.ini files sorted by name, ignoring case; each language is the file name up to its
  // last dot, upper-cased, so "german.ini" and "German.INI" yield the single entry GERMAN.
  const QFileInfoList files =
      QDir(Context.LanguagesFolder).entryInfoList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) {
    const QString name = file.completeBaseName().toUpper();
    if (!names.contains(name)) names.append(name);
  }
  names.sort();
  ListBoxLanguages->addItems(names);
  // With no language files the list stays empty and no row is selected.
  if (names.isEmpty()) return;
  // Starts on the first row and moves to the row whose name matches the current language, ignoring
  // case; with no match the first language stays selected.
  ListBoxLanguages->setCurrentRow(0);
  for (int row = 0; row < names.size(); ++row)
    if (names[row].compare(Context.CurrentLanguage, Qt::CaseInsensitive) == 0) ListBoxLanguages->setCurrentRow(row);
}

void TFormSettings::CopySettingsToControls() {
  const auto& s = Settings;
  CheckBoxInitializeASPI_InternalFirst->setChecked(s.UseInternalPassThrough);
  CheckBoxShowFolderSize->setChecked(s.ShowFolderSizes);
  CheckBoxAutoPlayCDDisable->setChecked(s.BlockAutoPlay);
  TrackBarDropFormTransparentIntensity->setValue(kOpaque - s.DropOpacity);
  CheckBoxAutoUpdateEnabled->setChecked(s.AutoUpdate);
  CheckBoxDriveUnderrunProtection->setChecked(s.BurnProof);
  CheckBoxDriveJoliet->setChecked(s.JolietFileSystem);
  CheckBoxDriveRockRidge->setChecked(s.RockRidge);
  CheckBoxDriveOPC->setChecked(s.DataPerformOPC);
  CheckBoxDriveTestWrite->setChecked(s.VerifyAfterWrite);
  CheckBoxDriveEjectAfterWrite->setChecked(s.EjectAfterWrite);
  CoolTrackBarDriveCacheSize->setValue(s.DataCacheSizeMB);
  EditVolumeName->setText(QString::fromStdString(s.DataVolumeTemplate));
  SpinEditVolumeIncrement->setValue(s.DataVolumeIncrement);
  CheckBoxDriveUnderrunProtectionAUDIO->setChecked(s.AudioUnderrunProtection);
  CheckBoxDriveOPCAUDIO->setChecked(s.AudioPerformOPC);
  CoolTrackBarDriveCacheSizeAUDIO->setValue(s.AudioCacheSizeMB);
  (s.AudioWriteMethod == 1 ? RadioTao : RadioDao)->setChecked(true);
  EditWAVPath->setText(QString::fromStdString(s.WavFolder));
  SpinEditPauseBetweenAudioTracks->setValue(s.AudioTrackPauseMs);
  EditAudioVolumeName->setText(QString::fromStdString(s.AudioVolumeTemplate));
  SpinEditAudioVolumeIncrement->setValue(s.AudioVolumeIncrement);
  EditAudioVolumeNameCDSongWriter->setText(QString::fromStdString(s.AudioSongWriter));
  EditAudioVolumeNameCDPerformer->setText(QString::fromStdString(s.AudioPerformer));
  EditAudioVolumeNameCDCatalog->setText(QString::fromStdString(s.AudioCatalog));
  // Line i of the tree stands for Confirmations[i]; a ticked line means the question is still
  // asked, so DontAsk true shows as unticked.
  for (int line = 0; line < VirtualStringTreeWarningMessages->topLevelItemCount(); ++line) {
    const bool dont_ask = s.Confirmations[static_cast<std::size_t>(line)].DontAsk;
    VirtualStringTreeWarningMessages->topLevelItem(line)->setCheckState(0, dont_ask ? Qt::Unchecked : Qt::Checked);
  }
}

void TFormSettings::ApplySettings() {
  // Takes the selected language, else the first listed one; the upper-cased name goes to
  // ApplyLanguage before any setting is copied, and no language is applied when the list is empty
  // or the hook is unset.
  QString language = ListBoxLanguages->currentItem() ? ListBoxLanguages->currentItem()->text() : QString();
  if (language.isEmpty() && ListBoxLanguages->count() > 0) language = ListBoxLanguages->item(0)->text();
  if (!language.isEmpty() && Context.ApplyLanguage) Context.ApplyLanguage(language.toUpper());

  auto& s = Settings;
  s.UseInternalPassThrough = CheckBoxInitializeASPI_InternalFirst->isChecked();
  s.ShowFolderSizes = CheckBoxShowFolderSize->isChecked();
  s.BlockAutoPlay = CheckBoxAutoPlayCDDisable->isChecked();
  s.DropOpacity = kOpaque - TrackBarDropFormTransparentIntensity->value();
  s.AutoUpdate = CheckBoxAutoUpdateEnabled->isChecked();
  s.BurnProof = CheckBoxDriveUnderrunProtection->isChecked();
  s.JolietFileSystem = CheckBoxDriveJoliet->isChecked();
  s.RockRidge = CheckBoxDriveRockRidge->isChecked();
  s.DataPerformOPC = CheckBoxDriveOPC->isChecked();
  s.VerifyAfterWrite = CheckBoxDriveTestWrite->isChecked();
  s.EjectAfterWrite = CheckBoxDriveEjectAfterWrite->isChecked();
  s.DataCacheSizeMB = CoolTrackBarDriveCacheSize->value();
  s.DataVolumeTemplate = EditVolumeName->text().toStdString();
  s.DataVolumeIncrement = SpinEditVolumeIncrement->value();
  s.AudioUnderrunProtection = CheckBoxDriveUnderrunProtectionAUDIO->isChecked();
  s.AudioPerformOPC = CheckBoxDriveOPCAUDIO->isChecked();
  s.AudioCacheSizeMB = CoolTrackBarDriveCacheSizeAUDIO->value();
  s.AudioWriteMethod = RadioTao->isChecked() ? 1 : 0;
  // Negative pauses are stored as 0.
  s.AudioTrackPauseMs = std::max(0, SpinEditPauseBetweenAudioTracks->value());
  s.AudioVolumeTemplate = EditAudioVolumeName->text().toStdString();
  s.AudioVolumeIncrement = SpinEditAudioVolumeIncrement->value();
  s.AudioSongWriter = EditAudioVolumeNameCDSongWriter->text().toStdString();
  s.AudioPerformer = EditAudioVolumeNameCDPerformer->text().toStdString();
  s.AudioCatalog = EditAudioVolumeNameCDCatalog->text().toStdString();
  for (int line = 0; line < VirtualStringTreeWarningMessages->topLevelItemCount(); ++line) {
    const bool ticked = VirtualStringTreeWarningMessages->topLevelItem(line)->checkState(0) == Qt::Checked;
    s.Confirmations[static_cast<std::size_t>(line)].DontAsk = !ticked;
  }

  // A folder that exists or can be made replaces the WAV folder; anything else keeps it.
  const QString wav = EditWAVPath->text().trimmed();
  // A blank field keeps the old folder; an accepted folder is stored with a trailing '/', so
  // "D:/wav" becomes "D:/wav/".
  if (!wav.isEmpty() && (QFileInfo(wav).isDir() || QDir().mkpath(wav)) && QFileInfo(wav).isDir())
    s.WavFolder = WithTrailingSlash(wav).toStdString();

  // Saving comes last, after the language and every setting have been applied.
  if (Context.SaveConfiguration) Context.SaveConfiguration();
}

void TFormSettings::ChooseWavFolder() {
  const QString title = Text(Texts, kTextWavFolderTitle);
  // The chooser starts at the stored folder, not at the text being edited.
  const QString start = QString::fromStdString(Settings.WavFolder);
  QString folder;
  if (Context.ChooseFolder) {
    folder = Context.ChooseFolder(title, start);
  } else {
    TFormSelectFolder chooser(Texts, start, this);
    chooser.setWindowTitle(title);
    chooser.exec();
    folder = chooser.Result();
  }
  // "-1" marks a cancelled choice; only an existing folder lands in the edit box, and the setting
  // itself changes only on OK or Apply.
  if (folder != QLatin1String("-1") && QFileInfo(folder).isDir()) EditWAVPath->setText(WithTrailingSlash(folder));
}
