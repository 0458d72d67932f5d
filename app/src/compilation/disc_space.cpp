/*
 * Turns the compilation's totals into the disc space panel's view. It builds label texts for the
 * totals, one panel per medium family from kRows, and a panel for the medium now in the drive.
 * Every text goes through the caller's texts callback as a text id plus "placeholder=value" lines.
 * can_write decides which family panels are visible and whether audio figures apply, and
 * SpaceColorRgb turns the resulting colours into RGB for drawing.
 */
#include "compilation/disc_space.h"

#include <cmath>

namespace qvr::app {

namespace {

// One medium family. A panel is green up to green, yellow up to yellow and red beyond, measured in
// minutes, megabytes or, when neither flag is set, gigabytes. divisor is always yellow / 100, so
// Percent is the share of the yellow limit.
struct TFamilyRow {
  std::array<int, 5> codes;  // capability codes, 0 ends the list
  bool by_minutes;           // compared with minutes instead of GB
  bool by_megabytes;
  double green, yellow, divisor;
  lang::TTextId text;
  const char* placeholder;
};

// Indexed by TSpaceFamily through view.Families[i], so the rows must stay in the enum's order.
constexpr TFamilyRow kRows[kFamilyCount] = {
    {{21, 22}, false, true, 650, 700, 7, lang::kTextSpacePercentDataCD, "<#percent_cd>"},
    {{21, 22}, true, false, 74, 80, 0.8, lang::kTextSpacePercentAudioCD, "<#percent_cd_audio>"},
    {{23, 24, 25, 26, 27}, false, false, 3.933, 4.37, 0.0437, lang::kTextSpacePercentDVD, "<#percent_dvd>"},
    {{28}, false, false, 7.164, 7.96, 0.0796, lang::kTextSpacePercentDVDDL, "<#percent_dvddl>"},
    {{31, 32}, false, false, 20.9763, 23.307, 0.23307, lang::kTextSpacePercentBluRay, "<#percent_bluray>"},
    {{29, 30}, false, false, 12.6369, 14.041, 0.14041, lang::kTextSpacePercentHDDVD, "<#percent_dvdhd>"},
};

QString Fixed2(double v) { return QString::number(v, 'f', 2); }
// std::nearbyint follows the current rounding mode; in the default one, halves go to the even
// neighbour, so 2.5 gives 2.
int64_t Rounded(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

// Grey is only set for the current-disc panel when no usable medium is present.
void SpaceColorRgb(TSpaceColor color, int& r, int& g, int& b) {
  switch (color) {
    case TSpaceColor::Green: r = 0, g = 255, b = 0; break;
    case TSpaceColor::Yellow: r = 255, g = 255, b = 0; break;
    case TSpaceColor::Red: r = 255, g = 0, b = 0; break;
    case TSpaceColor::Grey: r = 128, g = 128, b = 128; break;
  }
}

TDiscSpaceView ComputeDiscSpace(double duration, uint64_t bytes, int files, int dirs, const TCanWrite& can_write,
                                const TCurrentDisc& disc, const TSpaceTexts& texts) {
  TDiscSpaceView view;
  // Binary units: 734003200 bytes give mb = 700 and gb of about 0.68.
  const double mb = static_cast<double>(bytes) / 1048576.0;
  const double gb = mb / 1024;
  const double minutes = duration / 60;
  // writes also feeds writes_cd, so with no recorder known the audio percentages and hints are
  // shown too.
  const auto writes = [&](int code) { return !can_write || can_write(code); };
  const bool writes_cd = writes(21) || writes(22);

  // Gigabytes from 1024 MB upward, megabytes below, each rounded to a whole number.
  view.TotalData = mb >= 1024 ? texts(lang::kTextSpaceGigabytes, {QStringLiteral("<#GB>=%1").arg(Rounded(gb))})
                              : texts(lang::kTextSpaceMegabytes, {QStringLiteral("<#MB>=%1").arg(Rounded(mb))});
  const QString minutes_line = QStringLiteral("<#minutes>=%1").arg(Rounded(minutes));
  // A total of zero minutes picks a different text from any non-zero total.
  view.TotalAudio = minutes != 0 ? texts(lang::kTextSpaceMinutesUsed, {minutes_line})
                                 : texts(lang::kTextSpaceMinutes, {minutes_line});
  view.Files = texts(lang::kTextSpaceFiles, {QStringLiteral("<#files>=%1").arg(files)});
  view.Dirs = texts(lang::kTextSpaceFolders, {QStringLiteral("<#directories>=%1").arg(dirs)});

  for (int i = 0; i < kFamilyCount; ++i) {
    const TFamilyRow& row = kRows[i];
    TSpacePanel& panel = view.Families[i];
    panel.Visible = false;
    // Zero entries pad the array and are skipped; a panel shows when any one of its codes is
    // writable.
    for (int code : row.codes) panel.Visible = panel.Visible || (code && writes(code));
    const double value = row.by_minutes ? minutes : row.by_megabytes ? mb : gb;
    panel.Color = value <= row.green    ? TSpaceColor::Green
                  : value <= row.yellow ? TSpaceColor::Yellow
                                        : TSpaceColor::Red;
    // Truncated, not rounded. 700 MB on the data CD row gives 700 / 7 = 100 and Yellow, since 700
    // is not above the yellow limit. 74 minutes on the audio row give 92.5, kept as 92, and Green.
    panel.Percent = static_cast<int>(value / row.divisor);
    panel.PercentHtml = texts(row.text, {QLatin1String(row.placeholder) + QStringLiteral("=%1").arg(panel.Percent)});
  }

  TSpacePanel& current = view.Current;
  QStringList hint;
  // Three cases: no unit ready, nothing writable or no free blocks, or figures from the free
  // space.
  if (!disc.UnitReady) {
    current.Color = TSpaceColor::Grey;
    current.PercentHtml = texts(lang::kTextSpaceNotReady, {});
    view.CurrentSmallFont = true;
    hint << texts(lang::kTextSpaceNotReadyHint, {});
  } else if (!disc.Writable || disc.FreeBlocks == 0) {
    current.Color = TSpaceColor::Grey;
    current.PercentHtml = texts(lang::kTextSpaceNotWritable, {});
    hint << texts(lang::kTextSpaceNoWritableMedium, {});
  } else {
    // Free space in MB from 2048-byte blocks: 358400 blocks give c = 700.
    const double c = static_cast<double>(disc.FreeBlocks) * 2048 / 1048576.0;
    hint << disc.MediumName;
    // Red above c, green up to nine tenths of c, yellow between. With c = 700, 630 MB is green and
    // 650 MB yellow.
    current.Color = mb > c ? TSpaceColor::Red : mb <= c - c / 10 ? TSpaceColor::Green : TSpaceColor::Yellow;
    // Percent of the free space, truncated: 350 MB on c = 700 gives 50; a compilation larger than
    // c gives more than 100.
    const int percent_data = static_cast<int>(mb / (c / 100));
    current.Percent = percent_data;
    const QString data_line = QStringLiteral("<#percent_data>=%1").arg(percent_data);
    if (writes_cd && minutes > 0) {
      // Minutes as a percentage of c / 8.75, the same figure the minutes hint below shows as
      // current minutes.
      const QString audio_line = QStringLiteral("<#percent_audio>=%1").arg(static_cast<int>(minutes / (c / 8.75 / 100)));
      current.PercentHtml = texts(lang::kTextSpacePercentDataAudio, {data_line, audio_line});
      hint << texts(lang::kTextSpaceHintDataAudio, {data_line, audio_line});
    } else {
      current.PercentHtml = texts(lang::kTextSpacePercentData, {data_line});
      hint << texts(lang::kTextSpaceHintData, {data_line});
    }
    if (mb >= 1024) {
      hint << texts(lang::kTextSpaceHintGigabytes,
                    {QStringLiteral("<#GB>=") + Fixed2(gb), QStringLiteral("<#current_GB>=") + Fixed2(c / 1024)});
    } else {
      hint << texts(lang::kTextSpaceHintMegabytes,
                    {QStringLiteral("<#MB>=%1").arg(Rounded(mb)), QStringLiteral("<#current_MB>=%1").arg(Rounded(c))});
    }
    if (!writes_cd) {
      hint << texts(lang::kTextSpaceAudioUnsupported, {});
    } else if (minutes > 0) {
      hint << texts(lang::kTextSpaceHintMinutes, {QStringLiteral("<#minutes>=") + Fixed2(minutes),
                                                  QStringLiteral("<#current_minutes>=") + Fixed2(c / 8.75)});
    } else {
      hint << texts(lang::kTextSpaceNoAudio, {});
    }
  }
  // The two early cases give a single hint line; the writable case gives three.
  view.CurrentHint = hint.join(QStringLiteral("\r\n"));
  return view;
}

}  // namespace qvr::app
