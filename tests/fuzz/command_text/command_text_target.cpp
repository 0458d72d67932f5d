#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "../fuzz_targets.h"
#include "command_line/command_text.h"

namespace qvr::fuzz {

// The same bytes as a list file and as a hand-over payload from a later start.
int CommandText(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  if (app::CanBeListFile(bytes)) {
    for (const QString& line : app::ListFileLines(bytes))
      if (line.trimmed().isEmpty() || line.contains(QLatin1Char('\n'))) std::abort();
  }

  const QStringList parameters = app::DecodeHandOver(bytes);
  for (const QString& parameter : parameters)
    if (parameter.isEmpty() || parameter.contains(QChar(u'\0'))) std::abort();
  // What a later start sends arrives as it was: each parameter whole.
  if (app::DecodeHandOver(app::EncodeHandOver(parameters)) != parameters) std::abort();

  const app::TCommandWord command = app::SplitCommandWord(parameters);
  if (command.Argument != command.Argument.trimmed() || command.Word.contains(QLatin1Char(' '))) std::abort();
  (void)app::IsCommandWord(command.Word);
  return 0;
}

}  // namespace qvr::fuzz
