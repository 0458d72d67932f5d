#include "command_line/command_line.h"

#include "app_log.h"
#include "command_line/command_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvr::app {

namespace {

bool HasExtension(const QString& path, QLatin1StringView extension) {
  return path.toUpper().endsWith(extension);
}

bool IsPlaylist(const QString& path) {
  return HasExtension(path, QLatin1StringView(".ASX")) || HasExtension(path, QLatin1StringView(".M3U"));
}

bool AllPlaylists(const QStringList& paths) {
  for (const QString& path : paths)
    if (!IsPlaylist(path)) return false;
  return !paths.isEmpty();
}

// Paths reach the processor absolute (a start makes its relative ones so); a
// bare word such as "E" is a command even when the working folder holds a
// file of that name.
bool IsExistingAbsolutePath(const QString& text) {
  return !text.isEmpty() && QDir::isAbsolutePath(text) && QFileInfo::exists(text);
}

// Blank parameters carry nothing; the rest keep their blanks.
QStringList WithoutBlankParameters(const QStringList& parameters) {
  QStringList kept;
  for (const QString& parameter : parameters)
    if (!parameter.trimmed().isEmpty()) kept.append(parameter);
  return kept;
}

// Made once a list file was read: restores the cursor however handling ends
// and then deletes the list file (one that could not be read stays).
class TListFileScope {
 public:
  TListFileScope(TCommandOperations& ops, QString path) : ops_(ops), path_(std::move(path)) { ops_.SetBusyCursor(true); }
  ~TListFileScope() {
    ops_.SetBusyCursor(false);
    QFile::remove(path_);
  }
  TListFileScope(const TListFileScope&) = delete;
  TListFileScope& operator=(const TListFileScope&) = delete;

 private:
  TCommandOperations& ops_;
  QString path_;
};

// Every command reaches the log as it came, for reports of odd starts.
void LogParameters(const QStringList& parameters) {
  if (parameters.isEmpty()) return;
  const QString text = parameters.join(QLatin1Char(' '));
  qCInfo(lcApp).noquote() << "command text" << text.size() << "characters:" << text;
}

}  // namespace

bool ReadListFile(const QString& path, QStringList& lines) {
  lines.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > kMaxListFileBytes) return false;
  const QByteArray bytes = file.read(kMaxListFileBytes + 1);
  if (file.error() != QFileDevice::NoError || !CanBeListFile(bytes)) return false;
  lines = ListFileLines(bytes);
  return true;
}

QString RefusedParametersText(const QStringList& parameters) {
  const QStringList kept = WithoutBlankParameters(parameters);
  if (kept.isEmpty() || IsExistingAbsolutePath(kept.first())) return {};
  if (IsExistingAbsolutePath(kept.join(QLatin1Char(' ')).trimmed())) return {};
  if (IsCommandWord(SplitCommandWord(kept).Word)) return {};
  return NotAPathNorWordText(kept.first());
}

bool TCommandLineProcessor::ProcessStartup(const QStringList& parameters) {
  if (startup_done_ || WithoutBlankParameters(parameters).isEmpty()) return true;
  if (ops_.OperationRunning()) return true;
  startup_done_ = true;
  return Process(parameters);
}

bool TCommandLineProcessor::ProcessForwarded(const QStringList& parameters) { return Process(parameters); }

bool TCommandLineProcessor::ProcessForwardedText(const QString& text) {
  const QString trimmed = text.trimmed();
  // A path with blanks is one parameter; anything else is a word and its list file.
  if (IsExistingAbsolutePath(trimmed)) return Process({trimmed});
  const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
  if (blank >= 1) return Process({trimmed.left(blank), trimmed.mid(blank + 1)});
  return Process({trimmed});
}

bool TCommandLineProcessor::Process(const QStringList& given) {
  LogParameters(given);
  if (ops_.OperationRunning()) return true;
  const QStringList parameters = WithoutBlankParameters(given);
  if (parameters.isEmpty()) return true;

  // Files and folders, as a file manager's "Open with" hands them over.
  const QString joined = parameters.join(QLatin1Char(' ')).trimmed();
  if (!IsExistingAbsolutePath(parameters.first()) && IsExistingAbsolutePath(joined)) return AddOrOpen({joined});
  if (IsExistingAbsolutePath(parameters.first())) {
    QStringList paths;
    for (const QString& parameter : parameters) {
      if (IsExistingAbsolutePath(parameter))
        paths.append(parameter);
      else
        ops_.ShowCommandError(NotAPathText(parameter));
    }
    return AddOrOpen(paths);
  }
  return ProcessCommandWord(parameters);
}

