/*
 * Parses a language file's text into sections kept in file order, plus a hash from each
 * case-folded section name to its index in sections_. LoadLines fills both containers, Find and
 * Value read through the hash, and Normalised writes the sections back out with CR LF line ends.
 * DecodeLanguageBytes picks UTF-8 or Latin-1 for raw bytes, and DecodeEscapes expands the three
 * percent escapes in a string.
 */
#include "language/text_table.h"

#include <QStringDecoder>

namespace qvr::lang {

namespace {

// A header needs only its two brackets, so "[]" also counts as one and gives a section with an
// empty name.
bool IsSectionLine(const QString& line) {
  return line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

}  // namespace

const TTextSection* TTextTable::Find(const QString& name) const {
  const auto it = byName_.constFind(name.toCaseFolded());
  // byName_ stores indices rather than pointers, so entries stay valid when a later push_back
  // grows sections_.
  return it == byName_.cend() ? nullptr : &sections_[*it];
}

void TTextTable::LoadLines(const QString& text) {
  Clear();
  TTextSection* current = nullptr;
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (const QString& raw : lines) {
    QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (IsSectionLine(line)) {
      const QString name = line.mid(1, line.size() - 2).trimmed();
      const QString folded = name.toCaseFolded();
      auto it = byName_.constFind(folded);
      if (it == byName_.cend()) {
        // A repeated header reuses the earlier section, so its lines are appended there, and the
        // name keeps the case of its first appearance.
        it = byName_.insert(folded, sections_.size());
        sections_.push_back(TTextSection{name, {}});
      }
      // No push_back happens between two headers, so this pointer into sections_ stays valid for
      // every line that follows it.
      current = &sections_[*it];
      continue;
    }
    if (!current) continue;  // lines before the first section belong to none
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Only the first '=' is tidied: "a = b = c" becomes "a=b = c".
    if (equals >= 0) line = line.left(equals).trimmed() + QLatin1Char('=') + line.mid(equals + 1).trimmed();
    current->Lines.append(line);
  }
}

QString TTextTable::Value(const QString& section, const QString& key) const {
  const TTextSection* s = Find(section);
  if (!s) return {};
  for (const QString& line : s->Lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A line without '=' never matches, and the stored key text is compared with `key` ignoring
    // case.
    if (equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0) {
      return line.mid(equals + 1);
    }
  }
  return {};
}

QString TTextTable::Normalised() const {
  const QLatin1String crlf("\r\n");
  QString out;
  for (const TTextSection& s : sections_) {
    out += QLatin1Char('[') + s.Name + QLatin1Char(']') + crlf;
    for (const QString& line : s.Lines) out += line + crlf;
    out += crlf;
  }
  return out;
}

QString DecodeEscapes(QString text) {
  // Text without any '%' is returned at once, which skips all three replace passes.
  if (!text.contains(QLatin1Char('%'))) return text;
  text.replace(QLatin1String("%0D"), QStringLiteral("\r"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%0A"), QStringLiteral("\n"), Qt::CaseInsensitive);
  text.replace(QLatin1String("%25"), QStringLiteral("%"), Qt::CaseInsensitive);
  return text;
}

QString DecodeLanguageBytes(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // On invalid UTF-8 the whole buffer is read again as Latin-1, where each byte becomes one
  // character.
  if (utf8.hasError()) return QString::fromLatin1(bytes);
  // The byte-order mark decodes to U+FEFF, so it is removed from the text after decoding.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace qvr::lang
