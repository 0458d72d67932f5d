#pragma once
// The compilation as rows of the printable list.
#include <QSet>

#include "compilation/compilation.h"
#include "print/print_page.h"

namespace qvr::app {

// Every entry in display order (a folder, then its contents). Folders show
// their total only with `show_folder_sizes`; a folder made in the compilation
// shows `manually_created` as its path.
QList<TPrintRow> PrintRows(TCompilation& compilation, const QSet<const TQueueNode*>& selected, bool show_folder_sizes,
                           const QString& manually_created);

// The size in the automatic unit with 2 decimals, then for audio
// " - minutes.seconds.milliseconds".
QString PrintSizeDuration(uint64_t bytes, double duration_seconds);

}  // namespace qvr::app
