// The seven pages of the preferences window, each a panel whose tag is its
// page number; controls carry the names the rest of the program knows them by.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "language/text_ids.h"
#include "settings/FormSettings.h"

using namespace qvr::lang;

namespace {

// The cache sliders run from 10 to 128 MB; a value outside that range is clamped to the nearer
// end.
constexpr int kMinCacheMb = 10;
constexpr int kMaxCacheMb = 128;
// Upper bound of both volume increment spin boxes, which start at 1.
constexpr int kMaxIncrement = 99999999;
// Upper bound, in milliseconds, of the pause between audio tracks; that spin box steps by 10.
constexpr int kMaxTrackPauseMs = 9999;

// Every page panel gets a vertical box layout here, which LayoutOf and the Add helpers depend on.
QWidget* NewPanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  new QVBoxLayout(panel);
  return panel;
}

// The static_cast holds only for panels made by NewPanel, whose layout is always a QVBoxLayout.
QVBoxLayout* LayoutOf(QWidget* panel) { return static_cast<QVBoxLayout*>(panel->layout()); }

// Check boxes stack top to bottom in the order they are added.
QCheckBox* AddCheckBox(QWidget* panel, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, panel);
  box->setObjectName(QString::fromLatin1(name));
  LayoutOf(panel)->addWidget(box);
  return box;
}

// Takes a QString name so callers can append a page suffix; bold is used for the drive values.
QLabel* NewLabel(QWidget* parent, const QString& name, const QString& caption, bool bold = false) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

// Returns the same pointer with its own type, so creating, naming and assigning fit in one
// expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The range is inclusive at both ends; step is how far one arrow press moves the value.
QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum, int step = 1) {
  auto* spin = Named(new QSpinBox(parent), name);
  spin->setRange(minimum, maximum);
  spin->setSingleStep(step);
  return spin;
}

// The read-only list of volume name tags.
QPlainTextEdit* NewTagMemo(QWidget* parent, const char* name, const QString& tags) {
  auto* memo = Named(new QPlainTextEdit(tags, parent), name);
  memo->setReadOnly(true);
  return memo;
}

}  // namespace

// Widgets stack top to bottom in creation order: three check boxes, the transparency label and
// slider, the update check box, then a stretch that keeps them at the top.
QWidget* TFormSettings::BuildGeneralPage() {
  QWidget* page = NewPanel(this, "PanelGeneral");
  CheckBoxInitializeASPI_InternalFirst = AddCheckBox(page, "CheckBoxInitializeASPI_InternalFirst", Text(Texts, kTextInternalAspiFirst));
  CheckBoxShowFolderSize = AddCheckBox(page, "CheckBoxShowFolderSize", Text(Texts, kTextShowFolderSizes));
  CheckBoxAutoPlayCDDisable = AddCheckBox(page, "CheckBoxAutoPlayCDDisable", Text(Texts, kTextBlockAutoPlay));
  LayoutOf(page)->addWidget(NewLabel(page, QStringLiteral("LabelDropFormTransparentIntensity"), Text(Texts, kTextDropTransparency)));
  TrackBarDropFormTransparentIntensity = Named(new QSlider(Qt::Horizontal, page), "TrackBarDropFormTransparentIntensity");
  // Range 0 to 230 is transparency, so the stored opacity stays between 255 (slider at 0) and 25
  // (slider at 230).
  TrackBarDropFormTransparentIntensity->setRange(0, 230);
  TrackBarDropFormTransparentIntensity->setTickInterval(10);
  TrackBarDropFormTransparentIntensity->setTickPosition(QSlider::TicksBelow);
  LayoutOf(page)->addWidget(TrackBarDropFormTransparentIntensity);
  CheckBoxAutoUpdateEnabled = AddCheckBox(page, "CheckBoxAutoUpdateEnabled", Text(Texts, kTextAutoUpdate));
  LayoutOf(page)->addStretch();

  // Changing where ASPI comes from takes effect at the next start.
  connect(CheckBoxInitializeASPI_InternalFirst, &QCheckBox::toggled, this, [this] {
    // CopySettingsToControls sets this box in the constructor, before the window is shown; the
    // visibility check keeps that from raising the restart note, which then appears only for
    // changes made while the window is open.
    if (!isVisible()) return;
    const QString text = Text(Texts, kTextAspiRestart);
    if (Context.ShowMessage)
      Context.ShowMessage(text);
    else
      QMessageBox::information(this, windowTitle(), text);
  });
  return page;
}

