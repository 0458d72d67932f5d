#pragma once
// "Import Session": the user picks a session of the disc in the drive, which
// the next data burn extends (its files stay visible beside the new ones).

#include <QObject>

namespace qvr::app {

class TDataDrive;
class TJobHost;

class TSessionImportJob : public QObject {
  Q_OBJECT
 public:
  TSessionImportJob(TJobHost& host, TDataDrive& drive, QObject* parent = nullptr);

  // Offers the disc's sessions; the host hears of the end through Finished.
  void Start();

 private:
  TJobHost& host_;
  TDataDrive& drive_;
};

}  // namespace qvr::app
