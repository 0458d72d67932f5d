/*
 * Fills the table that shows each drive's progress during a running archive set job. Show is
 * called repeatedly with the latest statuses. It adds or removes rows to match the drive count and
 * reuses the existing rows and their progress bars, then rewrites every cell. The progress column
 * holds a QProgressBar instead of text, so Cell reads that column back from the bar's format
 * string.
 */
#include "archive/drive_progress_list.h"

#include <QHeaderView>
#include <QProgressBar>

#include "archive/archive_sets_texts.h"
#include "qvr/archive/set_plan.h"

using namespace archive_texts;
using qvr::archive::DrivePhase;

namespace {

// The enumerator values are column indexes, and their order must match the header labels set in
// the constructor.
enum Column { kDrive, kDisc, kPhase, kProgress };

}  // namespace

TDriveProgressList::TDriveProgressList(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("TreeDriveProgress"));
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHeaderLabels({Tx(kColumnDrive), Tx(kColumnDisc), Tx(kColumnPhase), Tx(kColumnProgress)});
  header()->setStretchLastSection(true);
}

void TDriveProgressList::Show(const std::vector<qvr::archive::DriveStatus>& drives, int discs) {
  while (topLevelItemCount() > static_cast<int>(drives.size())) delete takeTopLevelItem(topLevelItemCount() - 1);
  while (topLevelItemCount() < static_cast<int>(drives.size())) {
    auto* item = new QTreeWidgetItem(this);
    auto* gauge = new QProgressBar(this);
    // A 0–1000 range gives the gauge per-mille steps instead of the 0–100 default.
    gauge->setRange(0, 1000);
    gauge->setTextVisible(true);
    setItemWidget(item, kProgress, gauge);
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const qvr::archive::DriveStatus& d = drives[i];
    QTreeWidgetItem* item = topLevelItem(static_cast<int>(i));
    item->setText(kDrive, QString::fromStdString(d.drive));
    // A disc of 0 leaves the cell blank. When the set's disc count is unknown (discs is 0), only
    // the disc number is shown.
    item->setText(kDisc, d.disc == 0 ? QString()
                         : discs > 0 ? Tx(kDiscOf).arg(d.disc).arg(discs)
                                     : QString::number(d.disc));
    item->setText(kPhase, QString::fromUtf8(qvr::archive::DrivePhaseName(d.phase)));
    // Writing counts sectors; verifying counts bytes.
    const bool writing = d.phase == DrivePhase::Writing || d.phase == DrivePhase::Closing;
    const uint64_t unit = writing ? qvr::archive::kSectorBytes : 1;
    const uint64_t done = d.done * unit, total = d.total * unit;
    auto* gauge = static_cast<QProgressBar*>(itemWidget(item, kProgress));
    const bool measured = (writing || d.phase == DrivePhase::Verifying) && total > 0;
    // Example: writing, with 1200 of 4800 sectors done, gives 1000 × 2 457 600 / 9 830 400 = 250,
    // a quarter of the bar. The min() keeps an overshooting done count at 1000. Idle shows a full
    // bar, and any other phase, or a total of 0, shows an empty one.
    gauge->setValue(measured                      ? static_cast<int>(1000 * std::min<uint64_t>(done, total) / total)
                    : d.phase == DrivePhase::Idle ? 1000
                                                  : 0);
    QString text;
    // Phases other than writing and verifying get an empty text, which also clears any text left
    // from an earlier phase.
    if (writing && total > 0)
      text = Tx(kWritten).arg(DataSize(done), DataSize(total));
    else if (d.phase == DrivePhase::Verifying)
      text = total > 0 ? Tx(kReadOf).arg(DataSize(done), DataSize(total)) : Tx(kRead).arg(DataSize(done));
    gauge->setFormat(text);
    item->setToolTip(kProgress, text);
  }
}

// Returns an empty string for a row index that does not exist. The progress column returns the
// gauge's text, not its numeric value.
QString TDriveProgressList::Cell(int line, int column) const {
  const QTreeWidgetItem* item = topLevelItem(line);
  if (!item) return {};
  if (column == kProgress) {
    const auto* gauge = static_cast<const QProgressBar*>(itemWidget(const_cast<QTreeWidgetItem*>(item), kProgress));
    return gauge ? gauge->format() : QString();
  }
  return item->text(column);
}
