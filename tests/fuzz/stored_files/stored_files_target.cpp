/*
 * Feeds the same input to the stored-file container, the stored-data decoder and the chunk
 * decoder. When the container loads, its saved bytes must load again with as many files, and each
 * file it holds is read by name.
 */
#include <string_view>

#include "../fuzz_targets.h"
#include "storage/chunk_codec.h"
#include "storage/file_storage.h"

namespace qvr::fuzz {

int StoredFiles(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  storage::TFileStorage storage;
  if (storage.LoadFromBytes(bytes)) {
    // What loads must save and load again to the same entries.
    storage::TFileStorage again;
    if (!again.LoadFromBytes(storage.SaveToBytes()) || again.Files().size() != storage.Files().size())
      __builtin_trap();
    for (const storage::TStoredFile& f : storage.Files()) (void)storage.ReadStoredFile(f.Name);
  }
  (void)storage::DecodeStoredData(bytes);
  std::string out;
  (void)storage::DecodeChunk(bytes, out);
  return 0;
}

}  // namespace qvr::fuzz
