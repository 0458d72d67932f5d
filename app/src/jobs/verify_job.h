#pragma once
// The verification after a data burn: every written file read back from the
// disc and compared with the digests taken while it was written (or with its
// source), each difference named in the log.

#include <QObject>
#include <QStringList>
#include <cstdint>

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

class TDataDrive;
class TJobHost;

class TVerifyJob : public QObject {
  Q_OBJECT
 public:
  TVerifyJob(TJobHost& host, TDataDrive& drive, QObject* parent = nullptr);

  // Verifies the disc of the last burn, of `files` files in `folders` folders.
  // The drive the burn holds is let go at the end; the host hears of it through Finished.
  void Start(int files, int folders);

 private:
  void VerifyDone(int32_t file, bool failed);

  TJobHost& host_;
  TDataDrive& drive_;
  data::TDiscBurner& burner_;
  QStringList counts_;
};

}  // namespace qvr::app
