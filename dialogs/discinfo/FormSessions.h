#pragma once
// The session import window: the disc's space figures and its sessions, so
// the user can pick the session the next data burn imports.

#include <QDialog>
#include <functional>

#include "discinfo/disc_facts.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace qvr::lang {
class TLanguage;
}

class TFormSessions : public QDialog {
  Q_OBJECT
 public:
  // `chosen` receives the session number the user imports.
  TFormSessions(const qvr::lang::TLanguage& texts, TDiscFactsReader read, std::function<void(const QString&)> message,
                std::function<void(int session)> chosen, QWidget* parent = nullptr);
  void RefreshInfo();
  // Imports the focused line; false (with the message) when there is none.
  bool ImportFocused();
  QListWidget* SessionList() const { return VirtualStringTreeSessions; }
  QString Value(const char* label) const;

 private:
  const qvr::lang::TLanguage& texts_;
  TDiscFactsReader read_;
  std::function<void(const QString&)> message_;
  std::function<void(int)> chosen_;
  QLabel *LabelMediumTypeValue, *LabelDiscFreeSizeValue, *LabelDiscUsedSizeValue, *LabelDiscTotalSizeValue;
  QListWidget* VirtualStringTreeSessions;
};
