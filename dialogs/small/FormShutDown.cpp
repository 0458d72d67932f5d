/*
 * Counts down to a shutdown command, one tick per second, in a window kept above the others that
 * deletes itself when closed. The count starts when the window is shown. At zero, or on "now", the
 * command runs detached and close_main is called. Cancel stops the count and calls show_main
 * instead.
 */
#include "small/FormShutDown.h"

#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "language/language.h"
#include "language/text_ids.h"

using namespace qvr::lang;

TFormShutDown::TFormShutDown(const qvr::lang::TLanguage& texts, QStringList command, std::function<void()> close_main,
                             std::function<void()> show_main, QWidget* parent)
    : QDialog(parent), command_(std::move(command)), close_main_(std::move(close_main)), show_main_(std::move(show_main)) {
  setObjectName(QStringLiteral("FormShutDown"));
  // The dialog frees itself once closed, so a caller must not use it after ShutdownNow or cancel.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setWindowTitle(Text(texts, kTextShutdownCaption));
  LabelSecondsRemaining = new QLabel(QString::number(counter_), this);
  LabelSecondsRemaining->setObjectName(QStringLiteral("LabelSecondsRemaining"));
  QFont big = LabelSecondsRemaining->font();
  big.setPointSize(big.pointSize() * 2);
  big.setBold(true);
  LabelSecondsRemaining->setFont(big);
  auto* now = new QPushButton(Text(texts, kTextShutdownNow), this);
  now->setObjectName(QStringLiteral("ButtonShutdownNow"));
  auto* cancel = new QPushButton(Text(texts, kTextShutdownCancel), this);
  cancel->setObjectName(QStringLiteral("ButtonCloseShutdown"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(Text(texts, kTextShutdownIn), this), 0, 0);
  layout->addWidget(LabelSecondsRemaining, 0, 1, Qt::AlignCenter);
  layout->addWidget(new QLabel(Text(texts, kTextShutdownSeconds), this), 0, 2);
  // In row 1, "now" spans the columns of the text and the count, and cancel sits under "seconds".
  layout->addWidget(now, 1, 0, 1, 2);
  layout->addWidget(cancel, 1, 2);
  Timer = new QTimer(this);
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TFormShutDown::Tick);
  connect(now, &QPushButton::clicked, this, &TFormShutDown::ShutdownNow);
  connect(cancel, &QPushButton::clicked, this, [this] {
    Timer->stop();
    if (show_main_) show_main_();
    close();
  });
}

void TFormShutDown::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  raise();
  // Starting the timer here means the count runs only once the window is visible.
  Timer->start();
}

void TFormShutDown::Tick() {
  --counter_;
  LabelSecondsRemaining->setText(QString::number(counter_));
  // If counter_ starts at 3, the ticks show 2, 1 and 0, and the third tick runs ShutdownNow.
  if (counter_ <= 0) ShutdownNow();
}

void TFormShutDown::ShutdownNow() {
  // Stopping first keeps a later tick from running ShutdownNow again. The list's first item is the
  // program and the rest are its arguments, and an empty list starts nothing.
  Timer->stop();
  if (!command_.isEmpty()) QProcess::startDetached(command_.first(), command_.mid(1));
  if (close_main_) close_main_();
  close();
}
