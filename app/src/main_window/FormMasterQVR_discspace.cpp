// The disc space panel at the bottom of the window, the totals of the status
// bar and the log, and the volume label templates.
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "action_table.h"
#include "compilation/size_text.h"
#include "current_disc.h"
#include "drive/DrivePanel.h"
#include "label/label_template.h"
#include "main_window/FormMasterQVR.h"
#include "small/FormDrop.h"

using namespace qvr::lang;

using namespace qvr::app;

qvr::data::TDiscBurner* TFormMasterQVR::DataBurner() const {
  // Null when there is no drive panel controller; RefreshDiscSpace passes this on as it is.
  return DrivePanelController ? DrivePanelController->Burner() : nullptr;
}

namespace {

// Each name is both a panel name and the prefix of its two labels, and the order must match
// view.Families, which RefreshDiscSpace walks by index.
constexpr const char* kFamilies[] = {"DataCD", "AudioCD", "DVD", "DVDDL", "BLURAY", "HDDVD"};

// The label texts name colours the way the language files do ("clRed").
QString ToDisplayHtml(QString html) {
  // Only the quoted name "clRed", in any letter case, becomes a hex colour that Qt rich text
  // understands; other colour names pass through unchanged.
  return html.replace(QStringLiteral("\"clRed\""), QStringLiteral("\"#d00000\""), Qt::CaseInsensitive);
}

QString PanelStyle(TSpaceColor color) {
  int r, g, b;
  SpaceColorRgb(color, r, g, b);
  // Only Grey panels get white text; every other colour gets black.
  const bool dark = color == TSpaceColor::Grey;
  // The first placeholder is filled with a literal "%1", so the result still holds a slot for the
  // frame's object name, which RefreshDiscSpace fills with a second arg call.
  return QStringLiteral("QFrame#%1 { background: rgb(%2,%3,%4); border: 1px solid rgba(0,0,0,90); border-radius: 3px; }"
                        " QLabel { color: %5; background: transparent; }")
      .arg(QStringLiteral("%1"), QString::number(r), QString::number(g), QString::number(b),
           dark ? QStringLiteral("white") : QStringLiteral("black"));
}

}  // namespace

void TFormMasterQVR::SetUpDiscSpacePanel() {
  PanelDiscSpace->setFixedHeight(52);
  auto* row = new QHBoxLayout(PanelDiscSpace);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(4);
  // Every label and panel is registered under its name, and RefreshDiscSpace finds them only
  // through these maps, so the names here and there must agree.
  const auto label = [&](const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("JvHTLabelDiscSpace") + name);
    l->setTextFormat(Qt::RichText);
    l->setAlignment(Qt::AlignCenter);
    DiscSpaceLabels.insert(name, l);
    return l;
  };
  // A block is a frame with two stacked labels; for "DVD" it makes frame PanelDiscSpaceDVD holding
  // labels registered as DVDCaption and DVDPercent.
  const auto block = [&](const QString& name, const QString& first, const QString& second) {
    auto* panel = new QFrame(PanelDiscSpace);
    panel->setObjectName(QStringLiteral("PanelDiscSpace") + name);
    panel->setMinimumWidth(78);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 1, 4, 1);
    column->setSpacing(0);
    column->addWidget(label(first, panel));
    column->addWidget(label(second, panel));
    row->addWidget(panel);
    DiscSpacePanels.insert(name, panel);
    return panel;
  };
  // The two totals blocks are framed; the family blocks and Current take their look from
  // PanelStyle instead.
  block(QStringLiteral("GeneralSize"), QStringLiteral("TotalData"), QStringLiteral("TotalAudio"))
      ->setFrameShape(QFrame::StyledPanel);
  block(QStringLiteral("GeneralFilesDirs"), QStringLiteral("TotalFiles"), QStringLiteral("TotalDirs"))
      ->setFrameShape(QFrame::StyledPanel);
  for (const char* family : kFamilies) {
    const QString name = QLatin1String(family);
    block(name, name + QStringLiteral("Caption"), name + QStringLiteral("Percent"));
  }
  block(QStringLiteral("Current"), QStringLiteral("CurrentCaption"), QStringLiteral("CurrentPercent"));
  row->addStretch();
}

