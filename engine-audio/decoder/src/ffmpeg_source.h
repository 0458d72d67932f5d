#pragma once
// An opened audio stream of a file, with its decoder: the FFmpeg objects with
// their owners, and the error texts shared by decoding and measuring.

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "qvr/audio/decoder/audio_file_decoder.h"

namespace qvr::audio::decoder {

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

class FfmpegSource {
 public:
  // Opens the container and picks its best audio stream; `open_decoder`
  // also prepares the decoder (not needed for measuring and tags).
  DecodeStatus Open(const std::string& path, bool open_decoder);

  const std::string& error() const { return error_; }
  const std::string& codec() const { return codec_; }
  AVFormatContext* format() const { return format_.get(); }
  AVStream* stream() const { return stream_; }
  AVCodecContext* decoder() const { return decoder_.get(); }

  // "<error text>" naming the file, its extension and the codec.
  std::string Describe(const std::string& what) const;

 private:
  std::string path_;
  std::string error_;
  std::string codec_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<AVCodecContext, CodecFreer> decoder_;
};

std::string AvErrorText(int code);

}  // namespace qvr::audio::decoder
