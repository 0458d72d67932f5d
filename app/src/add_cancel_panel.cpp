#include "add_cancel_panel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace qvr::app {

TAddCancelPanel::TAddCancelPanel(const QString& caption, std::function<void()> cancel, QWidget* parent)
    : QWidget(parent), button_(new QPushButton(caption, this)), cancel_(std::move(cancel)) {
  setObjectName(QStringLiteral("PanelAddCancel"));
  button_->setObjectName(QStringLiteral("ButtonAddCancel"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, &TAddCancelPanel::Cancel);
  hide();
}

TAddCancelPanel::~TAddCancelPanel() { Stop(); }

void TAddCancelPanel::Start() {
  if (running_) return;
  running_ = true;
  QCoreApplication::instance()->installEventFilter(this);
  show();
}

void TAddCancelPanel::Stop() {
  if (!running_) return;
  running_ = false;
  QCoreApplication::instance()->removeEventFilter(this);
  hide();
}

void TAddCancelPanel::Cancel() {
  if (running_ && cancel_) cancel_();
}

bool TAddCancelPanel::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && watched->isWidgetType()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        // Taken before any window's own use of Esc (closing a dialog, ending an edit).
        if (type == QEvent::KeyPress) Cancel();
        event->accept();
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qvr::app
