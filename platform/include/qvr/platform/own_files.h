#pragma once
// Files and folders the program makes for itself (its program folder, the
// virtual recorder's discs, logs, WAVE files). Such a file is opened without
// following a symbolic link in its last step: where another user can write
// into the folder, a link planted there would otherwise make the program
// write into whatever file the link names, with the user's rights.

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace qvr::platform {

// ::open with O_NOFOLLOW and O_CLOEXEC added; -1 with errno (ELOOP for a link).
int OpenOwnFile(const std::string& path, int flags, mode_t mode = 0644);

// The same as a stdio stream; mode is "rb", "wb" or "ab" (the "b" optional).
FILE* OpenOwnStream(const std::string& path, const char* mode);

// Writes text as the whole file; false when it cannot be written whole.
bool WriteOwnFile(const std::string& path, const std::string& text);

// A folder only this user can use: made with mode 0700 when missing; an
// existing one must be a real folder (no link) of this user that no one else
// may write to. False otherwise.
bool MakePrivateFolder(const std::string& path);

// True when path is a folder of this user (not a link) that no one else may
// write to.
bool IsPrivateFolder(const std::string& path);

// A new private folder (mkdtemp) under $TMPDIR (when absolute) or /tmp, named
// prefix-XXXXXX; empty when none can be made.
std::string MakeTemporaryPrivateFolder(const std::string& prefix);

}  // namespace qvr::platform
