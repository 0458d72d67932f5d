/*
 * A small frameless, stay-on-top tool window that accepts dragged files, shows totals supplied by
 * its host and can be moved by dragging its body. Dropped local paths, the burn commands of its
 * context menu and its closing are forwarded through optional TDropWindowHost callbacks, each
 * called only when set. Open places it through DropWindowPosition and sets its opacity. Closing
 * reports the final top and left to the host.
 */
#include "small/FormDrop.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

// If no screen holds the stored top-left point, the window is centred in the primary screen's
// available area. Otherwise top and left are capped 12 pixels short of that screen's right and
// bottom edges. For example, on a screen whose right edge is 1919, a left of 1915 becomes 1907.
QPoint DropWindowPosition(int top, int left, QSize size) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
  if (!screen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2};
  }
  const QRect area = screen->geometry();
  return {std::min(left, area.right() - 12), std::min(top, area.bottom() - 12)};
}

TFormDrop::TFormDrop(const qvr::lang::TLanguage& texts, TDropWindowHost host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      texts_(texts),
      host_(std::move(host)) {
  setObjectName(QStringLiteral("FormDrop"));
  setAcceptDrops(true);
  setFixedSize(170, 110);
  setToolTip(Text(texts, kTextDropHint));
  LabelFiles = new QLabel(this);
  LabelFolders = new QLabel(this);
  LabelSize = new QLabel(this);
  LabelDuration = new QLabel(this);
  // Each info label paired with its tooltip text. Rows follow this order below the close button.
  const std::pair<QLabel*, TTextId> labels[] = {{LabelFiles, kTextDropFileCount},
                                                {LabelFolders, kTextDropFolderCount},
                                                {LabelSize, kTextDropTotalSize},
                                                {LabelDuration, kTextDropAudioDuration}};
  auto* close = new QPushButton(this);
  close->setObjectName(QStringLiteral("ImageClose"));
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setFlat(true);
  close->setToolTip(Text(texts, kTextDropCloseHint));
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* layout = new QGridLayout(this);
  layout->addWidget(close, 0, 1, Qt::AlignRight | Qt::AlignTop);
  int row = 1;
  for (const auto& [label, hint] : labels) {
    label->setToolTip(Text(texts, hint));
    // Mouse events pass through the labels to the window, so presses on them still start a window
    // drag.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, row++, 0, 1, 2);
  }
}

void TFormDrop::ShowTotals(int files, int folders, const QString& size, const QString& duration) {
  LabelFiles->setText(QStringLiteral("<b>%1</b> files").arg(files));
  LabelFolders->setText(QStringLiteral("<b>%1</b> folders").arg(folders));
  // Size and duration arrive from the host as text and are escaped because the labels interpret
  // markup.
  LabelSize->setText(QStringLiteral("<b>%1</b>").arg(size.toHtmlEscaped()));
  LabelDuration->setText(duration.toHtmlEscaped());
}

void TFormDrop::Open(int top, int left, int opacity) {
  move(DropWindowPosition(top, left, size()));
  // Opacity uses a 0..255 scale; for example, 128 gives about 0.50. Out-of-range values are
  // clamped first.
  setWindowOpacity(std::clamp(opacity, 0, 255) / 255.0);
  show();
  raise();
}

void TFormDrop::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(70, 130, 200));
  gradient.setColorAt(1, QColor(30, 70, 130));
  painter.setBrush(gradient);
  painter.setPen(QPen(QColor(20, 40, 80), 1));
  painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 8, 8);
  QIcon disc = QIcon::fromTheme(QStringLiteral("media-optical"));
  if (!disc.isNull()) painter.drawPixmap(width() - 56, height() - 56, disc.pixmap(48, 48));
}

void TFormDrop::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TFormDrop::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  // The drop is accepted even when none of the URLs was a local file, but the host only gets a
  // non-empty list.
  event->acceptProposedAction();
  if (!paths.isEmpty() && host_.Dropped) host_.Dropped(paths);
}

void TFormDrop::mousePressEvent(QMouseEvent* event) {
  // Remembers where inside the window the press landed, so mouseMoveEvent keeps that point under
  // the cursor.
  if (event->button() == Qt::LeftButton) drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TFormDrop::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_offset_);
}

void TFormDrop::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  if (host_.BurnData) menu.addAction(Text(texts_, kTextBurnDataCommand), this, [this] { host_.BurnData(); });
  if (host_.BurnAudio) menu.addAction(Text(texts_, kTextBurnAudioCommand), this, [this] { host_.BurnAudio(); });
  menu.addSeparator();
  menu.addAction(Text(texts_, kTextDropClose), this, &QWidget::close);
  menu.exec(event->globalPos());
}

void TFormDrop::closeEvent(QCloseEvent* event) {
  // Reports top first, then left, matching the argument order of Open.
  if (host_.Closed) host_.Closed(y(), x());
  QWidget::closeEvent(event);
}
