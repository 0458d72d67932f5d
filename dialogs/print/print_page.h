#pragma once
// The printable list of a compilation as an HTML page: an optional title
// table and a table with one row per entry and up to six columns.
#include <QDateTime>
#include <QList>
#include <QString>

#include "config/settings.h"

// One entry of the compilation, its cells already as text.
struct TPrintRow {
  QString Name;
  QString Path;
  QString SizeDuration;
  QString Type;
  QString Modified;
  QString Attributes;
  bool Selected = false;  // selected in the main window
};

struct TPrintPageInput {
  QString PageTitle;              // the expanded volume name
  QDateTime Now;
  bool UseBackgroundImage = false;  // the background image box is ticked
  QList<TPrintRow> Rows;          // in display order, folders and their contents alike
};

// The page's lines joined by '\n'. Every text from the compilation, the title
// and the options is HTML-escaped, so names print as written.
QString BuildPrintPage(const qvr::config::TQvrSettings& settings, const TPrintPageInput& input);

// "#RRGGBB" for a colour stored as 0xRRGGBB.
QString HtmlColor(int rgb);
