#include "ffmpeg_source.h"

#include <mutex>

#include "qvr/audio/decoder/audio_formats.h"

namespace qvr::audio::decoder {

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string FfmpegSource::Describe(const std::string& what) const {
  std::string ext = ExtensionOf(path_);
  std::string text = "\"" + path_ + "\" (extension \"" + (ext.empty() ? std::string("none") : ext) + "\"";
  if (!codec_.empty()) text += ", codec " + codec_;
  return text + "): " + what;
}

DecodeStatus FfmpegSource::Open(const std::string& path, bool open_decoder) {
  // FFmpeg's own chatter would land on the terminal of qvr and the program;
  // what matters reaches the user through the texts made here.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
  path_ = path;
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); rc < 0) {
    error_ = Describe("cannot be opened as audio: " + AvErrorText(rc));
    return DecodeStatus::kCannotOpen;
  }
  format_.reset(raw);
  if (int rc = avformat_find_stream_info(raw, nullptr); rc < 0) {
    error_ = Describe("cannot be read: " + AvErrorText(rc));
    return DecodeStatus::kCannotOpen;
  }
  const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) {
    if (raw->nb_streams == 0 || raw->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      // A weak guess of the container (a text file taken for FLAC) finds no usable stream.
      error_ = Describe("cannot be read as audio");
      return DecodeStatus::kCannotOpen;
    }
    // Name what is in it instead, so the user sees why it is refused.
    codec_ = avcodec_get_name(raw->streams[0]->codecpar->codec_id);
    error_ = Describe("holds no audio");
    return DecodeStatus::kNotAudio;
  }
  stream_ = raw->streams[index];
  if (stream_->codecpar->sample_rate <= 0 || stream_->codecpar->ch_layout.nb_channels <= 0) {
    // A weak guess of the container (a text file taken for FLAC) finds no real stream.
    error_ = Describe("cannot be read as audio: no sample rate or channels");
    return DecodeStatus::kCannotOpen;
  }
  codec_ = avcodec_get_name(stream_->codecpar->codec_id);
  for (unsigned i = 0; i < raw->nb_streams; ++i) {
    if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
  }
  if (!open_decoder) return DecodeStatus::kOk;

  const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
  if (!codec) {
    error_ = Describe("no decoder for this codec");
    return DecodeStatus::kNoDecoder;
  }
  decoder_.reset(avcodec_alloc_context3(codec));
  if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0) {
    error_ = Describe("the decoder cannot be set up");
    return DecodeStatus::kNoDecoder;
  }
  decoder_->pkt_timebase = stream_->time_base;
  // One thread per file: files are decoded in parallel instead.
  decoder_->thread_count = 1;
  if (int rc = avcodec_open2(decoder_.get(), codec, nullptr); rc < 0) {
    error_ = Describe("the decoder refuses it: " + AvErrorText(rc));
    return DecodeStatus::kNoDecoder;
  }
  return DecodeStatus::kOk;
}

}  // namespace qvr::audio::decoder