QWidget* TFormSettings::BuildLanguagePage() {
  QWidget* page = NewPanel(this, "PanelLanguage");
  ToolBarLan = Named(new QToolBar(page), "ToolBarLan");
  // The language tools fill these in; until then they do nothing.
  const struct {
    const char* name;
    TTextId caption;
    TTextId hint;
  } tools[] = {{"ToolButtonCompileLanguage", kTextLanguageCompile, kTextLanguageCompileHint},
               {"ToolButtonModifyLanguage", kTextLanguageModify, kTextLanguageModifyHint},
               {"ToolButtonDeleteLanguage", kTextLanguageDelete, kTextLanguageDeleteHint},
               {"ToolButtonSubmitLanguage", kTextLanguageSubmit, kTextLanguageSubmitHint},
               {"ToolButtonCheckLanguage", kTextLanguageCheck, kTextLanguageCheckHint}};
  // Each action is named, captioned and given a hint but starts disabled and unconnected;
  // LanguageToolBar hands the bar out for others to wire up.
  for (const auto& tool : tools) {
    QAction* action = ToolBarLan->addAction(Text(Texts, tool.caption));
    action->setObjectName(QString::fromLatin1(tool.name));
    action->setToolTip(Text(Texts, tool.hint));
    action->setEnabled(false);
  }
  LayoutOf(page)->addWidget(ToolBarLan);
  ListBoxLanguages = Named(new QListWidget(page), "ListBoxLanguages");
  ListBoxLanguages->setToolTip(Text(Texts, kTextLanguageListHint));
  LayoutOf(page)->addWidget(ListBoxLanguages, 1);
  // Double-clicking a language acts as OK: it applies every setting, that language included, and
  // closes.
  connect(ListBoxLanguages, &QListWidget::itemDoubleClicked, this, [this] {
    ApplySettings();
    accept();
  });
  return page;
}

// The suffix keeps object names apart between the data and audio pages, as in LabelDriveNameDATA
// and LabelDriveNameAUDIO; both pages show the same drive from the context.
QWidget* TFormSettings::BuildDrivePanel(const QString& suffix, const QString& burner_caption,
                                        const QString& letter_caption) {
  auto* panel = new QWidget(this);
  auto* form = new QFormLayout(panel);
  form->setContentsMargins(0, 0, 0, 0);
  form->addRow(NewLabel(panel, QStringLiteral("LabelDriveName") + suffix, burner_caption),
               NewLabel(panel, QStringLiteral("LabelDevice") + suffix, Context.DriveName, true));
  // A letter E shows as "E:"; an unknown letter leaves the value blank.
  const QString letter = Context.DriveLetter.isEmpty() ? QString() : Context.DriveLetter + QLatin1Char(':');
  form->addRow(NewLabel(panel, QStringLiteral("LabelDriveLetter") + suffix, letter_caption),
               NewLabel(panel, QStringLiteral("LabelDriveLetterValue") + suffix, letter, true));
  return panel;
}

QSlider* TFormSettings::AddCacheSlider(QWidget* page, const QString& suffix, const QString& caption, int value) {
  auto* row = new QHBoxLayout;
  row->addWidget(NewLabel(page, QStringLiteral("LabelDriveCacheSize") + suffix, caption));
  auto* slider = new QSlider(Qt::Horizontal, page);
  slider->setObjectName(QStringLiteral("CoolTrackBarDriveCacheSize") + suffix);
  slider->setRange(kMinCacheMb, kMaxCacheMb);
  QLabel* dimension = NewLabel(page, QStringLiteral("LabelDriveCacheSizeDimension") + suffix, {});
  // The label is connected before setValue and also set directly afterwards, because setValue
  // signals only on a change: a stored 10 equals the slider's starting minimum, emits nothing, and
  // would otherwise leave the label blank. Values outside the range are clamped, so 200 shows "128
  // MByte".
  auto show = [dimension](int megabytes) { dimension->setText(QString::number(megabytes) + QStringLiteral(" MByte")); };
  connect(slider, &QSlider::valueChanged, dimension, show);
  slider->setValue(value);
  show(slider->value());
  row->addWidget(slider, 1);
  row->addWidget(dimension);
  LayoutOf(page)->addLayout(row);
  return slider;
}

