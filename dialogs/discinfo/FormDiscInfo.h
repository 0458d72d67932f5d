#pragma once
// The disc information window: medium, erasable, free, used and total space.
// One instance stays open beside the main window and follows disc changes.

#include <QDialog>
#include <functional>

#include "discinfo/disc_facts.h"

class QLabel;

namespace qvr::lang {
class TLanguage;
}

class TFormDiscInfo : public QDialog {
  Q_OBJECT
 public:
  // `message` shows a text in a message box (tests collect it instead).
  TFormDiscInfo(const qvr::lang::TLanguage& texts, TDiscFactsReader read, std::function<void(const QString&)> message,
                QWidget* parent = nullptr);
  // Captions, "???" values, then a fresh reading.
  void Reset();
  void RefreshInfo();
  // Reads the disc again without the message for an unrecognised one (medium arrival and removal).
  void RefreshQuietly();
  QString Value(const char* label) const;

 private:
  void Fill(bool quiet);
  const qvr::lang::TLanguage& texts_;
  TDiscFactsReader read_;
  std::function<void(const QString&)> message_;
  QLabel *LabelErasableValue, *LabelMediumTypeValue, *LabelDiscFreeSizeValue, *LabelDiscUsedSizeValue,
      *LabelDiscTotalSizeValue;
  QLabel *LabelErasable, *LabelMediumType, *LabelDiscFreeSize, *LabelDiscUsedSize, *LabelDiscTotalSize;
  class QPushButton* ButtonRefreshInfo;
};
