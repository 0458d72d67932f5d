/*
 * Flattens the compilation tree into print rows, depth first, with each folder's row followed by
 * the rows of its contents. Rows whose node is in the selection set are marked. Each item is
 * copied before its info is read, so the info that is read goes into the copy and not into the
 * tree.
 */
#include "print/print_rows.h"

#include <cmath>

#include "compilation/size_text.h"

namespace qvr::app {

namespace {

void AddRows(TCompilation& compilation, TQueueNode* parent, const QSet<const TQueueNode*>& selected,
             bool show_folder_sizes, const QString& manually_created, QList<TPrintRow>& rows) {
  for (const auto& child : parent->Children) {
    TQueueItem item = child->Item;
    if (!item.InfoLoaded && !item.SourcePath.isEmpty()) ReadItemInfo(item);
    TPrintRow row;
    row.Name = item.Name;
    // Only folders without a source path show the manually created text. A file without a source
    // path gets an empty path.
    row.Path = item.IsFolder && item.SourcePath.isEmpty() ? manually_created : item.SourcePath;
    if (item.IsFolder) {
      // With folder sizes off, a folder's size cell stays empty, and the -1 leaves out the
      // duration.
      if (show_folder_sizes) row.SizeDuration = PrintSizeDuration(compilation.SumFolder(child.get(), true).Bytes, -1);
    } else {
      row.SizeDuration = PrintSizeDuration(item.Size, item.Duration);
    }
    row.Type = item.TypeName;
    row.Modified = FormatItemDate(item.Modified, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    row.Attributes = AttributeLetters(item.Attributes);
    row.Selected = selected.contains(child.get());
    rows.append(row);
    if (item.IsFolder) AddRows(compilation, child.get(), selected, show_folder_sizes, manually_created, rows);
  }
}

}  // namespace

QString PrintSizeDuration(uint64_t bytes, double duration_seconds) {
  QString text = FormatSize(kUnitAuto, 2, bytes);
  // A duration of -1 or any negative value adds nothing. For example, 125.4 gives whole 125 and
  // milliseconds 400, so the text " - 2.5.400" is added. For 59.9996 the rounding reaches 1000,
  // which is capped at 999.
  if (duration_seconds != -1 && duration_seconds >= 0) {
    const auto whole = static_cast<int64_t>(duration_seconds);
    const int64_t milliseconds = std::min<int64_t>(999, std::llround((duration_seconds - whole) * 1000));
    text += QStringLiteral(" - %1.%2.%3").arg(whole / 60).arg(whole % 60).arg(milliseconds);
  }
  return text;
}

QList<TPrintRow> PrintRows(TCompilation& compilation, const QSet<const TQueueNode*>& selected, bool show_folder_sizes,
                           const QString& manually_created) {
  QList<TPrintRow> rows;
  AddRows(compilation, compilation.Root(), selected, show_folder_sizes, manually_created, rows);
  return rows;
}

}  // namespace qvr::app
