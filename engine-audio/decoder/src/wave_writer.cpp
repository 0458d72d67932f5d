/*
 * Writes 16-bit stereo PCM at the CD rate into a WAVE file with a fixed header. Open writes a
 * placeholder header, Append streams samples and counts their bytes, Shrink can cut the tail, and
 * Finish rewrites the header with the final size and then closes the file. A writer that is
 * reopened, abandoned or destroyed before Finish closes and deletes its partial file.
 */
#include "qvr/audio/decoder/wave_writer.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "qvr/platform/own_files.h"

namespace qvr::audio::decoder {

namespace {

// The RIFF size field is 32 bits wide.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// The value is written little-endian, with the lowest byte first.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

void FillWaveHeader(std::uint8_t (&h)[kWaveHeaderBytes], std::uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The 36 covers the bytes after this field other than the data: "WAVE", the 8 + 16 bytes of the
  // fmt chunk and the 8-byte data chunk header.
  Put32(h + 4, data_bytes + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  // Format 1 is PCM, with 2 channels.
  Put16(h + 20, 1);
  Put16(h + 22, 2);
  Put32(h + 24, kCdRate);
  // Byte rate is the rate times the frame bytes, followed by the block alignment and 16 bits per
  // sample.
  Put32(h + 28, kCdRate * kCdFrameBytes);
  Put16(h + 32, kCdFrameBytes);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

WaveWriter::~WaveWriter() { Abandon(); }

bool WaveWriter::Open(const std::string& path, std::string& error) {
  // Any file still open from an earlier Open is closed and deleted first.
  Abandon();
  file_ = platform::OpenOwnStream(path, "wb");
  if (!file_) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  data_bytes_ = 0;
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  std::uint8_t header[kWaveHeaderBytes];
  FillWaveHeader(header, 0);
  // This overwrites the 36 that FillWaveHeader put in the RIFF size, so an unfinished file claims
  // size 0.
  Put32(header + 4, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    Abandon();
    return false;
  }
  return true;
}

bool WaveWriter::Append(const void* data, std::size_t bytes, std::string& error) {
  if (!file_) return error = "no open WAVE file", false;
  // The limit is checked before writing, so a refused chunk leaves both the file and the count
  // unchanged.
  if (data_bytes_ + bytes > kMaxDataBytes) {
    error = path_ + ": the audio is too long for a WAVE file";
    return false;
  }
  if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  data_bytes_ += bytes;
  return true;
}

bool WaveWriter::Shrink(std::uint64_t data_bytes, std::string& error) {
  if (!file_ || data_bytes > data_bytes_) return error = "cannot shrink " + path_, false;
  // The stream is flushed first so buffered bytes past the cut are not written after truncation,
  // and the seek to the end makes later Appends continue at the new end.
  if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), static_cast<off_t>(kWaveHeaderBytes + data_bytes)) != 0 ||
      std::fseek(file_, 0, SEEK_END) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  data_bytes_ = data_bytes;
  return true;
}

bool WaveWriter::Finish(std::string& error) {
  if (!file_) return error = "no open WAVE file", false;
  std::uint8_t header[kWaveHeaderBytes];
  FillWaveHeader(header, static_cast<std::uint32_t>(data_bytes_));
  bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
  // The flush is tried even when the header write failed, and both results are kept in ok.
  ok = std::fflush(file_) == 0 && ok;
  // errno is saved because fclose may overwrite it.
  const int saved = errno;
  ok = std::fclose(file_) == 0 && ok;
  // file_ is cleared whether or not fclose succeeded, so Abandon and the destructor will not close
  // the file again.
  file_ = nullptr;
  if (!ok) {
    error = "cannot write " + path_ + ": " + std::strerror(saved);
    ::unlink(path_.c_str());
    path_.clear();
    return false;
  }
  path_.clear();
  return true;
}

void WaveWriter::Abandon() {
  // When nothing is open, for example after Finish, this does nothing, so a completed file
  // survives the destructor.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace qvr::audio::decoder
