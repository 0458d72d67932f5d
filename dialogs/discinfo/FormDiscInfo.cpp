#include "discinfo/FormDiscInfo.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include "media/medium_names.h"
#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

// Converts sectors of 2048 bytes to MiB with two decimals and always uses a '.' separator. For
// example, 2048 sectors give 4 194 304 bytes, shown as "4.00 MByte".
QString FormatDiscMBytes(uint64_t sectors) {
  return QString::number(static_cast<double>(sectors) * 2048.0 / 1048576.0, 'f', 2) + QStringLiteral(" MByte");
}

namespace {
// The object name set here is what Value later looks up with findChild.
QLabel* Named(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  return label;
}
}  // namespace

TFormDiscInfo::TFormDiscInfo(const qvr::lang::TLanguage& texts, TDiscFactsReader read,
                             std::function<void(const QString&)> message, QWidget* parent)
    : QDialog(parent), texts_(texts), read_(std::move(read)), message_(std::move(message)) {
  setObjectName(QStringLiteral("FormDiscInfo"));
  // The window stays on top so it can remain visible beside the main window.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  LabelErasable = Named("LabelErasable", this);
  LabelMediumType = Named("LabelMediumType", this);
  LabelDiscFreeSize = Named("LabelDiscFreeSize", this);
  LabelDiscUsedSize = Named("LabelDiscUsedSize", this);
  LabelDiscTotalSize = Named("LabelDiscTotalSize", this);
  LabelErasableValue = Named("LabelErasableValue", this);
  LabelMediumTypeValue = Named("LabelMediumTypeValue", this);
  LabelDiscFreeSizeValue = Named("LabelDiscFreeSizeValue", this);
  LabelDiscUsedSizeValue = Named("LabelDiscUsedSizeValue", this);
  LabelDiscTotalSizeValue = Named("LabelDiscTotalSizeValue", this);
  ButtonRefreshInfo = new QPushButton(this);
  ButtonRefreshInfo->setObjectName(QStringLiteral("ButtonRefreshInfo"));
  auto* grid = new QGridLayout(this);
  // Each row pairs a caption with its value label. The order here is the order of the rows on
  // screen, and the refresh button spans both columns below the last row.
  const std::pair<QLabel*, QLabel*> rows[] = {{LabelMediumType, LabelMediumTypeValue},
                                              {LabelErasable, LabelErasableValue},
                                              {LabelDiscFreeSize, LabelDiscFreeSizeValue},
                                              {LabelDiscUsedSize, LabelDiscUsedSizeValue},
                                              {LabelDiscTotalSize, LabelDiscTotalSizeValue}};
  int row = 0;
  for (const auto& [label, value] : rows) {
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row++, 1, Qt::AlignRight);
  }
  grid->addWidget(ButtonRefreshInfo, row, 0, 1, 2);
  connect(ButtonRefreshInfo, &QPushButton::clicked, this, &TFormDiscInfo::RefreshInfo);
  setMinimumSize(242, 124);
}

// Returns an empty string when no QLabel child carries that object name.
QString TFormDiscInfo::Value(const char* label) const {
  const auto* l = findChild<QLabel*>(QLatin1String(label));
  return l ? l->text() : QString();
}

void TFormDiscInfo::Reset() {
  setWindowTitle(Text(texts_, kTextDiscInfoCaption));
  LabelErasable->setText(Text(texts_, kTextDiscInfoErasable));
  ButtonRefreshInfo->setText(Text(texts_, kTextDiscInfoRefresh));
  LabelMediumType->setText(Text(texts_, kTextDiscInfoMedium));
  LabelDiscFreeSize->setText(Text(texts_, kTextDiscInfoFreeSpace));
  LabelDiscUsedSize->setText(Text(texts_, kTextDiscInfoUsedSpace));
  LabelDiscTotalSize->setText(Text(texts_, kTextDiscInfoTotalSize));
  for (QLabel* v : {LabelErasableValue, LabelMediumTypeValue, LabelDiscFreeSizeValue, LabelDiscUsedSizeValue,
                    LabelDiscTotalSizeValue})
    v->setText(QStringLiteral("???"));
  RefreshInfo();
}

void TFormDiscInfo::RefreshInfo() { Fill(false); }
void TFormDiscInfo::RefreshQuietly() { Fill(true); }

void TFormDiscInfo::Fill(bool quiet) {
  // The wait cursor covers the reader call, which runs synchronously on the GUI thread.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // With no reader, the default facts apply. Their MediumCode is 0, so the dialog takes the
  // "unrecognised" path.
  const TDiscFacts facts = read_ ? read_() : TDiscFacts{};
  QApplication::restoreOverrideCursor();
  // Only MediumCode decides this. The Ready flag is not consulted here, unlike in the sessions
  // window.
  if (facts.MediumCode == 0) {
    for (QLabel* v : {LabelErasableValue, LabelMediumTypeValue, LabelDiscFreeSizeValue, LabelDiscUsedSizeValue,
                      LabelDiscTotalSizeValue})
      v->setText(QStringLiteral("???"));
    if (!quiet && message_) message_(Text(texts_, kTextDiscInfoInvalidDisc));
    return;
  }
  LabelErasableValue->setText(Text(texts_, facts.Erasable ? kTextDiscInfoYes : kTextDiscInfoNo));
  LabelMediumTypeValue->setText(MediumName(facts.MediumCode));
  // The used space is clamped to 0 when the free block count reaches or exceeds the capacity, so
  // the unsigned subtraction cannot wrap.
  const uint32_t used = facts.Capacity > facts.FreeBlocks ? facts.Capacity - facts.FreeBlocks : 0;
  LabelDiscFreeSizeValue->setText(FormatDiscMBytes(facts.FreeBlocks));
  LabelDiscUsedSizeValue->setText(FormatDiscMBytes(used));
  LabelDiscTotalSizeValue->setText(FormatDiscMBytes(facts.Capacity));
}