QWidget* TFormSettings::BuildDataBurnerPage() {
  QWidget* page = NewPanel(this, "PanelCDDVDSettings");
  LayoutOf(page)->addWidget(BuildDrivePanel(QStringLiteral("DATA"), Text(Texts, kTextDataBurner), Text(Texts, kTextDataLetter)));
  CheckBoxDriveUnderrunProtection = AddCheckBox(page, "CheckBoxDriveUnderrunProtection", Text(Texts, kTextBurnProof));
  CheckBoxDriveJoliet = AddCheckBox(page, "CheckBoxDriveJoliet", Text(Texts, kTextJoliet));
  CheckBoxDriveRockRidge = AddCheckBox(page, "CheckBoxDriveRockRidge", Text(Texts, kTextRockRidge));
  CheckBoxDriveOPC = AddCheckBox(page, "CheckBoxDriveOPC", Text(Texts, kTextPerformOpc));
  CheckBoxDriveTestWrite = AddCheckBox(page, "CheckBoxDriveTestWrite", Text(Texts, kTextVerifyData));
  CheckBoxDriveEjectAfterWrite = AddCheckBox(page, "CheckBoxDriveEjectAfterWrite", Text(Texts, kTextEjectAfterBurn));
  // An empty suffix gives the data slider the plain names CoolTrackBarDriveCacheSize and
  // LabelDriveCacheSize; CopySettingsToControls sets its value again later.
  CoolTrackBarDriveCacheSize = AddCacheSlider(page, {}, Text(Texts, kTextCacheSize), Settings.DataCacheSizeMB);
  LayoutOf(page)->addStretch();
  return page;
}

QWidget* TFormSettings::BuildDataVolumePage() {
  QWidget* page = NewPanel(this, "PanelVolumeName");
  auto* tabs = new QTabWidget(page);
  auto* name_tab = Named(new QWidget(tabs), "TabSheetVolumeNameName");
  auto* form = new QFormLayout(name_tab);
  EditVolumeName = Named(new QLineEdit(name_tab), "EditVolumeName");
  SpinEditVolumeIncrement = NewSpin(name_tab, "SpinEditVolumeIncrement", 1, kMaxIncrement);
  // Each form row pairs a caption label with its field, in the order the rows are added.
  form->addRow(NewLabel(name_tab, QStringLiteral("LabelVolumeName"), Text(Texts, kTextVolumeName)), EditVolumeName);
  form->addRow(NewLabel(name_tab, QStringLiteral("LabelVolumeIncrementValue"), Text(Texts, kTextVolumeIncrement)),
               SpinEditVolumeIncrement);
  form->addRow(NewLabel(name_tab, QStringLiteral("LabelVolumeValidTags"), Text(Texts, kTextVolumeTags)),
               NewTagMemo(name_tab, "MemoVolumeTags", Text(Texts, kTextVolumeTagList)));
  tabs->addTab(name_tab, Text(Texts, kTextVolumeNameTab));
  LayoutOf(page)->addWidget(tabs);
  return page;
}

QWidget* TFormSettings::BuildAudioBurnerPage() {
  QWidget* page = NewPanel(this, "PanelAUDIOCDSettings");
  LayoutOf(page)->addWidget(BuildDrivePanel(QStringLiteral("AUDIO"), Text(Texts, kTextAudioBurner), Text(Texts, kTextAudioLetter)));
  CheckBoxDriveUnderrunProtectionAUDIO = AddCheckBox(page, "CheckBoxDriveUnderrunProtectionAUDIO", Text(Texts, kTextAudioBurnProof));
  CheckBoxDriveOPCAUDIO = AddCheckBox(page, "CheckBoxDriveOPCAUDIO", Text(Texts, kTextAudioPerformOpc));
  CoolTrackBarDriveCacheSizeAUDIO =
      AddCacheSlider(page, QStringLiteral("AUDIO"), Text(Texts, kTextAudioCacheSize), Settings.AudioCacheSizeMB);

  // The two radio buttons share the group box as parent, which makes them exclusive of each other;
  // CopySettingsToControls checks one of them.
  auto* method = Named(new QGroupBox(Text(Texts, kTextWriteMethod), page), "RadioGroupDriveWriteMethodAUDIO");
  auto* method_layout = new QVBoxLayout(method);
  // The mode names stay in English for every language, unlike the group caption.
  RadioDao = new QRadioButton(QStringLiteral("DAO (Disc at once)"), method);
  RadioTao = new QRadioButton(QStringLiteral("TAO (Track at once)"), method);
  method_layout->addWidget(RadioDao);
  method_layout->addWidget(RadioTao);
  LayoutOf(page)->addWidget(method);

  auto* wav_row = new QHBoxLayout;
  wav_row->addWidget(NewLabel(page, QStringLiteral("LabelWAVPath"), Text(Texts, kTextWavFolder)));
  EditWAVPath = Named(new QLineEdit(page), "EditWAVPath");
  wav_row->addWidget(EditWAVPath, 1);
  // Browsing only fills the edit box; ApplySettings decides whether the folder is taken.
  auto* browse = Named(new QPushButton(Text(Texts, kTextWavFolderSelect), page), "ButtonWAVPath");
  connect(browse, &QPushButton::clicked, this, &TFormSettings::ChooseWavFolder);
  wav_row->addWidget(browse);
  LayoutOf(page)->addLayout(wav_row);

  auto* pause_row = new QHBoxLayout;
  pause_row->addWidget(NewLabel(page, QStringLiteral("LabelPauseBetweenAudioTracks"), Text(Texts, kTextTrackPause)));
  SpinEditPauseBetweenAudioTracks = NewSpin(page, "SpinEditPauseBetweenAudioTracks", 0, kMaxTrackPauseMs, 10);
  pause_row->addWidget(SpinEditPauseBetweenAudioTracks);
  pause_row->addStretch();
  LayoutOf(page)->addLayout(pause_row);
  LayoutOf(page)->addStretch();
  return page;
}

