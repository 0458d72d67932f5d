/*
 * Builds and runs the print window: a grid of per-element format controls under a live HTML
 * preview, with print, preview, page setup and save-as-HTML commands. The constructor builds the
 * controls with BuildOptions and only then loads them from the settings with
 * CopySettingsToControls, since the load indexes Elements. Every control change calls the member
 * BuildPrintPage, which turns the controls' values into HTML through the free BuildPrintPage
 * without touching the settings. The settings are written back only when the dialog finishes.
 * Printing and preview both go through PrintPage, which lays that same HTML out on the printer's
 * pages.
 */
#include "print/FormPrint.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include "language/text_ids.h"

using namespace qvr::lang;
using qvr::config::kPrintElementCount;

namespace {

// Page margin on all four sides, in millimetres, set on the printer in the constructor.
constexpr double kMarginMm = 19.05;
// Upper limit of the border, padding and spacing spin boxes.
constexpr int kMaxCellSpacing = 20;

// Per element: the name of its check box and the text of its caption.
struct TElementInfo {
  const char* Name;
  TTextId Caption;
};
// Indexed by element, in the order of the settings' PrintElements; entry e fills grid row e + 1.
constexpr TElementInfo kElementInfo[kPrintElementCount] = {
    {"Title", kTextPrintShowTitle}, {"Name", kTextPrintName},         {"Path", kTextPrintPath},
    {"SizeDuration", kTextPrintSizeDuration}, {"Type", kTextPrintType}, {"Modified", kTextPrintModified},
    {"Attributes", kTextPrintAttributes}};

// The colour lives in the button's "rgb" property, the only place ColorOf reads it from; the style
// sheet only displays it, e.g. 255 shows as #0000FF.
void ShowColor(QPushButton* button, int rgb) {
  button->setProperty("rgb", rgb);
  button->setStyleSheet(QStringLiteral("background-color: %1").arg(HtmlColor(rgb)));
}
// A button never passed to ShowColor has no such property and reads as 0.
int ColorOf(const QPushButton* button) { return button->property("rgb").toInt(); }

// Callers passing an empty name set the object name afterwards.
QSpinBox* NewSpin(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(minimum, maximum);
  return spin;
}

}  // namespace

// Printer is owned by the dialog and deleted in the destructor; orientation and margins are set
// once here and kept across print, preview and setup.
TFormPrint::TFormPrint(const TLanguage& texts, qvr::config::TQvrSettings& settings, TPrintContext context,
                       QWidget* parent)
    : QDialog(parent), Texts(texts), Settings(settings), Context(std::move(context)),
      Printer(new QPrinter(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("FormPrint"));
  setWindowTitle(Text(Texts, kTextPrintCaption));
  Printer->setPageOrientation(QPageLayout::Portrait);
  Printer->setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);

  Preview = new QTextBrowser(this);
  Preview->setObjectName(QStringLiteral("WebBrowserPrint"));
  Preview->setOpenLinks(false);
  // The preview sits on top with stretch factor 1, so extra height goes to it and the options keep
  // their size.
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(Preview);
  splitter->addWidget(BuildOptions());
  splitter->setStretchFactor(0, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  resize(900, 760);

  // Must follow BuildOptions, which fills Elements. Setting the controls fires the signals wired
  // there, but BuildPrintPage ignores them until the first show.
  CopySettingsToControls();
  // finished is emitted on accept, reject and closing alike, so the options are kept however the
  // window is left; SaveConfiguration is optional.
  connect(this, &QDialog::finished, this, [this] {
    StoreOptions();
    if (Context.SaveConfiguration) Context.SaveConfiguration();
  });
}

TFormPrint::~TFormPrint() { delete Printer; }

