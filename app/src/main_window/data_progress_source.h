#pragma once
// The progress window's view of the data engine: erase, data burn, image
// burn, image build and verification all read the same component.

#include <QDateTime>
#include <QString>

#include "progress/FormBurnInProgress.h"

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

struct TDataJob {
  bool quick_erase = false;     // erase: quick or full (the estimate differs)
  bool building_image = false;  // an image file is being built
  QString image_burn_path;      // the image file being burned, empty otherwise
};

class TDataProgressSource : public TProgressSource {
 public:
  TDataProgressSource(data::TDiscBurner& burner, TDataJob job);
  void Tick(TFormBurnInProgress& window) override;
  std::pair<int, int> AbortTexts() const override;
  void Abort() override;

 private:
  void TickErase(TFormBurnInProgress& w);
  void TickVerify(TFormBurnInProgress& w);
  void TickWrite(TFormBurnInProgress& w);
  void TickClosing(TFormBurnInProgress& w);
  QDateTime erase_start_;  // the erase's gauge is an estimate from the time since
  data::TDiscBurner& burner_;
  TDataJob job_;
  uint16_t last_status_ = 0;
};

// Gauge position of an erase after `seconds`, 0 to 100, from the speed and the medium family.
int EraseProgress(double seconds, double speed_kbs, int medium_code, bool quick);

}  // namespace qvr::app
