#pragma once
// The pure side of command texts: which words are commands, how a list of
// parameters splits into word and argument, how list files decode, and how a
// later start packs its parameters for the running instance. Nothing here
// touches files, so the fuzz target and the tests feed it bytes directly.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvr::app {

// The command words: R RB BISO A AB B E I C FLY COPY, compared in upper case.
bool IsCommandWord(const QString& word);

// A command: its word in upper case and the argument (the list file's path).
struct TCommandWord {
  QString Word;
  QString Argument;
  bool HasArgument = false;
};

// Splits parameters into word and argument: the first parameter up to its
// first blank is the word; the rest of it and the later parameters, joined by
// blanks and trimmed, are the argument. A quoted path with blanks thus stays
// whole, and an unquoted one is joined back as the user typed it.
TCommandWord SplitCommandWord(const QStringList& parameters);

// The lines of a list file: UTF-8 (a byte order mark is skipped), or Latin-1
// when the bytes are not valid UTF-8; line ends LF or CR LF; blank lines dropped.
QStringList ListFileLines(QByteArray bytes);

// A later start's parameters as they travel to the running instance: each one
// in UTF-8 followed by a NUL byte, so blanks inside a parameter stay in it.
QByteArray EncodeHandOver(const QStringList& parameters);
// The parameters of a hand-over. A payload without any NUL byte is a single
// command text of the older form (parameters joined by blanks); `is_text`
// tells the caller so. Parameters are never empty strings.
QStringList DecodeHandOver(const QByteArray& payload, bool* is_text = nullptr);

// Texts shown to the user: a first parameter that is neither a path nor a
// word, a later parameter that names nothing, a file that is no list.
QString NotAPathNorWordText(const QString& parameter);
QString NotAPathText(const QString& parameter);
QString NotAListFileText(const QString& path);

// List files larger than this are refused: a list of paths is far smaller,
// and an image or archive named by mistake must be neither read nor deleted.
inline constexpr qint64 kMaxListFileBytes = 16 * 1024 * 1024;
// True when the bytes can be a list of paths (no NUL byte, within the size).
bool CanBeListFile(const QByteArray& bytes);

}  // namespace qvr::app