QWidget* TFormPrint::BuildOptions() {
  auto* options = new QWidget(this);
  auto* layout = new QVBoxLayout(options);

  auto* top = new QHBoxLayout;
  auto* selection = new QGroupBox(Text(Texts, kTextPrintItems), options);
  selection->setObjectName(QStringLiteral("RadioGroupSelection"));
  auto* selection_layout = new QHBoxLayout(selection);
  RadioAll = new QRadioButton(Text(Texts, kTextPrintAll), selection);
  RadioSelected = new QRadioButton(Text(Texts, kTextPrintSelected), selection);
  selection_layout->addWidget(RadioAll);
  selection_layout->addWidget(RadioSelected);
  top->addWidget(selection);
  top->addWidget(new QLabel(Text(Texts, kTextPrintTitle), options));
  EditTitle = new QLineEdit(options);
  EditTitle->setObjectName(QStringLiteral("EditTitle"));
  top->addWidget(EditTitle, 1);
  layout->addLayout(top);

  // One row per element: shown, font colour, font, size, background, bold, italic, underline, alignment.
  auto* grid = new QGridLayout;
  const TTextId headers[] = {kTextPrintItem,       kTextPrintFontColor, kTextPrintFontType,
                             kTextPrintFontSize,   kTextPrintBackground, kTextPrintBold,
                             kTextPrintItalic,     kTextPrintUnderline, kTextPrintAlignment};
  // Row 0 holds the nine column headers, in the same order as each element's controls below.
  for (int column = 0; column < 9; ++column) grid->addWidget(new QLabel(Text(Texts, headers[column]), options), 0, column);
  // Element e takes grid row e + 1 and Elements[e]; CopySettingsToControls and StoreOptions rely
  // on that index matching PrintElements.
  for (int e = 0; e < kPrintElementCount; ++e) {
    const QString name = QString::fromLatin1(kElementInfo[e].Name);
    TElementControls c;
    c.Shown = new QCheckBox(Text(Texts, kElementInfo[e].Caption), options);
    c.Shown->setObjectName(QStringLiteral("CheckBox") + name);
    c.FontColor = new QPushButton(options);
    c.FontColor->setObjectName(QStringLiteral("ColorBoxFont") + name);
    c.FontName = new QFontComboBox(options);
    c.FontName->setObjectName(QStringLiteral("FontComboBox") + name);
    c.FontSize = NewSpin(options, "", 4, 96);
    c.FontSize->setObjectName(QStringLiteral("SpinEditFontSize") + name);
    c.Background = new QPushButton(options);
    c.Background->setObjectName(QStringLiteral("ColorBoxBackground") + name);
    c.Bold = new QCheckBox(options);
    c.Bold->setObjectName(QStringLiteral("CheckBoxBold") + name);
    c.Italic = new QCheckBox(options);
    c.Italic->setObjectName(QStringLiteral("CheckBoxItalic") + name);
    c.Underline = new QCheckBox(options);
    c.Underline->setObjectName(QStringLiteral("CheckBoxUnderline") + name);
    c.Alignment = new QComboBox(options);
    c.Alignment->setObjectName(QStringLiteral("ComboBoxAlignment") + name);
    c.Alignment->addItems({Text(Texts, kTextPrintLeft), Text(Texts, kTextPrintCenter), Text(Texts, kTextPrintRight)});
    QWidget* row[] = {c.Shown, c.FontColor, c.FontName, c.FontSize, c.Background, c.Bold, c.Italic, c.Underline, c.Alignment};
    for (int column = 0; column < 9; ++column) grid->addWidget(row[column], e + 1, column);
    // Toggling any of these rebuilds the preview at once.
    for (QCheckBox* box : {c.Shown, c.Bold, c.Italic, c.Underline})
      connect(box, &QCheckBox::toggled, this, &TFormPrint::BuildPrintPage);
    for (QPushButton* button : {c.FontColor, c.Background})
      connect(button, &QPushButton::clicked, this, [this, button] { ChooseColor(button); });
    connect(c.FontName, &QFontComboBox::currentFontChanged, this, &TFormPrint::BuildPrintPage);
    connect(c.FontSize, &QSpinBox::valueChanged, this, &TFormPrint::BuildPrintPage);
    connect(c.Alignment, &QComboBox::currentIndexChanged, this, &TFormPrint::BuildPrintPage);
    // Pushed in element order, so Elements ends up with kPrintElementCount entries.
    Elements.push_back(c);
  }
  layout->addLayout(grid);

  auto* cells = new QHBoxLayout;
  SpinEditCellBorder = NewSpin(options, "SpinEditCellBorder", 0, kMaxCellSpacing);
  SpinEditCellPadding = NewSpin(options, "SpinEditCellPadding", 0, kMaxCellSpacing);
  SpinEditCellSpacing = NewSpin(options, "SpinEditCellSpacing", 0, kMaxCellSpacing);
  const std::pair<TTextId, QSpinBox*> spins[] = {{kTextPrintBorder, SpinEditCellBorder},
                                                 {kTextPrintPadding, SpinEditCellPadding},
                                                 {kTextPrintSpacing, SpinEditCellSpacing}};
  for (const auto& [caption, spin] : spins) {
    cells->addWidget(new QLabel(Text(Texts, caption), options));
    cells->addWidget(spin);
    // Every cell spin box rebuilds the preview on change, the same as the element controls.
    connect(spin, &QSpinBox::valueChanged, this, &TFormPrint::BuildPrintPage);
  }
  cells->addWidget(new QLabel(Text(Texts, kTextPrintPageBackground), options));
  // Colour button for the page background, stored in PrintPageColor.
  LMDColorComboBoxBodyBackGround = new QPushButton(options);
  LMDColorComboBoxBodyBackGround->setObjectName(QStringLiteral("LMDColorComboBoxBodyBackGround"));
  connect(LMDColorComboBoxBodyBackGround, &QPushButton::clicked, this,
          [this] { ChooseColor(LMDColorComboBoxBodyBackGround); });
  cells->addWidget(LMDColorComboBoxBodyBackGround);
  cells->addStretch();
  layout->addLayout(cells);

  auto* background = new QHBoxLayout;
  CheckBoxBackGround = new QCheckBox(Text(Texts, kTextPrintBackgroundImage), options);
  CheckBoxBackGround->setObjectName(QStringLiteral("CheckBoxBackGround"));
  EditBackGroundFile = new QLineEdit(options);
  EditBackGroundFile->setObjectName(QStringLiteral("EditBackGroundFile"));
  auto* browse = new QPushButton(Text(Texts, kTextPrintBrowse), options);
  browse->setObjectName(QStringLiteral("ButtonBrowse"));
  background->addWidget(CheckBoxBackGround);
  background->addWidget(EditBackGroundFile, 1);
  background->addWidget(browse);
  layout->addLayout(background);
  connect(CheckBoxBackGround, &QCheckBox::toggled, this, &TFormPrint::BuildPrintPage);
  connect(EditBackGroundFile, &QLineEdit::textChanged, this, &TFormPrint::BuildPrintPage);
  // textEdited fires only on user edits, so loading the title from the settings starts no rebuild.
  // The image path uses textChanged, so a path set by Browse rebuilds the preview.
  connect(EditTitle, &QLineEdit::textEdited, this, &TFormPrint::BuildPrintPage);
  // Both radios share one group box and exclude each other, so any change toggles RadioAll and
  // this one connection covers both.
  connect(RadioAll, &QRadioButton::toggled, this, &TFormPrint::BuildPrintPage);
  connect(browse, &QPushButton::clicked, this, &TFormPrint::ButtonBrowseClick);

  auto* help = new QLabel(Text(Texts, kTextPrintHelp), options);
  help->setObjectName(QStringLiteral("LabelHelp"));
  help->setWordWrap(true);
  layout->addWidget(help);

  auto* buttons = new QHBoxLayout;
  // Each command's button takes its object name and caption from this table and calls its handler
  // when clicked.
  const struct {
    const char* name;
    TTextId caption;
    void (TFormPrint::*handler)();
  } commands[] = {{"ButtonPrint", kTextPrintPrint, &TFormPrint::ButtonPrintClick},
                  {"ButtonPrintPreview", kTextPrintPreview, &TFormPrint::ButtonPrintPreviewClick},
                  {"ButtonPrintSetup", kTextPrintSetup, &TFormPrint::ButtonPrintSetupClick},
                  {"ButtonBackGroundPrintOptions", kTextPrintBackgroundOptions, &TFormPrint::ButtonPrintSetupClick},
                  {"ButtonSave", kTextPrintSave, &TFormPrint::ButtonSaveClick}};
  buttons->addStretch();
  for (const auto& command : commands) {
    auto* button = new QPushButton(Text(Texts, command.caption), options);
    button->setObjectName(QString::fromLatin1(command.name));
    connect(button, &QPushButton::clicked, this, command.handler);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  return options;
}

void TFormPrint::CopySettingsToControls() {
  const auto& s = Settings;
  (s.PrintItems == 1 ? RadioSelected : RadioAll)->setChecked(true);
  EditTitle->setText(QString::fromStdString(s.PrintTitle));
  for (int e = 0; e < kPrintElementCount; ++e) {
    const auto& element = s.PrintElements[static_cast<std::size_t>(e)];
    TElementControls& c = Elements[static_cast<std::size_t>(e)];
    c.Shown->setChecked(element.Shown);
    ShowColor(c.FontColor, element.FontColor);
    c.FontName->setCurrentFont(QFont(QString::fromStdString(element.FontName)));
    // The edit text is set after the font, so the stored name shows as written even when the combo
    // box matched another family; StoreOptions reads this text back.
    c.FontName->setEditText(QString::fromStdString(element.FontName));
    c.FontSize->setValue(element.FontSize);
    ShowColor(c.Background, element.Background);
    c.Bold->setChecked(element.Bold);
    c.Italic->setChecked(element.Italic);
    c.Underline->setChecked(element.Underline);
    // An alignment outside 0..2 (left, centre, right) falls back to left.
    c.Alignment->setCurrentIndex(element.Alignment >= 0 && element.Alignment <= 2 ? element.Alignment : 0);
  }
  SpinEditCellBorder->setValue(s.PrintBorderWidth);
  SpinEditCellPadding->setValue(s.PrintCellPadding);
  SpinEditCellSpacing->setValue(s.PrintCellSpacing);
  ShowColor(LMDColorComboBoxBodyBackGround, s.PrintPageColor);
  EditBackGroundFile->setText(QString::fromStdString(s.PrintBackgroundImage));
}

void TFormPrint::StoreOptions() {
  auto& s = Settings;
  // Written as 0 or 1 only.
  s.PrintItems = RadioSelected->isChecked() ? 1 : 0;
  s.PrintTitle = EditTitle->text().toStdString();
  for (int e = 0; e < kPrintElementCount; ++e) {
    auto& element = s.PrintElements[static_cast<std::size_t>(e)];
    const TElementControls& c = Elements[static_cast<std::size_t>(e)];
    element.Shown = c.Shown->isChecked();
    element.FontColor = ColorOf(c.FontColor);
    element.FontName = c.FontName->currentText().toStdString();
    element.FontSize = c.FontSize->value();
    element.Background = ColorOf(c.Background);
    element.Bold = c.Bold->isChecked();
    element.Italic = c.Italic->isChecked();
    element.Underline = c.Underline->isChecked();
    element.Alignment = c.Alignment->currentIndex();
  }
  s.PrintBorderWidth = SpinEditCellBorder->value();
  s.PrintCellPadding = SpinEditCellPadding->value();
  s.PrintCellSpacing = SpinEditCellSpacing->value();
  s.PrintPageColor = ColorOf(LMDColorComboBoxBodyBackGround);
  s.PrintBackgroundImage = EditBackGroundFile->text().toStdString();
}

// Rebuilds the preview from the controls. Before the first show it does nothing, so the signals
// fired while the constructor loads the controls build no page.
void TFormPrint::BuildPrintPage() {
  if (!Shown) return;
  // The page is built from the controls; the settings change only on close.
  qvr::config::TQvrSettings current = Settings;
  // StoreOptions writes into Settings, so the copy is swapped in for it. After the second swap,
  // current holds the controls' values and Settings is back as it was.
  std::swap(current, Settings);
  StoreOptions();
  std::swap(current, Settings);

  TPrintPageInput input;
  input.PageTitle = Context.PageTitle ? Context.PageTitle() : QString();
  input.Now = QDateTime::currentDateTime();
  input.UseBackgroundImage = CheckBoxBackGround->isChecked();
  // Without a row source, Rows stays empty and the page has only its title table and an empty
  // table.
  if (Context.Rows) input.Rows = Context.Rows();
  Html = ::BuildPrintPage(current, input);
  // The scroll position is read before setHtml and put back after it, so changing an option keeps
  // the preview where it was.
  const int scroll = Preview->verticalScrollBar() ? Preview->verticalScrollBar()->value() : 0;
  Preview->setHtml(Html);
  Preview->verticalScrollBar()->setValue(scroll);
}

void TFormPrint::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show builds the page; later shows keep the one already built.
  if (Shown) return;
  Shown = true;
  BuildPrintPage();
}

