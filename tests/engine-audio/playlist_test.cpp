// Playlists dropped on an audio compilation: each kind's entries as full paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvr/audio/playlist.h"

using qvr::audio::IsPlaylist;
using qvr::audio::ReadPlaylist;
namespace fs = std::filesystem;

namespace {

TEST(Playlist, ReadsEveryKindIntoFullPaths) {
  const fs::path dir = fs::temp_directory_path() / ("qvr-playlist-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // Comments, #EXTINF, blank lines and CRLF are skipped; the last line needs no line break.
      {"mix.m3u", "#EXTM3U\r\n#EXTINF:123,Artist - Title\r\nsub/one.mp3\r\n\r\n  /music/two.flac  \r\nthree.ogg",
       {d + "/sub/one.mp3", "/music/two.flac", d + "/three.ogg"}},
      {"utf8.m3u8", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:5,Caf\xC3\xA9\nCaf\xC3\xA9.flac\n", {d + "/Caf\xC3\xA9.flac"}},
      // An old M3U in a Western code page: the byte 0xE9 is "é".
      {"latin.m3u", "Caf\xE9.mp3\n", {d + "/Caf\xC3\xA9.mp3"}},
      {"url.m3u", "file:///music/My%20Song.mp3\n", {"/music/My Song.mp3"}},
      {"single.m3u", "x\n", {}},
      {"list.asx",
       "<asx version=\"3.0\">\n<entry><ref href=\"a &amp; b.wma\"/></entry>\n"
       "<Entry><REF href='../up.mp3'/></Entry>\n<entry><ref href=\"/abs/&lt;odd&gt;.wav\" /></entry>\n"
       "<entry><ref href=unquoted.mp3/></entry>\n</asx>",
       {d + "/a & b.wma", d + "/../up.mp3", "/abs/<odd>.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = d + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    EXPECT_TRUE(IsPlaylist(path));
    const auto list = ReadPlaylist(path);
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.entries, c.entries);
  }
  const auto missing = ReadPlaylist(d + "/absent.m3u");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("absent.m3u"), std::string::npos);
  EXPECT_NE(missing.error.find("No such file"), std::string::npos);
  EXPECT_FALSE(IsPlaylist(d + "/song.mp3"));
  EXPECT_TRUE(IsPlaylist("/x/LIST.M3U"));
  fs::remove_all(dir);
}

// A name cut at a NUL byte opens another file than the one it shows
// ("/etc/passwd%00.wav" passes as a WAVE file and opens /etc/passwd).
TEST(Playlist, EntriesDecodingToANulOrToNothingAreLeftOutWithTheirLine) {
  const fs::path dir = fs::temp_directory_path() / ("qvr-playlist-nul-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  const struct {
    const char* name;
    std::string text;
    const char* refusedLine;  // "name line N"
  } cases[] = {
      {"url.m3u", "file:///etc/passwd%00.wav\nkept.wav\n", "url.m3u line 1"},
      {"empty.m3u8", "#EXTM3U\nfile://\nkept.wav\n", "empty.m3u8 line 2"},
      {"raw.m3u", std::string("kept.wav\nsecret\0.wav\n", 21), "raw.m3u line 2"},
      {"list.asx", "<asx>\n<entry><ref href=\"file:///etc/passwd%00.wav\"/></entry>\n<ref href=\"kept.wav\"/>\n",
       "list.asx line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = d + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    const auto list = ReadPlaylist(path);
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_EQ(list.entries, std::vector<std::string>{d + "/kept.wav"});
    ASSERT_EQ(list.refused.size(), 1u);
    EXPECT_NE(list.refused[0].find(d + "/" + c.refusedLine + ":"), std::string::npos) << list.refused[0];
  }
  fs::remove_all(dir);
}

}  // namespace
