// Build-time tool: turns the user guide (Markdown) into the HTML page that is
// installed with the program, so help works without a network connection.
//   qvr_guide_html INPUT.md OUTPUT.html
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvr_guide_html INPUT.md OUTPUT.html\n");
    return 2;
  }
  // The document needs a font database; no window is ever shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFile input(QString::fromLocal8Bit(argv[1]));
  if (!input.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "qvr_guide_html: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  document.setMarkdown(QString::fromUtf8(input.readAll()));
  QString html = document.toHtml();
  // A page of its own: the title a browser shows in its tab.
  const QString title = document.metaInformation(QTextDocument::DocumentTitle).isEmpty()
                            ? QStringLiteral("Quorvella user guide")
                            : document.metaInformation(QTextDocument::DocumentTitle);
  html.replace(QStringLiteral("<head>"), QStringLiteral("<head><title>%1</title>").arg(title.toHtmlEscaped()));
  QSaveFile output(QString::fromLocal8Bit(argv[2]));
  if (!output.open(QIODevice::WriteOnly) || output.write(html.toUtf8()) < 0 || !output.commit()) {
    std::fprintf(stderr, "qvr_guide_html: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