void TFormPrint::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void TFormPrint::PrintPage(QPrinter& printer) {
  QTextDocument document;
  document.setHtml(Html);
  // The header's title is the page's <title>, which the page builder fills with the page title and
  // the build time.
  const QString title = document.metaInformation(QTextDocument::DocumentTitle);
  QPainter painter;
  // If the printer cannot be opened, nothing is printed.
  if (!painter.begin(&printer)) return;

  const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  QFont small_font(QStringLiteral("Sans Serif"), 8);
  painter.setFont(small_font);
  const qreal line = painter.fontMetrics().height() * 1.5;
  const QRectF body(0, line, area.width(), area.height() - 2 * line);

  document.documentLayout()->setPaintDevice(&printer);
  document.setPageSize(body.size());
  // At least one page is printed, even for an empty document.
  const int pages = std::max(1, document.pageCount());
  const QString date = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  for (int page = 0; page < pages; ++page) {
    if (page > 0) printer.newPage();
    painter.setFont(small_font);
    const QRectF header(0, 0, area.width(), line);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignTop, title);
    painter.drawText(header, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
    painter.drawText(QRectF(0, area.height() - line, area.width(), line), Qt::AlignRight | Qt::AlignBottom, date);

    painter.save();
    // Page n shows the document strip from n·h to (n+1)·h. E.g. with body height 2940 and top 30,
    // page index 1 translates by 30 − 2940 and draws document y 2940..5880, which lands at y 30 on
    // the paper.
    painter.translate(body.left(), body.top() - page * body.height());
    document.drawContents(&painter, QRectF(0, page * body.height(), body.width(), body.height()));
    painter.restore();
  }
  painter.end();
}

