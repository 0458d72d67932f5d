#pragma once
// UTF-8 <-> ISO 8859-1, for CD-TEXT (which holds Latin-1) and for playlists
// written in a Western code page.

#include <string>

namespace qvr::audio {

// Characters Latin-1 lacks become "?".
std::string ToLatin1(const std::string& utf8);
std::string FromLatin1(const std::string& latin1);

}  // namespace qvr::audio
