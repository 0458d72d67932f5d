#pragma once
// The progress window's view of an audio job: the conversion's gauge while
// the sources are decoded, then the audio burner's bytes, buffers and track.
// The end of the burn comes from the burner's own completion, which the
// job receives; the tick only shows.

#include <QString>

#include "progress/FormBurnInProgress.h"

namespace qvr::audio {
class TCueBurner;
}

namespace qvr::app {

class TAudioBurnJob;

class TAudioProgressSource : public TProgressSource {
 public:
  TAudioProgressSource(TAudioBurnJob& job, audio::TCueBurner& burner);
  void Tick(TFormBurnInProgress& window) override;
  std::pair<int, int> AbortTexts() const override;
  void Abort() override;

 private:
  void TickBurn(TFormBurnInProgress& w);
  void TickConversion(TFormBurnInProgress& w);

  TAudioBurnJob& job_;
  audio::TCueBurner& burner_;
  bool burn_shown_ = false;
  QString last_file_;
  int track_ = 0;
  QString track_label_;
};

// "12.50/700.00 MByte" for bytes written of a total.
QString FormatByteAmount(std::uint64_t done, std::uint64_t total);

}  // namespace qvr::app
