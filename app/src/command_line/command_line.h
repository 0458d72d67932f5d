#pragma once
// Interprets the program's command texts: the start-up parameters and the
// parameters every later start hands over.
//
//   PATH...              add files and folders (one ".qvr" file opens as a project)
//   WORD [LIST-FILE]     a command word, optionally with a list file of paths,
//                        one per line; the list file is deleted once handled
//
// A first parameter that is neither an existing path nor a command word is
// refused: the user is told, and nothing is read, added or deleted.
#include <QString>
#include <QStringList>

#include "command_line/command_operations.h"

namespace qvr::app {

class TCommandLineProcessor {
 public:
  explicit TCommandLineProcessor(TCommandOperations& operations) : ops_(operations) {}

  // The start-up parameters; only the first non-empty call is interpreted.
  // False when a burn was started.
  bool ProcessStartup(const QStringList& parameters);
  // The parameters of a later start, each whole, in their order.
  bool ProcessForwarded(const QStringList& parameters);
  // A single command text of the older hand-over form: one existing path is
  // added (or opened); anything else is split into word and list file.
  bool ProcessForwardedText(const QString& text);

  bool StartupCommandDone() const { return startup_done_; }

 private:
  bool Process(const QStringList& parameters);
  bool AddOrOpen(const QStringList& paths);
  bool ProcessCommandWord(const QStringList& parameters);
  // Handles the list file's lines, then deletes it. True when the word's work is
  // complete (an image burn was started) and nothing else may happen.
  bool HandleListFile(const QString& word, const QString& list_path, const QStringList& lines);
  bool RunAfterwards(const QString& word);

  TCommandOperations& ops_;
  bool startup_done_ = false;
};

// The lines of a list file (see ListFileLines). False when unreadable.
bool ReadListFile(const QString& path, QStringList& lines);

// The refusal of a first parameter that is neither an existing path nor a
// command word; empty when the parameters may be interpreted. A later start
// checks its parameters with it before handing them over.
QString RefusedParametersText(const QStringList& parameters);

// "quorvella --help": the forms and the command words.
QString CommandLineHelpText();

}  // namespace qvr::app
