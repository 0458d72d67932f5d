#include "qvr/audio/decoder/audio_file_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "duration_cache.h"
#include "ffmpeg_source.h"
#include "qvr/audio/decoder/cd_track_reader.h"
#include "qvr/audio/scsi_device.h"
#include "qvr/audio/decoder/audio_formats.h"
#include "qvr/audio/decoder/wave_writer.h"

namespace qvr::audio::decoder {

namespace {

struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// The input side of the converter; a change mid-stream (rare, but chained Ogg
// and some broadcasts do it) rebuilds the converter.
struct InputFormat {
  int rate = 0;
  int format = -1;
  AVChannelLayout layout{};

  bool Matches(const AVFrame* f) const {
    return f->sample_rate == rate && f->format == format && av_channel_layout_compare(&f->ch_layout, &layout) == 0;
  }
};

// Turns decoded frames of any shape into 44.1 kHz 16-bit stereo and hands
// them to the WAVE writer.
class CdConverter {
 public:
  explicit CdConverter(WaveWriter& out) : out_(out) {}
  ~CdConverter() { av_channel_layout_uninit(&in_.layout); }

  // Playing time of the samples taken so far.
  double seconds() const { return expected_ / kCdRate; }

  bool Push(const AVFrame* frame, std::string& error) {
    if (!swr_ || !in_.Matches(frame)) {
      if (swr_ && !Flush(error)) return false;
      if (!Configure(frame, error)) return false;
    }
    expected_ += static_cast<double>(frame->nb_samples) * kCdRate / in_.rate;
    return Convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, error);
  }

  // Drains the resampler and makes the length exactly the source's. A
  // positive `stated_seconds` (the container's own exact length) wins when it
  // differs from the decoded length by codec padding, not by more.
  bool Finish(double stated_seconds, std::string& error) {
    if (swr_ && !Flush(error)) return false;
    double frames = expected_;
    if (stated_seconds > 0 && std::abs(stated_seconds * kCdRate - frames) < kCdRate / 4) frames = stated_seconds * kCdRate;
    const auto want = static_cast<std::uint64_t>(std::llround(frames)) * kCdFrameBytes;
    if (out_.data_bytes() > want) return out_.Shrink(want, error);
    static const std::vector<std::uint8_t> silence(64 * 1024);
    while (out_.data_bytes() < want) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(silence.size(), want - out_.data_bytes()));
      if (!out_.Append(silence.data(), n, error)) return false;
    }
    return true;
  }

 private:
  bool Configure(const AVFrame* f, std::string& error) {
    av_channel_layout_uninit(&in_.layout);
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0) {
      av_channel_layout_default(&in_.layout, f->ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&in_.layout, &f->ch_layout);
    }
    in_.rate = f->sample_rate;
    in_.format = f->format;
    if (in_.rate <= 0 || in_.layout.nb_channels <= 0) {
      error = "the stream states no sample rate or channels";
      return false;
    }
    // The SoX resampler at very high precision; the built-in one if this
    // FFmpeg lacks it.
    for (const bool soxr : {true, false}) {
      SwrContext* raw = nullptr;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, kCdRate, &in_.layout,
                              static_cast<AVSampleFormat>(in_.format), in_.rate, 0, nullptr) < 0) {
        error = "the sample converter cannot be set up";
        return false;
      }
      swr_.reset(raw);
      if (in_.rate != static_cast<int>(kCdRate)) {
        // Resampling in float: with 16-bit samples the SoX resampler adds
        // random dither, and a track must come out the same every time.
        av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
        if (soxr) {
          av_opt_set_int(raw, "resampler", SWR_ENGINE_SOXR, 0);
          av_opt_set_double(raw, "precision", 28, 0);
        } else {
          av_opt_set_int(raw, "filter_size", 64, 0);
          av_opt_set_int(raw, "phase_shift", 10, 0);
        }
      }
      if (in_.layout.nb_channels == 1) {
        // Mono is copied to both channels at full level.
        const double both[2] = {1.0, 1.0};
        swr_set_matrix(raw, both, 1);
      }
      if (swr_init(raw) >= 0) return true;
    }
    swr_.reset();
    error = "the sample converter refuses this stream";
    return false;
  }

  bool Convert(const std::uint8_t** data, int samples, std::string& error) {
    const int room = swr_get_out_samples(swr_.get(), samples);
    if (room < 0) return error = "sample conversion failed", false;
    buffer_.resize(static_cast<std::size_t>(room) * kCdFrameBytes + kCdFrameBytes);
    std::uint8_t* out[1] = {buffer_.data()};
    const int made = swr_convert(swr_.get(), out, room, data, samples);
    if (made < 0) return error = "sample conversion failed: " + AvErrorText(made), false;
    return out_.Append(buffer_.data(), static_cast<std::size_t>(made) * kCdFrameBytes, error);
  }

  bool Flush(std::string& error) {
    for (;;) {
      const std::uint64_t before = out_.data_bytes();
      if (!Convert(nullptr, 0, error)) return false;
      if (out_.data_bytes() == before) return true;
    }
  }

  WaveWriter& out_;
  std::unique_ptr<SwrContext, SwrFreer> swr_;
  InputFormat in_;
  std::vector<std::uint8_t> buffer_;
  double expected_ = 0;  // 44.1 kHz frames the source's samples amount to
};

