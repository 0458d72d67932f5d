// The printable list: the page for a small compilation, its options as a
// table of cases, and a PDF printed from the window without a screen.
#include <QCheckBox>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include "config/settings.h"
#include "language/language.h"
#include "print/FormPrint.h"
#include "print/print_page.h"
#include "storage/file_storage.h"

using namespace qvr::config;

namespace {

TQvrSettings PrintDefaults() {
  TConfigEnvironment env;
  env.ProgramFolder = "/nonexistent/";
  env.ScreenFontName = "verdana";
  return DefaultSettings(env);
}

// Every row gets the same date and attribute, so only name, path, size and type differ. Rows are
// unselected unless asked, which the only-selected case relies on.
TPrintRow Row(QString name, QString path, QString size, QString type, bool selected = false) {
  return {std::move(name), std::move(path), std::move(size), std::move(type), "01/02/2024 10:20:30", "A", selected};
}

// QString::count counts non-overlapping matches, so counting "<tr>" gives one per table row, the
// title row included.
int CountOf(const QString& text, const QString& part) { return text.count(part); }

}  // namespace

class PrintPageTest : public QObject {
  Q_OBJECT

 private:
  // Shared by all test functions for the background image and the PDF, and removed along with the
  // test object.
  QTemporaryDir dir_;