// The page is rebuilt first so that what is printed matches the controls.
void TFormPrint::ButtonPrintClick() {
  BuildPrintPage();
  QPrintDialog dialog(Printer, this);
  if (dialog.exec() == QDialog::Accepted) PrintPage(*Printer);
}

void TFormPrint::ButtonPrintPreviewClick() {
  BuildPrintPage();
  QPrintPreviewDialog dialog(Printer, this);
  // The preview dialog asks for its pages through paintRequested, on its own printer, each time it
  // refreshes.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) { PrintPage(*printer); });
  dialog.exec();
}

void TFormPrint::ButtonPrintSetupClick() {
  QPageSetupDialog dialog(Printer, this);
  dialog.exec();
}

void TFormPrint::ButtonSaveClick() {
  BuildPrintPage();
  const QString path = QFileDialog::getSaveFileName(this, Text(Texts, kTextPrintSave), QString(),
                                                    QStringLiteral("HTML (*.html *.htm)"));
  // An empty path means the file dialog was cancelled.
  if (path.isEmpty()) return;
  // Written beside the target and renamed over it, so a failed save leaves an existing file whole.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(Html.toUtf8());
    file.commit();
  }
}

void TFormPrint::ButtonBrowseClick() {
  const QString path = QFileDialog::getOpenFileName(this, Text(Texts, kTextPrintBrowse), EditBackGroundFile->text(),
                                                    QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif)"));
  // Cancelling leaves the field as it is; a new path fires textChanged and so rebuilds the
  // preview.
  if (!path.isEmpty()) EditBackGroundFile->setText(path);
}

void TFormPrint::ChooseColor(QPushButton* button) {
  // The picker starts from the button's current colour; cancelling it returns an invalid colour
  // and changes nothing.
  const QColor color = QColorDialog::getColor(QColor::fromRgb(static_cast<QRgb>(ColorOf(button))), this);
  if (!color.isValid()) return;
  // The mask drops QRgb's alpha byte, so the stored value is a plain 0xRRGGBB, the form that
  // ColorOf and HtmlColor use.
  ShowColor(button, static_cast<int>(color.rgb() & 0xFFFFFF));
  BuildPrintPage();
}