bool TCommandLineProcessor::AddOrOpen(const QStringList& paths) {
  if (paths.size() == 1 && HasExtension(paths.first(), QLatin1StringView(".QVR")))
    ops_.OpenProject(paths.first());
  else
    ops_.AddPaths(paths);
  return true;
}

bool TCommandLineProcessor::ProcessCommandWord(const QStringList& parameters) {
  const TCommandWord command = SplitCommandWord(parameters);
  // A typo in a path must not turn the next path into a list file that is
  // read and deleted: only the table's words are commands.
  if (!IsCommandWord(command.Word)) {
    ops_.ShowCommandError(NotAPathNorWordText(parameters.first()));
    return true;
  }
  if (command.HasArgument && !command.Argument.isEmpty() && QFileInfo(command.Argument).isFile()) {
    QStringList lines;
    if (!ReadListFile(command.Argument, lines)) {
      ops_.ShowCommandError(NotAListFileText(command.Argument));
      return true;
    }
    if (HandleListFile(command.Word, command.Argument, lines)) return true;
  }
  if (command.HasArgument) ops_.RefreshActions(false);
  return RunAfterwards(command.Word);
}

bool TCommandLineProcessor::HandleListFile(const QString& word, const QString& list_path, const QStringList& lines) {
  TListFileScope scope(ops_, list_path);
  if (lines.isEmpty()) return false;

  if (word == QLatin1String("R") || word == QLatin1String("RB")) {
    for (const QString& line : lines) ops_.RemoveTopLevelItem(line);
    return false;
  }
  if (word == QLatin1String("BISO")) {
    const QString& image = lines.first();
    if (lines.size() == 1 && QFileInfo(image).isFile() && HasExtension(image, QLatin1StringView(".ISO"))) {
      ops_.StartImageBurn(image);
      return true;
    }
    return false;
  }
  // The lines keep their order: an audio CD's tracks follow the list.
  if (AllPlaylists(lines))
    ops_.LoadPlaylists(lines);
  else
    ops_.AddPaths(lines);
  return false;
}

bool TCommandLineProcessor::RunAfterwards(const QString& word) {
  if (word == QLatin1String("B") || word == QLatin1String("AB") || word == QLatin1String("RB")) {
    ops_.StartBurn();
    return false;
  }
  if (word == QLatin1String("R")) {
    ops_.RestoreAndRaise();
  } else if (word == QLatin1String("E")) {
    ops_.RestoreAndRaise();
    ops_.EraseDisc();
  } else if (word == QLatin1String("I")) {
    ops_.RestoreAndRaise();
    ops_.ShowDiscInfo();
  } else if (word == QLatin1String("C")) {
    ops_.RestoreAndRaise();
    ops_.DeleteAll();
  } else if (word == QLatin1String("FLY")) {
    ops_.ShowDropWindow();
  }
  return true;
}

QString CommandLineHelpText() {
  return QStringLiteral(
      "Usage: quorvella [PATH...]\n"
      "       quorvella WORD [LIST-FILE]\n"
      "       quorvella --help\n"
      "\n"
      "Starts the disc burner, or hands the parameters to the one already running\n"
      "and ends as soon as it has taken them.\n"
      "\n"
      "PATH...    add the files and folders to the compilation, in the order given;\n"
      "           a single .qvr file is opened as a project instead\n"
      "WORD       a command word (case does not matter), optionally followed by a\n"
      "           list file: a text file with one path per line (UTF-8). The list\n"
      "           file is read, handled and then deleted.\n"
      "\n"
      "Command words:\n"
      "  R      remove the listed top-level items, then show the window\n"
      "  RB     remove the listed top-level items, then start a burn\n"
      "  BISO   burn the ISO image named by the only line of the list\n"
      "  A      add the listed paths\n"
      "  AB, B  add the listed paths, then start a burn\n"
      "  E      add the listed paths, show the window, then erase the disc\n"
      "  I      add the listed paths, show the window, then show disc information\n"
      "  C      add the listed paths, show the window, then clear the compilation\n"
      "  FLY    add the listed paths, then show the fly window\n"
      "  COPY   add the listed paths\n"
      "\n"
      "Listed paths are added in the order of the list's lines.\n"
      "A list made only of .m3u and .asx playlists is loaded for an audio CD.\n"
      "A first parameter that is neither an existing file or folder nor a command\n"
      "word is refused; nothing is added, read or deleted.\n"
      "Commands that arrive while a burn or erase runs are ignored.\n");
}

}  // namespace qvr::app