// Built like the data volume page, plus a second tab for the disc's song writer, performer and
// catalog.
QWidget* TFormSettings::BuildAudioVolumePage() {
  QWidget* page = NewPanel(this, "PanelAudioVolumeName");
  auto* tabs = new QTabWidget(page);
  auto* name_tab = Named(new QWidget(tabs), "TabSheetAudioVolumeNameName");
  auto* name_form = new QFormLayout(name_tab);
  EditAudioVolumeName = Named(new QLineEdit(name_tab), "EditAudioVolumeName");
  SpinEditAudioVolumeIncrement = NewSpin(name_tab, "SpinEditAudioVolumeIncrement", 1, kMaxIncrement);
  name_form->addRow(NewLabel(name_tab, QStringLiteral("LabelAudioVolumeName"), Text(Texts, kTextAudioVolumeName)),
                    EditAudioVolumeName);
  name_form->addRow(
      NewLabel(name_tab, QStringLiteral("LabelAudioVolumeIncrementValue"), Text(Texts, kTextAudioVolumeIncrement)),
      SpinEditAudioVolumeIncrement);
  name_form->addRow(NewLabel(name_tab, QStringLiteral("LabelAudioVolumeValidTags"), Text(Texts, kTextAudioVolumeTags)),
                    NewTagMemo(name_tab, "MemoAudioVolumeTags", Text(Texts, kTextAudioVolumeTagList)));
  tabs->addTab(name_tab, Text(Texts, kTextAudioNameTab));

  auto* info_tab = Named(new QWidget(tabs), "TabSheetAudioVolumeNameInfo");
  auto* info_form = new QFormLayout(info_tab);
  EditAudioVolumeNameCDSongWriter = Named(new QLineEdit(info_tab), "EditAudioVolumeNameCDSongWriter");
  EditAudioVolumeNameCDPerformer = Named(new QLineEdit(info_tab), "EditAudioVolumeNameCDPerformer");
  EditAudioVolumeNameCDCatalog = Named(new QLineEdit(info_tab), "EditAudioVolumeNameCDCatalog");
  info_form->addRow(NewLabel(info_tab, QStringLiteral("LabelAudioVolumeNameCDSongWriter"), Text(Texts, kTextSongWriter)),
                    EditAudioVolumeNameCDSongWriter);
  info_form->addRow(NewLabel(info_tab, QStringLiteral("LabelAudioVolumeNameCDPerformer"), Text(Texts, kTextPerformer)),
                    EditAudioVolumeNameCDPerformer);
  info_form->addRow(NewLabel(info_tab, QStringLiteral("LabelAudioVolumeNameCDCatalog"), Text(Texts, kTextCatalog)),
                    EditAudioVolumeNameCDCatalog);
  tabs->addTab(info_tab, Text(Texts, kTextAudioInfoTab));
  LayoutOf(page)->addWidget(tabs);
  return page;
}

QWidget* TFormSettings::BuildWarningsPage() {
  QWidget* page = NewPanel(this, "PanelWarningMessages");
  VirtualStringTreeWarningMessages = Named(new QTreeWidget(page), "VirtualStringTreeWarningMessages");
  VirtualStringTreeWarningMessages->setHeaderLabels({Text(Texts, kTextShowMessages)});
  VirtualStringTreeWarningMessages->setToolTip(Text(Texts, kTextShowMessagesHint));
  // No expand decorations, since every line is top level.
  VirtualStringTreeWarningMessages->setRootIsDecorated(false);
  int number = 1;
  // Lines follow kConfirmationQuestions in order, which is how line i lines up with
  // Confirmations[i] when settings are copied in and out.
  for (int question : kConfirmationQuestions) {
    QString text = Texts.GetLangText(kSectionQuestions, question);
    // CR LF is replaced first so it becomes one space, not two; lone LF and CR then become spaces
    // too, so "Burn now?\r\nSure" shows as "Burn now? Sure" on one line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    auto* line = new QTreeWidgetItem(VirtualStringTreeWarningMessages, {text});
    // Each line also stores its question number, counted from 1.
    line->setData(0, Qt::UserRole, number++);
    // Lines become checkable here; CopySettingsToControls sets each tick.
    line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
  }
  LayoutOf(page)->addWidget(VirtualStringTreeWarningMessages);
  return page;
}
