/*
 * Writes the input as a WAVE file and traps when the audio region reported by InspectWave reaches
 * past the file's end. It then adds the file to a compilation with one audio track and an index at
 * zero.
 */
#include "../fuzz_targets.h"
#include "../input_files.h"
#include "qvr/audio/compilation.h"

namespace qvr::fuzz {

int WaveChunks(const std::uint8_t* data, std::size_t size) {
  if (size > (4u << 20)) return 0;
  const std::string path = WriteInput("input.wav", data, size);
  const audio::WaveData wave = audio::InspectWave(path);
  // The audio found must lie inside the file.
  if (wave.ok && (wave.offset > size || wave.bytes > size - wave.offset)) __builtin_trap();
  audio::AudioCompilation c;
  if (c.AddFile(path, audio::kFileWave)) {
    c.AddTrack(audio::TTrackType::ttAudio);
    (void)c.AddIndex(0, 0, 0);
  }
  return 0;
}

}  // namespace qvr::fuzz
