#pragma once
// The progress of every drive of a running set job: one line per drive with
// the disc it works on, its phase and a gauge of the bytes written or read.

#include <QTreeWidget>
#include <vector>

#include "qvr/archive/set_burner.h"

class TDriveProgressList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TDriveProgressList(QWidget* parent = nullptr);
  // discs: how many the set has (0: unknown).
  void Show(const std::vector<qvr::archive::DriveStatus>& drives, int discs);
  // The text of a line's cell, for tests and the log.
  QString Cell(int line, int column) const;
};