void TFormMasterQVR::RefreshDiscSpace() {
  // A set CurrentDisc or RecorderCanWrite function takes precedence over what the data burner
  // reports.
  const TCurrentDisc disc = CurrentDisc ? CurrentDisc() : CurrentDiscOf(DataBurner());
  const TCanWrite can_write = RecorderCanWrite ? RecorderCanWrite : RecorderCapabilitiesOf(DataBurner());
  const TSpaceTexts texts = [this](TTextId id, const QStringList& lines) { return GetLangTextReplace(id, lines); };
  // The result is kept in LastDiscSpace so it can be read after the refresh.
  LastDiscSpace = ComputeDiscSpace(Queue.TotalDuration(), Queue.TotalFileSize(), Queue.CountFileItems(), Queue.CountFolderItems(),
                                   can_write, disc, texts);
  const TDiscSpaceView& view = LastDiscSpace;
  DiscSpaceLabels.value(QStringLiteral("TotalData"))->setText(ToDisplayHtml(view.TotalData));
  DiscSpaceLabels.value(QStringLiteral("TotalAudio"))->setText(ToDisplayHtml(view.TotalAudio));
  DiscSpaceLabels.value(QStringLiteral("TotalFiles"))->setText(ToDisplayHtml(view.Files));
  DiscSpaceLabels.value(QStringLiteral("TotalDirs"))->setText(ToDisplayHtml(view.Dirs));
  const auto show = [&](const QString& name, const TSpacePanel& panel) {
    QFrame* frame = DiscSpacePanels.value(name);
    frame->setVisible(panel.Visible);
    // For frame PanelDiscSpaceDVD this yields a rule for QFrame#PanelDiscSpaceDVD, so the
    // background applies to that frame alone.
    frame->setStyleSheet(PanelStyle(panel.Color).arg(frame->objectName()));
    // Only the percent label is set here; the caption label is not touched by this refresh.
    DiscSpaceLabels.value(name + QStringLiteral("Percent"))->setText(ToDisplayHtml(panel.PercentHtml));
  };
  for (int i = 0; i < kFamilyCount; ++i) show(QLatin1String(kFamilies[i]), view.Families[i]);
  show(QStringLiteral("Current"), view.Current);
  QLabel* percent = DiscSpaceLabels.value(QStringLiteral("CurrentPercent"));
  // The font is copied from the HDDVDPercent label each time, so leaving small-font mode also
  // undoes an earlier 7-point size.
  QFont font = DiscSpaceLabels.value(QStringLiteral("HDDVDPercent"))->font();
  if (view.CurrentSmallFont) font.setPointSize(7);
  percent->setFont(font);
  for (QWidget* widget : {static_cast<QWidget*>(DiscSpacePanels.value(QStringLiteral("Current"))),
                          static_cast<QWidget*>(percent),
                          static_cast<QWidget*>(DiscSpaceLabels.value(QStringLiteral("CurrentCaption")))}) {
    // The same hint is shown over the frame and both of its labels.
    widget->setToolTip(view.CurrentHint);
  }
}

QString TFormMasterQVR::SizeSummaryText() const {
  // The log and status bar variants share the same replacements and differ only in the text id.
  return GetLangTextReplace(kTextLogTotalSize, SizeReplacements(Queue.TotalFileSize()));
}

QString TFormMasterQVR::StatusSizeText() const {
  return GetLangTextReplace(kTextStatusBarSize, SizeReplacements(Queue.TotalFileSize()));
}

QString TFormMasterQVR::DurationSummaryText(double seconds) const {
  return GetLangTextReplace(kTextLogTotalDuration, DurationReplacements(seconds));
}

QString TFormMasterQVR::StatusDurationText(double seconds) const {
  return GetLangTextReplace(kTextStatusBarDuration, DurationReplacements(seconds));
}

void TFormMasterQVR::UpdateDropWindowTotals() {
  if (!FormDrop) return;
  const TDurationParts parts = DurationPartsOf(Queue.TotalDuration());
  // The parts are joined without padding, so parts 3, 5 and 40 show as "3:5:40".
  FormDrop->ShowTotals(Queue.CountFileItems(), Queue.CountFolderItems(),
                       FormatSize(kUnitAuto, 2, Queue.TotalFileSize()),
                       QStringLiteral("%1:%2:%3").arg(parts.Minutes).arg(parts.Seconds).arg(parts.MSeconds));
}

QString TFormMasterQVR::ExpandLabelTemplate(const QString& label_template) const {
  // The current time and the default locale are read at each call, so two expansions can differ;
  // the audio version below differs only in its volume counter.
  return qvr::label::ExpandLabelTemplate(label_template, {Config.DataVolumeIncrement, Queue.FileCount, Queue.FolderCount,
                                                        QDateTime::currentDateTime(), QLocale()});
}

QString TFormMasterQVR::ExpandAudioLabelTemplate(const QString& label_template) const {
  return qvr::label::ExpandLabelTemplate(label_template, {Config.AudioVolumeIncrement, Queue.FileCount,
                                                        Queue.FolderCount, QDateTime::currentDateTime(), QLocale()});
}

void TFormMasterQVR::RefreshOnShow() {
  StatusPanels[0]->setText(StatusSizeText());
  StatusPanels[1]->setText(StatusDurationText(Queue.TotalDuration()));
  RefreshDiscSpace();
  UpdateActions(true);
  // Restore is disabled and minimise enabled, as changeEvent does for a window that is not
  // minimised.
  Action(kActionRestore)->setEnabled(false);
  Action(kActionMinimize)->setEnabled(true);
  Action(kActionPaste)->setEnabled(ClipboardHasFileList());
}
