#pragma once
// Interprets the program's command texts: the start-up parameters and every
// text a later start hands over.
//
//   PATH...              add files and folders (one ".qvr" file opens as a project)
//   WORD [LIST-FILE]     a command word, optionally with a list file of paths,
//                        one per line; the list file is deleted once handled
#include <QString>
#include <QStringList>

#include "command_line/command_operations.h"

namespace qvr::app {

class TCommandLineProcessor {
 public:
  explicit TCommandLineProcessor(TCommandOperations& operations) : ops_(operations) {}

  // The start-up command text (parameters joined by blanks, trimmed) with the
  // parameters themselves. Only the first non-empty start-up text may add the
  // parameters as paths or open a project. False when a burn was started.
  bool ProcessStartup(const QString& text, const QStringList& parameters);
  // A text handed over by a later start: the command-word form, or a single
  // existing path, which is added (or opened as a project).
  bool ProcessForwarded(const QString& text);

  bool StartupCommandDone() const { return startup_done_; }

 private:
  bool ProcessCommandWord(const QString& text);
  bool AddOrOpen(const QStringList& paths);
  // Reads, handles and deletes the list file. True when the word's work is
  // complete (an image burn was started) and nothing else may happen.
  bool HandleListFile(const QString& word, const QString& list_path);
  bool RunAfterwards(const QString& word);

  TCommandOperations& ops_;
  bool startup_done_ = false;
};

// The lines of a list file: UTF-8, or Latin-1 when the bytes are not valid
// UTF-8; line ends LF or CR LF; empty lines dropped. False when unreadable.
bool ReadListFile(const QString& path, QStringList& lines);

// Paths of a list in the order they are added: line 2 to the last, then line 1.
QStringList ListAddOrder(const QStringList& lines);

// "quorvella --help": the forms and the command words.
QString CommandLineHelpText();

}  // namespace qvr::app
