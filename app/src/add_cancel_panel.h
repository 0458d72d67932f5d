#pragma once
// Stopping a long addition: a Cancel button for the status bar, shown while
// files are being added, and the Esc key, which during an addition cancels it
// in whatever window of the program has the focus (the add-files window is
// modal and would otherwise take Esc for itself).

#include <QWidget>
#include <functional>

class QPushButton;

namespace qvr::app {

class TAddCancelPanel : public QWidget {
  Q_OBJECT
 public:
  TAddCancelPanel(const QString& caption, std::function<void()> cancel, QWidget* parent = nullptr);
  ~TAddCancelPanel() override;
  // An addition begins: the button shows and Esc cancels.
  void Start();
  // It ended: the button hides and Esc is left to the windows again.
  void Stop();
  bool Running() const { return running_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Cancel();
  QPushButton* button_;
  std::function<void()> cancel_;
  bool running_ = false;
};

}  // namespace qvr::app