// Reports the share of the file read, at most every half per cent.
class ProgressReporter {
 public:
  ProgressReporter(const DecodeControl& control, AVFormatContext* format)
      : callback_(control.progress), format_(format) {
    if (callback_ && format_->pb) size_ = avio_size(format_->pb);
  }
  void Update() {
    if (!callback_ || size_ <= 0) return;
    const double share = std::min(1.0, static_cast<double>(avio_tell(format_->pb)) / static_cast<double>(size_));
    if (share - last_ >= 0.005) {
      last_ = share;
      callback_(share);
    }
  }
  void Done() {
    if (callback_) callback_(1.0);
  }

 private:
  const std::function<void(double)>& callback_;
  AVFormatContext* format_;
  std::int64_t size_ = 0;
  double last_ = 0;
};

// MP4 (edit list) and Ogg (granule position) state the exact playing time,
// but FFmpeg keeps the padding of the last AAC frame and can lose the last
// Vorbis block of a short file. 0 when the container states nothing exact.
double StatedSeconds(const FfmpegSource& src) {
  const AVStream* st = src.stream();
  if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return 0;
  const char* name = src.format()->iformat->name;
  const double seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
  if (std::strstr(name, "mp4")) return seconds;
  if (std::strcmp(name, "ogg") == 0 && st->codecpar->sample_rate > 0) {
    // The position counts the Opus pre-skip.
    return seconds - static_cast<double>(st->codecpar->initial_padding) / st->codecpar->sample_rate;
  }
  return 0;
}

// Playing time from the packets: their durations less the samples the
// demuxer marks for skipping (encoder delay and padding of MP3, Ogg, MP4).
double PacketSeconds(const FfmpegSource& src) {
  const AVStream* st = src.stream();
  const int rate = st->codecpar->sample_rate;
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::int64_t ticks = 0, skipped = 0;
  while (av_read_frame(src.format(), packet.get()) >= 0) {
    if (packet->stream_index == st->index) {
      if (packet->duration <= 0) {
        av_packet_unref(packet.get());
        return -1;
      }
      ticks += packet->duration;
      std::size_t size = 0;
      if (const std::uint8_t* skip = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
          skip && size >= 8) {
        skipped += AV_RL32(skip) + AV_RL32(skip + 4);
      }
    }
    av_packet_unref(packet.get());
  }
  if (ticks <= 0 || rate <= 0) return -1;
  return static_cast<double>(ticks) * av_q2d(st->time_base) - static_cast<double>(skipped) / rate;
}

// A CD track's drive, set up through the audio engine's device layer. One
// at a time: the tracks of one disc are read one after the other anyway.
std::mutex& CdMutex() {
  static std::mutex mutex;
  return mutex;
}

bool OpenCdDrive(TSCSIDevice& drive, const CdaName& name, std::string& error) {
  if (!drive.InitializeASPI(true, {}) || !SelectCdaDrive(drive, name.device)) {
    error = "no drive \"" + name.device + "\" for its CD tracks";
    return false;
  }
  return true;
}

