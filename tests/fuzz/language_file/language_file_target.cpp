/*
 * Decodes the input bytes to text and loads it as a language table. For each line that has a key
 * before its first '=', the key is looked up in its section and the value's escapes are decoded.
 * The table is then normalised.
 */
#include <QByteArray>
#include <QString>

#include "../fuzz_targets.h"
#include "language/text_table.h"

namespace qvr::fuzz {

int LanguageFile(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QString text =
      lang::DecodeLanguageBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  lang::TTextTable table;
  table.LoadLines(text);
  for (const lang::TTextSection& s : table.Sections()) {
    for (const QString& line : s.Lines) {
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      // A line that starts with '=' has an empty key, and the check equals > 0 skips it.
      if (equals > 0) (void)lang::DecodeEscapes(table.Value(s.Name, line.left(equals)));
    }
  }
  (void)table.Normalised();
  return 0;
}

}  // namespace qvr::fuzz
