#include "command_line/command_line.h"

#include "app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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

bool AllExist(const QStringList& paths) {
  for (const QString& path : paths)
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
  return !paths.isEmpty();
}

// Paths handed over are absolute (the later start makes them so); a bare word
// such as "E" is a command even when the working folder holds a file of that name.
bool IsExistingAbsolutePath(const QString& text) { return QDir::isAbsolutePath(text) && QFileInfo::exists(text); }

// Restores the cursor and deletes the list file however handling ends.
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

// Every command text reaches the log as it came, for reports of odd starts.
void LogCommandText(const QString& text) {
  if (!text.isEmpty()) qCInfo(lcApp).noquote() << "command text" << text.size() << "characters:" << text;
}

}  // namespace

bool ReadListFile(const QString& path, QStringList& lines) {
  lines.clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);

  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.trimmed().isEmpty()) lines.append(line);
  }
  return true;
}

QStringList ListAddOrder(const QStringList& lines) {
  if (lines.size() < 2) return lines;
  QStringList order = lines.mid(1);
  order.append(lines.first());
  return order;
}

bool TCommandLineProcessor::ProcessStartup(const QString& text, const QStringList& parameters) {
  LogCommandText(text);
  if (ops_.OperationRunning()) return true;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  if (!startup_done_) {
    startup_done_ = true;
    if (AllExist(parameters)) return AddOrOpen(parameters);
  }
  return ProcessCommandWord(trimmed);
}

bool TCommandLineProcessor::ProcessForwarded(const QString& text) {
  LogCommandText(text);
  if (ops_.OperationRunning()) return true;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  // A later start with one file or folder (a project opened from a file
  // manager, a file dropped on the launcher) hands over just that path; as a
  // command word it would do nothing.
  if (IsExistingAbsolutePath(trimmed)) return AddOrOpen({trimmed});
  return ProcessCommandWord(trimmed);
}

bool TCommandLineProcessor::AddOrOpen(const QStringList& paths) {
  if (paths.size() == 1 && HasExtension(paths.first(), QLatin1StringView(".QVR")))
    ops_.OpenProject(paths.first());
  else
    ops_.AddPaths(paths);
  return true;
}

bool TCommandLineProcessor::ProcessCommandWord(const QString& text) {
  QString word = text;
  QString argument;
  bool has_argument = false;
  if (const qsizetype blank = text.indexOf(QLatin1Char(' ')); blank >= 1) {
    word = text.left(blank).trimmed();
    argument = text.mid(blank + 1).trimmed();
    has_argument = true;
  }

  // A "word" that names an existing file or folder means the text is a list of
  // paths handed over by a later start, not a command: the second path is a
  // user's file, never a list to be consumed and deleted.
  const bool word_is_path = IsExistingAbsolutePath(word);
  const QFileInfo list(argument);
  if (has_argument && !word_is_path && !argument.isEmpty() && list.isFile()) {
    if (HandleListFile(word.toUpper(), argument)) return true;
  }
  if (has_argument) ops_.RefreshActions(false);
  return RunAfterwards(word.toUpper());
}

bool TCommandLineProcessor::HandleListFile(const QString& word, const QString& list_path) {
  TListFileScope scope(ops_, list_path);
  QStringList lines;
  if (!ReadListFile(list_path, lines) || lines.isEmpty()) return false;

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
  if (AllPlaylists(lines))
    ops_.LoadPlaylists(lines);
  else
    ops_.AddPaths(ListAddOrder(lines));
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
      "Starts the disc burner, or hands the command to the one already running.\n"
      "\n"
      "PATH...    add the files and folders to the compilation; a single .qvr file\n"
      "           is opened as a project instead\n"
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
      "  other  add the listed paths\n"
      "\n"
      "Listed paths are added from the second line to the last, then the first.\n"
      "A list made only of .m3u and .asx playlists is loaded for an audio CD.\n"
      "Commands that arrive while a burn or erase runs are ignored.\n");
}

}  // namespace qvr::app