 private Q_SLOTS:
  // All user-supplied text is HTML-escaped, even text that is already an entity, so "&amp;" in a
  // file name prints as "&amp;amp;" and a quote in a font name becomes &quot; inside the face
  // attribute. Name, shown by default, plus path and size give three columns of 33 % each; the
  // path cell keeps its own default colour #00FFFF.
  void pageOfACompilationWithAwkwardNames() {
    TQvrSettings s = PrintDefaults();
    s.PrintTitle = "Tom & Jerry <live>";
    s.PrintElements[kPrintPath].Shown = true;
    s.PrintElements[kPrintSize].Shown = true;
    s.PrintElements[kPrintSize].Bold = true;
    s.PrintElements[kPrintSize].Underline = true;
    // Alignment 2 comes out as align="right"; bold and underline wrap the cell text as strong
    // outside u.
    s.PrintElements[kPrintSize].Alignment = 2;
    s.PrintElements[kPrintPath].FontName = "Font\"Evil";
    TPrintPageInput input;
    input.PageTitle = "Disc <1>";
    // The title carries the time as day/month/year, with milliseconds after a third colon: 45 ms
    // prints as 045.
    input.Now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45));
    input.Rows = {Row("<b>x</b>&amp;.txt", "/src/<b>x</b>&amp;.txt", "12.50 MB - 3.25.500", "text")};
    const QString expected =
        "<html>\n<head>\n<title>Disc &lt;1&gt; 05/03/2024 07:08:09:045</title>\n</head>\n"
        "<body topmargin=\"0\" leftmargin=\"0\" bgcolor=\"#FFFFFF\">\n"
        "<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">\n<tr>\n"
        "<td align=\"left\" valign=\"top\" width=\"100%\" bgcolor=\"#000000\"><font style=\"font-size:8pt\" "
        "color=\"#FFFFFF\" face=\"verdana\">Tom &amp; Jerry &lt;live&gt;</font></td>\n</tr>\n</table>\n"
        "<table border=\"1\" cellpadding=\"1\" cellspacing=\"1\" width=\"100%\">\n<tr>\n"
        "<td align=\"left\" valign=\"top\" width=\"33%\" bgcolor=\"#FFFFFF\"><font style=\"font-size:8pt\" "
        "color=\"#000000\" face=\"verdana\">&lt;b&gt;x&lt;/b&gt;&amp;amp;.txt</font></td>\n"
        "<td align=\"left\" valign=\"top\" width=\"33%\" bgcolor=\"#00FFFF\"><font style=\"font-size:8pt\" "
        "color=\"#000000\" face=\"Font&quot;Evil\">/src/&lt;b&gt;x&lt;/b&gt;&amp;amp;.txt</font></td>\n"
        "<td align=\"right\" valign=\"top\" width=\"33%\" bgcolor=\"#FFFFFF\"><font style=\"font-size:8pt\" "
        "color=\"#000000\" face=\"verdana\"><strong><u>12.50 MB - 3.25.500</u></strong></font></td>\n"
        "</tr>\n</table>\n</body>";
    QCOMPARE(BuildPrintPage(s, input), expected);
  }

  // Each case sets the columns as a bit mask, the print-items option (0 all rows, 1 only
  // selected), the page colour and a background image case. It also lists fragments that must or
  // must not appear in the page.
  void options_data() {
    QTest::addColumn<int>("columns");  // bit per column, name first
    QTest::addColumn<bool>("title");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("pageColor");
    QTest::addColumn<QString>("image");  // "missing", "present" or ""
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // With nothing shown, each of the two rows still yields an empty <tr></tr>, and no cell is
    // written.
    QTest::newRow("no column, no title: one empty row per entry")
        << 0 << false << 0 << 0xFFFFFF << "" << QStringList{"<tr>\n</tr>\n<tr>\n</tr>\n</table>"}
        << QStringList{"<td", "width=\"100%\"><tr>"};
    // 100 / 3 gives 33 per column; the title's own table spans 100 % on black.
    QTest::newRow("three columns are 33 % each, the title 100 %")
        << 0b000111 << true << 0 << 0xFFFFFF << "" << QStringList{"width=\"33%\"", "width=\"100%\" bgcolor=\"#000000\""}
        << QStringList{"width=\"25%\""};
    // Six columns would be 16 % each (100 / 6). Only selected rows are asked for and none is
    // selected, so no data row appears and the title table is followed by an empty one.
    QTest::newRow("only selected, nothing selected: title and an empty table")
        << 0b111111 << true << 1 << 0xFFFFFF << "" << QStringList{"</table>\n<table"} << QStringList{"<tr>\n<td align=\"left\" valign=\"top\" width=\"16%\""};
    // Cells that would be white take the page colour instead, so no #FFFFFF is left; with one
    // column and no title, the single cell is 100 %.
    QTest::newRow("white cells take a coloured page's colour")
        << 0b000001 << false << 0 << 0x102030 << "" << QStringList{"bgcolor=\"#102030\"", "width=\"100%\">"}
        << QStringList{"bgcolor=\"#FFFFFF\""};
    // The image is asked for but its file does not exist, so the page keeps its colours and writes
    // no background attribute.
    QTest::newRow("a missing background image: colours apply")
        << 0b000011 << false << 0 << 0xFFFFFF << "missing" << QStringList{"bgcolor=\"#00FFFF\"", "<body topmargin=\"0\" leftmargin=\"0\" bgcolor"}
        << QStringList{"background="};
    // With an existing image file, the page carries background= and drops every bgcolor.
    QTest::newRow("a background image: no colours at all")
        << 0b000011 << false << 0 << 0xFFFFFF << "present" << QStringList{"background=\""} << QStringList{"bgcolor"};
  }
  void options() {
    QFETCH(int, columns);
    QFETCH(bool, title);
    QFETCH(int, items);
    QFETCH(int, pageColor);
    QFETCH(QString, image);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    TQvrSettings s = PrintDefaults();
    // Bit 0 is kPrintName and each following element takes the next bit: 0b000011 shows the name
    // and path columns, which is why the path colour #00FFFF appears in the image cases.
    for (int e = kPrintName; e < kPrintElementCount; ++e)
      s.PrintElements[static_cast<std::size_t>(e)].Shown = (columns >> (e - kPrintName)) & 1;
    // The title follows its own column, set after the loop.
    s.PrintElements[kPrintTitle].Shown = title;
    s.PrintItems = items;
    s.PrintPageColor = pageColor;
    TPrintPageInput input;
    input.Rows = {Row("a", "/a", "1 KB", "t"), Row("b", "/b", "2 KB", "t")};
    // An empty image column leaves UseBackgroundImage off and the image path at its default.
    if (!image.isEmpty()) {
      const QString path = dir_.filePath("back.png");
      if (image == "present") {
        // Opening for writing creates an empty file; its existence is all this case needs.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
      }
      // In the missing case the setting points at gone.png, which is never created.
      s.PrintBackgroundImage = (image == "present" ? path : dir_.filePath("gone.png")).toStdString();
      input.UseBackgroundImage = true;
    }
    const QString page = BuildPrintPage(s, input);
    for (const QString& part : present) QVERIFY2(page.contains(part), qPrintable(part + "\n" + page));
    for (const QString& part : absent) QVERIFY2(!page.contains(part), qPrintable(part + "\n" + page));
    // All rows print: one <tr> per row plus the title's. For example, the three-column case with a
    // title gives 2 + 1 = 3.
    if (items == 0) QCOMPARE(CountOf(page, "<tr>"), 2 + (title ? 1 : 0));
    // Only selected rows print and none is selected, so at most the title row remains.
    if (items == 1) QCOMPARE(CountOf(page, "<tr>"), title ? 1 : 0);
  }

  // The window gets its page title, rows and save hook as callbacks. The markup-laden name tests
  // escaping in the preview, and 151 rows make the PDF span several pages.
  void printedHeadlessToPdf() {
    qvr::storage::TFileStorage storage;
    qvr::lang::TLanguage texts(storage, dir_.path() + "/");
    TQvrSettings s = PrintDefaults();
    s.PrintElements[kPrintPath].Shown = true;
    int saves = 0;
    TPrintContext context;
    context.PageTitle = [] { return QString("Holiday 2024"); };
    context.Rows = [] {
      QList<TPrintRow> rows{Row("<b>x</b>&amp;.txt", "/src/<b>x</b>&amp;.txt", "1 KB", "text")};
      for (int i = 0; i < 150; ++i) rows << Row(QString("track %1.wav").arg(i), "/music", "10 MB", "audio");
      return rows;
    };
    context.SaveConfiguration = [&saves] { ++saves; };
    TFormPrint window(texts, s, context);
    QVERIFY(window.PageHtml().isEmpty());  // nothing is built before the first show
    window.show();
    // After the first show, the preview holds the escaped file name.
    QVERIFY(window.PageHtml().contains("&lt;b&gt;x&lt;/b&gt;&amp;amp;.txt"));

    // Ticking the type box rebuilds the preview at once, while s keeps its old value until the
    // window closes.
    window.findChild<QCheckBox*>("CheckBoxType")->setChecked(true);
    QVERIFY(window.PageHtml().contains(">audio<"));  // the preview follows every option
    QVERIFY(!s.PrintElements[kPrintType].Shown);     // the settings change only on close

    // QVR_PRINT_PDF can send the PDF to a file that outlives the temporary directory.
    const QString pdf = qEnvironmentVariable("QVR_PRINT_PDF", dir_.filePath("list.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    window.PrintPage(printer);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // Page objects are counted in three spellings because a line break, ">>" or a space may follow
    // "/Type /Page"; none of the three matches "/Type /Pages".
    QVERIFY2(bytes.count("/Type /Page\n") + bytes.count("/Type /Page>>") + bytes.count("/Type /Page ") >= 3,
             "150 rows need several pages");

    // Runs only when QVR_SCREENSHOT_DIR is set: a window with the English texts is grabbed to a
    // PNG. It works on a copy of the settings, so s stays untouched by it.
    if (const QString out = qEnvironmentVariable("QVR_SCREENSHOT_DIR"); !out.isEmpty()) {
      QFile english(qEnvironmentVariable("QVR_SOURCE_DIR") + "/resources/english.ini");
      QVERIFY(english.open(QIODevice::ReadOnly));
      qvr::storage::TFileStorage english_storage;
      english_storage.Add("english.ini", english.readAll().toStdString());
      qvr::lang::TLanguage english_texts(english_storage, dir_.path() + "/");
      english_texts.LoadTextTables();
      TQvrSettings shown = s;
      TFormPrint english_window(english_texts, shown, context);
      english_window.show();
      QVERIFY(english_window.grab().save(out + "/print-window.png"));
    }
    // Closing writes the window's options back into s and calls SaveConfiguration once.
    window.close();
    QCOMPARE(saves, 1);
    QVERIFY(s.PrintElements[kPrintType].Shown);
  }
};

QTEST_MAIN(PrintPageTest)
#include "print_page_test.moc"