// The length the container states for the stream, in seconds; 0 when it
// states none or only guesses it from the bit rate.
double HeaderSeconds(const FfmpegSource& src) {
  const AVStream* st = src.stream();
  if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return 0;
  if (src.format()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return 0;
  return static_cast<double>(st->duration) * av_q2d(st->time_base);
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// Why the opened stream cannot become a CD track by its sample rate; "" when it can.
std::string RateProblem(const FfmpegSource& src) {
  const int rate = src.stream()->codecpar->sample_rate;
  if (rate >= kMinSourceRate && rate <= kMaxSourceRate) return {};
  return src.Describe("its sample rate of " + std::to_string(rate) + " Hz is outside " +
                      std::to_string(kMinSourceRate) + " to " + std::to_string(kMaxSourceRate) +
                      " Hz; no CD track is made from it");
}

std::string TooLongText(const FfmpegSource& src, double seconds, double max_seconds) {
  return src.Describe("it plays " + SecondsText(seconds) + ", longer than the " + SecondsText(max_seconds) +
                      " a track on this disc can take");
}

bool Cancelled(const DecodeControl& control) {
  return (control.cancel && control.cancel->load(std::memory_order_relaxed)) ||
         (control.stop && control.stop->load(std::memory_order_relaxed));
}

}  // namespace

DecodeResult DecodeToWave(const std::string& source, const std::string& wave_path, const DecodeControl& control) {
  DecodeResult result;
  if (const std::optional<CdaName> cda = ParseCdaPath(source)) {
    std::lock_guard lock(CdMutex());
    TSCSIDevice drive;
    if (!OpenCdDrive(drive, *cda, result.error)) {
      result.error = "\"" + source + "\": " + result.error;
      return result;
    }
    return ReadCdTrackToWave(drive, cda->track, wave_path, control);
  }
  FfmpegSource src;
  result.status = src.Open(source, true);
  result.codec = src.codec();
  if (!result.ok()) {
    result.error = src.error();
    return result;
  }
  auto fail = [&](DecodeStatus status, const std::string& text) {
    result.status = status;
    result.error = src.Describe(text);
    return result;
  };
  // Refused before a byte is written: nothing a file claims may fill the disk.
  const double max_seconds = control.max_seconds > 0 ? std::min(control.max_seconds, kMaxCdSeconds) : kMaxCdSeconds;
  if (std::string problem = TrackSourceProblem(source, max_seconds); !problem.empty()) {
    result.status = DecodeStatus::kBadData;
    result.error = problem;
    return result;
  }

  WaveWriter out;
  std::string error;
  if (!out.Open(wave_path, error)) return fail(DecodeStatus::kWriteFailed, error);
  CdConverter converter(out);
  ProgressReporter progress(control, src.format());
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  AVCodecContext* decoder = src.decoder();
  const int stream_index = src.stream()->index;
  int bad_packets = 0;

  // Takes every frame the decoder has ready; false on a write or conversion error.
  auto drain = [&]() {
    for (;;) {
      const int rc = avcodec_receive_frame(decoder, frame.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) {
        ++bad_packets;
        return true;
      }
      const bool pushed = converter.Push(frame.get(), error);
      av_frame_unref(frame.get());
      if (!pushed) return false;
    }
  };

  for (;;) {
    if (Cancelled(control)) {
      result.status = DecodeStatus::kCancelled;
      result.error = "cancelled";
      return result;  // the writer removes the file
    }
    const int rc = av_read_frame(src.format(), packet.get());
    if (rc == AVERROR_EOF) break;
    if (rc < 0) {
      // A read error is not the end of the file: never burn a silently cut track.
      if (avio_feof(src.format()->pb) && !src.format()->pb->error) break;
      return fail(DecodeStatus::kBadData, "read error: " + AvErrorText(rc));
    }
    if (packet->stream_index == stream_index) {
      // A damaged packet is skipped, as players do; a file that is mostly
      // damage is refused below.
      if (avcodec_send_packet(decoder, packet.get()) < 0) ++bad_packets;
      if (!drain()) {
        av_packet_unref(packet.get());
        return fail(DecodeStatus::kWriteFailed, error);
      }
      // A header that understates the length does not get to fill the disk.
      if (converter.seconds() > max_seconds + 1) {
        av_packet_unref(packet.get());
        return fail(DecodeStatus::kBadData, "it plays longer than the " + SecondsText(max_seconds) +
                                                " a track on this disc can take");
      }
    }
    av_packet_unref(packet.get());
    progress.Update();
  }
  avcodec_send_packet(decoder, nullptr);
  if (!drain() || !converter.Finish(StatedSeconds(src), error)) return fail(DecodeStatus::kWriteFailed, error);
  if (out.data_bytes() == 0) {
    return fail(DecodeStatus::kBadData, bad_packets ? "no packet could be decoded" : "holds no samples");
  }
  // A file cut short (or with a damaged header) would burn as a short or
  // near-empty track and pass for a success.
  if (const double stated = HeaderSeconds(src); stated > 0 && converter.seconds() < stated - 1.0) {
    return fail(DecodeStatus::kBadData, "it ends after " + SecondsText(converter.seconds()) + " of the " +
                                            SecondsText(stated) + " its header states (cut short or damaged)");
  }
  result.frames = out.data_bytes() / kCdFrameBytes;
  if (!out.Finish(error)) return fail(DecodeStatus::kWriteFailed, error);
  progress.Done();
  result.status = DecodeStatus::kOk;
  return result;
}

namespace {

// Whether the file is large enough for the length its header states. PCM
// needs every byte; compressed lossless audio is never 256 times smaller
// than its PCM, not even for silence. A file that fails this (truncated, or
// a damaged header) is measured by the packets it really holds.
bool HeaderFits(const FfmpegSource& src) {
  const AVStream* st = src.stream();
  const AVCodecParameters* par = st->codecpar;
  const std::int64_t size = src.format()->pb ? avio_size(src.format()->pb) : -1;
  if (size <= 0) return true;
  const int pcm_bits = av_get_bits_per_sample(par->codec_id);
  const double bytes_per_second = par->sample_rate * par->ch_layout.nb_channels * (pcm_bits > 0 ? pcm_bits : 16) / 8.0;
  const double stated = static_cast<double>(st->duration) * av_q2d(st->time_base);
  const double needed = (stated - 1.0) * bytes_per_second / (pcm_bits > 0 ? 1.0 : 256.0);
  return needed <= static_cast<double>(size);
}

// The playing time of a file, from its container and stream.
double MeasureDuration(const std::string& path) {
  FfmpegSource src;
  if (src.Open(path, false) != DecodeStatus::kOk) return -1;
  const AVStream* stream = src.stream();
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  const bool stated = stream->duration != AV_NOPTS_VALUE && stream->duration > 0;
  double seconds = -1;
  const bool fits = !stated || HeaderFits(src);
  if (stated && codec && (codec->props & AV_CODEC_PROP_LOSSLESS) && fits) {
    // Lossless containers state the exact sample count.
    seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  } else {
    // Lossy headers count whole codec frames with delay and padding, or
    // only guess from the bit rate: count the packets instead.
    seconds = StatedSeconds(src);
    if (seconds <= 0) seconds = PacketSeconds(src);
    if (seconds <= 0 && stated && fits) seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (seconds <= 0 && fits && src.format()->duration != AV_NOPTS_VALUE && src.format()->duration > 0) {
      seconds = static_cast<double>(src.format()->duration) / AV_TIME_BASE;
    }
  }
  return seconds > 0 && std::isfinite(seconds) ? seconds : -1;
}

}  // namespace

double GetAudioDuration(const std::string& path) {
  if (const std::optional<CdaName> cda = ParseCdaPath(path)) {
    std::lock_guard lock(CdMutex());
    TSCSIDevice drive;
    std::string error;
    return OpenCdDrive(drive, *cda, error) ? CdTrackSeconds(drive, cda->track) : -1;
  }
  if (!IsDecodableExtension(path)) return -1;
  const std::optional<std::string> key = DurationCache::KeyOf(path);
  if (key) {
    if (const std::optional<double> known = DurationCache::Find(*key)) return *known;
  }
  const double seconds = MeasureDuration(path);
  if (key) DurationCache::Remember(*key, seconds);
  return seconds;
}

std::string TrackSourceProblem(const std::string& path, double max_seconds, double* seconds) {
  if (seconds) *seconds = -1;
  if (ParseCdaPath(path)) return {};  // a CD track is a CD track already
  FfmpegSource src;
  if (src.Open(path, false) != DecodeStatus::kOk) return {};
  if (std::string problem = RateProblem(src); !problem.empty()) return problem;
  const double measured = GetAudioDuration(path);
  if (seconds) *seconds = measured;
  if (measured > max_seconds) return TooLongText(src, measured, max_seconds);
  return {};
}

AudioTags ReadAudioTags(const std::string& path) {
  AudioTags tags;
  FfmpegSource src;
  if (src.Open(path, false) != DecodeStatus::kOk) return tags;
  // Container tags first (MP3, FLAC, MP4), then the stream's (Ogg, Opus).
  auto find = [&](const char* key) -> std::string {
    for (const AVDictionary* dict : {src.format()->metadata, src.stream()->metadata}) {
      if (const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0); e && e->value && *e->value) return e->value;
    }
    return {};
  };
  tags.title = find("title");
  tags.performer = find("artist");
  if (tags.performer.empty()) tags.performer = find("album_artist");
  tags.songwriter = find("composer");
  return tags;
}

}  // namespace qvr::audio::decoder
