#pragma once
// The fuzz targets: each takes one input as libFuzzer hands it over and feeds
// it to a parser or an interpreter of the program. The same functions run
// under libFuzzer (scripts/fuzz.sh) and replay the stored inputs in the
// normal test run (replay_test.cpp), so every crash found stays a test.

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace qvr::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// A disc of 2048-byte sectors whose earlier session is imported.
int SessionImport(const std::uint8_t* data, std::size_t size);
// The stored-file container and its chunk coding.
int StoredFiles(const std::uint8_t* data, std::size_t size);
// A language file: decoding, sections, lookups, escapes.
int LanguageFile(const std::uint8_t* data, std::size_t size);
// A WAVE file walked chunk by chunk.
int WaveChunks(const std::uint8_t* data, std::size_t size);
// An audio compilation described by the input, planned as a cue sheet.
int CueSheet(const std::uint8_t* data, std::size_t size);
// A configuration file (an SQLite database) read into the table.
int ConfigFile(const std::uint8_t* data, std::size_t size);
// A project file (the database, or the tree stream stored inside it).
int ProjectFile(const std::uint8_t* data, std::size_t size);
// A series of SCSI commands run by the virtual recorder.
int VdriveCommands(const std::uint8_t* data, std::size_t size);
// A directory record's Rock Ridge entries and a session whose tree carries them.
int RockRidge(const std::uint8_t* data, std::size_t size);
// An M3U, M3U8 or ASX playlist.
int Playlists(const std::uint8_t* data, std::size_t size);
// CD-TEXT packs built from tags and read back; the input read as packs too.
int CdTextPacks(const std::uint8_t* data, std::size_t size);
// An e-mail built from fields of any bytes.
int MimeMessage(const std::uint8_t* data, std::size_t size);
// The report form's fields encoded into the body of its post.
int ReportForm(const std::uint8_t* data, std::size_t size);
// A list file, and a later start's parameters as the running program receives them.
int CommandText(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;  // the folder under tests/fuzz/ with corpus/ and crashes/
  Entry run;
};

// Test names and messages show the target's name.
inline void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

inline constexpr Target kTargets[] = {
    {"session_import", SessionImport}, {"stored_files", StoredFiles}, {"language_file", LanguageFile},
    {"wave_chunks", WaveChunks},       {"cue_sheet", CueSheet},       {"config_file", ConfigFile},
    {"vdrive_commands", VdriveCommands}, {"project_file", ProjectFile},   {"rock_ridge", RockRidge},
    {"playlists", Playlists},          {"cd_text", CdTextPacks},       {"mime_message", MimeMessage},
    {"report_form", ReportForm},
    {"command_text", CommandText},
};

}  // namespace qvr::fuzz
