#include "command_line/command_text.h"

#include <QStringDecoder>

namespace qvr::app {

bool IsCommandWord(const QString& word) {
  static const QStringList kWords{QStringLiteral("R"), QStringLiteral("RB"), QStringLiteral("BISO"),
                                  QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("B"),
                                  QStringLiteral("E"), QStringLiteral("I"),  QStringLiteral("C"),
                                  QStringLiteral("FLY"), QStringLiteral("COPY")};
  return kWords.contains(word.toUpper());
}

TCommandWord SplitCommandWord(const QStringList& parameters) {
  TCommandWord command;
  if (parameters.isEmpty()) return command;
  const QString first = parameters.first().trimmed();
  QStringList rest = parameters.mid(1);
  const qsizetype blank = first.indexOf(QLatin1Char(' '));
  if (blank >= 1) {
    command.Word = first.left(blank).trimmed();
    rest.prepend(first.mid(blank + 1));
  } else {
    command.Word = first;
  }
  command.Word = command.Word.toUpper();
  command.HasArgument = !rest.isEmpty();
  command.Argument = rest.join(QLatin1Char(' ')).trimmed();
  return command;
}

QStringList ListFileLines(QByteArray bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);

  QStringList lines;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!line.trimmed().isEmpty()) lines.append(line);
  }
  return lines;
}

QByteArray EncodeHandOver(const QStringList& parameters) {
  QByteArray payload;
  for (const QString& parameter : parameters) {
    // A NUL cannot be part of a path or a process parameter; dropping it keeps
    // the frame's separators unambiguous.
    QByteArray bytes = parameter.toUtf8();
    bytes.replace('\0', QByteArray());
    if (bytes.isEmpty()) continue;
    payload += bytes;
    payload += '\0';
  }
  return payload;
}

QStringList DecodeHandOver(const QByteArray& payload, bool* is_text) {
  const bool text = !payload.contains('\0');
  if (is_text) *is_text = text;
  if (text) {
    const QString whole = QString::fromUtf8(payload).trimmed();
    return whole.isEmpty() ? QStringList() : QStringList{whole};
  }
  QStringList parameters;
  for (const QByteArray& part : payload.split('\0')) {
    if (part.isEmpty()) continue;
    // Each parameter exactly as sent: a leading U+FEFF is a character of it,
    // not a byte order mark to drop (which could leave nothing).
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    parameters.append(utf8.decode(part));
  }
  return parameters;
}

QString NotAPathNorWordText(const QString& parameter) {
  return QStringLiteral("\"%1\" is neither a file or folder nor a command word").arg(parameter);
}

QString NotAPathText(const QString& parameter) {
  return QStringLiteral("\"%1\" is not a file or folder").arg(parameter);
}

QString NotAListFileText(const QString& path) {
  return QStringLiteral("\"%1\" is not a list file (a text file with one path per line); it was left as it is")
      .arg(path);
}

bool CanBeListFile(const QByteArray& bytes) { return bytes.size() <= kMaxListFileBytes && !bytes.contains('\0'); }

}  // namespace qvr::app
