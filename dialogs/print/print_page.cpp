/*
 * Turns the print settings and a list of rows into the HTML page that the print window previews,
 * prints and saves. BuildPrintPage writes the head, the body colour or image, an optional one-cell
 * title table and then one table of the rows. Cell builds each row's cells from the per-element
 * settings. HtmlColor is shared with the print window, which uses it to paint its colour buttons.
 */
#include "print/print_page.h"

#include <QFileInfo>
#include <QStringList>

using qvr::config::TPrintElement;
using qvr::config::TQvrSettings;

namespace {

constexpr int kWhite = 0xFFFFFF;

// The value is HTML-escaped, so quotes or ampersands in titles, paths and font names cannot break
// the attribute.
QString Attr(const char* name, const QString& value) {
  return QLatin1String(name) + QStringLiteral("=\"") + value.toHtmlEscaped() + QLatin1Char('"');
}

QString TableStart(const TQvrSettings& s) {
  return QStringLiteral("<table ") + Attr("border", QString::number(s.PrintBorderWidth)) + QLatin1Char(' ') +
         Attr("cellpadding", QString::number(s.PrintCellPadding)) + QLatin1Char(' ') +
         Attr("cellspacing", QString::number(s.PrintCellSpacing)) + QLatin1Char(' ') + Attr("width", "100%") +
         QLatin1Char('>');
}

QString AlignmentName(int alignment) {
  switch (alignment) {
    case 1: return QStringLiteral("center");
    case 2: return QStringLiteral("right");
    default: return QStringLiteral("left");
  }
}

// width is the cell's percentage of the table's width.
QString Cell(const TPrintElement& e, int width, const QString& text, bool background_image, int page_color) {
  QString cell = QStringLiteral("<td ") + Attr("align", AlignmentName(e.Alignment)) + QLatin1Char(' ') +
                 Attr("valign", "top") + QLatin1Char(' ') + Attr("width", QString::number(width) + QLatin1Char('%'));
  // A white cell on a coloured page takes the page's colour; an image shows through every cell.
  const bool own_background = !background_image && !(e.Background == kWhite && page_color != kWhite);
  if (own_background) cell += QLatin1Char(' ') + Attr("bgcolor", HtmlColor(e.Background));
  cell += QStringLiteral("><font ") + Attr("style", QStringLiteral("font-size:%1pt").arg(e.FontSize)) +
          QLatin1Char(' ') + Attr("color", HtmlColor(e.FontColor)) + QLatin1Char(' ') +
          Attr("face", QString::fromStdString(e.FontName)) + QLatin1Char('>');
  QString open, close;
  // Tags close in the reverse order of opening: bold with italic gives
  // <strong><em>…</em></strong>.
  if (e.Bold) open += QStringLiteral("<strong>"), close.prepend(QStringLiteral("</strong>"));
  if (e.Italic) open += QStringLiteral("<em>"), close.prepend(QStringLiteral("</em>"));
  if (e.Underline) open += QStringLiteral("<u>"), close.prepend(QStringLiteral("</u>"));
  return cell + open + text.toHtmlEscaped() + close + QStringLiteral("</font></td>");
}

}  // namespace

QString HtmlColor(int rgb) {
  // E.g. 255 becomes #0000FF; bits above the low 24 are dropped.
  return QLatin1Char('#') + QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString BuildPrintPage(const TQvrSettings& s, const TPrintPageInput& input) {
  using namespace qvr::config;
  const QString image = QString::fromStdString(s.PrintBackgroundImage);
  // The image is used only when it is ticked, named and an existing file; otherwise the page
  // colour applies.
  const bool background_image = input.UseBackgroundImage && !image.isEmpty() && QFileInfo(image).isFile();

  const auto& elements = s.PrintElements;
  int shown = 0;
  // The title element has its own table and is not counted. E.g. three shown columns get 33% each;
  // with none shown, the divisor 1 avoids a division by zero.
  for (int e = kPrintName; e < kPrintElementCount; ++e) shown += elements[static_cast<std::size_t>(e)].Shown ? 1 : 0;
  const int width = 100 / (shown == 0 ? 1 : shown);

  QStringList lines;
  lines << QStringLiteral("<html>") << QStringLiteral("<head>")
        << QStringLiteral("<title>") + QString(input.PageTitle + QLatin1Char(' ') +
                                                input.Now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss:zzz")))
                                           .toHtmlEscaped() +
               QStringLiteral("</title>")
        << QStringLiteral("</head>");
  lines << QStringLiteral("<body topmargin=\"0\" leftmargin=\"0\" ") +
               (background_image ? Attr("background", image) : Attr("bgcolor", HtmlColor(s.PrintPageColor))) +
               QLatin1Char('>');

  const TPrintElement& title = elements[kPrintTitle];
  if (title.Shown) {
    lines << TableStart(s) << QStringLiteral("<tr>")
          << Cell(title, 100, QString::fromStdString(s.PrintTitle), background_image, s.PrintPageColor)
          << QStringLiteral("</tr>") << QStringLiteral("</table>");
  }

  lines << TableStart(s);
  for (const TPrintRow& row : input.Rows) {
    // Any non-zero PrintItems keeps only the selected rows.
    if (s.PrintItems != 0 && !row.Selected) continue;
    // Ordered like the elements from Name on, so element e reads texts[e - kPrintName].
    const QString texts[] = {row.Name, row.Path, row.SizeDuration, row.Type, row.Modified, row.Attributes};
    lines << QStringLiteral("<tr>");
    for (int e = kPrintName; e < kPrintElementCount; ++e) {
      const TPrintElement& element = elements[static_cast<std::size_t>(e)];
      if (element.Shown) lines << Cell(element, width, texts[e - kPrintName], background_image, s.PrintPageColor);
    }
    lines << QStringLiteral("</tr>");
  }
  lines << QStringLiteral("</table>") << QStringLiteral("</body>");
  return lines.join(QLatin1Char('\n'));
}
