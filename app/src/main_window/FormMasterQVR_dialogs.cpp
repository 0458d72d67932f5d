// The main window's small windows: confirmations, the fly window, the toolbar
// editor and the shutdown countdown.
#include <QAction>
#include <QApplication>
#include <QProcessEnvironment>
#include <QTimer>
#include <QToolBar>

#include "main_window/FormMasterQVR.h"
#include "action_table.h"
#include "small/FormCustomizeEasyToolbar.h"
#include "small/FormDrop.h"
#include "small/FormSelectBurnMode.h"
#include "small/FormShutDown.h"

bool TFormMasterQVR::ConfirmWarning(const QString& caption, const QString& message,
                                    qvr::config::TConfirmationKeys& keys) {
  // Only the question is fixed here; what the keys and the box's tick lead to is left to
  // RunConfirmation.
  return RunConfirmation(keys, [&](bool& box) { return AskWarning(caption, message, box); });
}

TWarningAnswer TFormMasterQVR::AskWarning(const QString& caption, const QString& message, bool& box) {
  // A set ConfirmAnswerer answers in place of the dialog, box included, and no window is shown.
  if (ConfirmAnswerer) return ConfirmAnswerer(caption, message, box);
  TFormWarning dialog(Language, caption, message, box, this);
  dialog.exec();
  // box goes in as the tick the dialog starts with and comes back as the tick the user left.
  box = dialog.BoxTicked();
  return dialog.Answer();
}

void TFormMasterQVR::ActionShowDropExecute() {
  // The drop window is built once and reused while FormDrop is set; WA_DeleteOnClose makes Qt
  // delete it when it closes.
  if (!FormDrop) {
    TDropWindowHost host;
    host.Dropped = [this](const QStringList& paths) {
      // The paths are added from a zero-delay timer, so the adding runs after the drop handler has
      // returned.
      QTimer::singleShot(0, this, [this, paths] { AddPathList(paths, true); });
    };
    host.BurnData = [this] { ActionBurnExecute(); };
    host.BurnAudio = [this] { ActionBurnAudioExecute(); };
    host.Closed = [this](int top, int left) {
      Config.DropTop = top;
      Config.DropLeft = left;
      show();
      raise();
      activateWindow();
    };
    FormDrop = new TFormDrop(Language, host, nullptr);
    FormDrop->setAttribute(Qt::WA_DeleteOnClose);
  }
  UpdateDropWindowTotals();
  FormDrop->Open(Config.DropTop, Config.DropLeft, Config.DropOpacity);
  // The place the window actually took is stored, which may differ from the one asked for.
  Config.DropTop = FormDrop->y();
  Config.DropLeft = FormDrop->x();
  hide();
}

void TFormMasterQVR::ActionCutomizeToolBarEasyExecute() {
  std::vector<TToolbarButton> buttons;
  for (const qvr::app::TActionSpec& spec : qvr::app::ActionTable()) {
    // Actions with a negative toolbar tag are not toolbar buttons and are left out of the editor.
    if (spec.toolbar_tag < 0) continue;
    QAction* action = Action(QLatin1String(spec.name));
    buttons.push_back({spec.toolbar_tag, action->text(), action->icon()});
  }
  TFormCustomizeEasyToolbar editor(Language, buttons, ToolbarTags(), [this](const QString& layout) {
    // A new layout is stored and applied at once, while the editor is still open.
    Config.ToolbarLayout = layout.toStdString();
    ApplyToolbarLayout(layout);
  }, this);
  editor.exec();
}

void TFormMasterQVR::ShowShutdownWindow() {
  // QVR_SHUTDOWN_COMMAND replaces the power-off command (tests use "true").
  QString command = QProcessEnvironment::systemEnvironment().value(QStringLiteral("QVR_SHUTDOWN_COMMAND"),
                                                                    QStringLiteral("systemctl poweroff"));
  hide();
  // The command is split on spaces with empty parts dropped, so no argument can itself contain a
  // space; confirming closes without questions, cancelling shows the main window again.
  auto* window = new TFormShutDown(Language, command.split(QLatin1Char(' '), Qt::SkipEmptyParts),
                                   [this] { CloseWithoutQuestions(); }, [this] { show(); }, nullptr);
  window->show();
}

void TFormMasterQVR::ShowBurnModeChoice() {
  // With audio burning disabled there is no choice to offer, so the data burn starts directly.
  if (!Action(qvr::app::kActionBurnAudio)->isEnabled()) {
    ActionBurnExecute();
    return;
  }
  auto* choice = new TFormSelectBurnMode(Language, [this] { ActionBurnExecute(); }, [this] { ActionBurnAudioExecute(); },
                                         [this] { show(); }, this);
  choice->show();
  choice->raise();
}

void TFormMasterQVR::ActionRestoreExecute() {
  showNormal();
  raise();
  activateWindow();
}

void TFormMasterQVR::ActionMinimizeExecute() { showMinimized(); }

void TFormMasterQVR::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    const bool minimised = isMinimized();
    // Restore and minimise are kept opposite, so exactly one of them is enabled.
    Action(qvr::app::kActionRestore)->setEnabled(minimised);
    Action(qvr::app::kActionMinimize)->setEnabled(!minimised);
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Each time the window becomes active, the paste action is checked against the clipboard,
    // which may have changed meanwhile.
    Action(qvr::app::kActionPaste)->setEnabled(ClipboardHasFileList());
  }
}
