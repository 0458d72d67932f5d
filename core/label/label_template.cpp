/*
 * Expands a volume label template by replacing each tag with a value from the caller's counter,
 * file and folder counts, locale, and one date-time captured before the call, so every tag sees
 * the same moment.
 */
#include "label/label_template.h"

namespace qvr::label {

QString ExpandLabelTemplate(const QString& label_template, const TLabelValues& v) {
  const QDate date = v.Now.date();
  const QTime time = v.Now.time();
  // Pads to two digits, so 5 becomes "05"; <#yy> uses the year modulo 100 and so also gets two
  // digits.
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  const std::pair<const char*, QString> tags[] = {
      {"<#increment>", QString::number(v.Counter)},
      {"<#files>", QString::number(v.Files)},
      {"<#directories>", QString::number(v.Directories)},
      {"<#d>", QString::number(date.day())},
      {"<#dd>", two(date.day())},
      {"<#ddd>", v.Locale.dayName(date.dayOfWeek(), QLocale::ShortFormat)},
      {"<#dddd>", v.Locale.dayName(date.dayOfWeek(), QLocale::LongFormat)},
      {"<#m>", QString::number(date.month())},
      {"<#mm>", two(date.month())},
      {"<#mmm>", v.Locale.monthName(date.month(), QLocale::ShortFormat)},
      {"<#mmmm>", v.Locale.monthName(date.month(), QLocale::LongFormat)},
      {"<#yy>", two(date.year() % 100)},
      {"<#yyyy>", QString::number(date.year())},
      {"<#h>", QString::number(time.hour())},
      {"<#hh>", two(time.hour())},
      {"<#n>", QString::number(time.minute())},
      {"<#nn>", two(time.minute())},
      {"<#s>", QString::number(time.second())},
      {"<#ss>", two(time.second())},
  };
  QString text = label_template;
  // Tags are replaced one after another in table order, ignoring case. The closing '>' keeps a
  // short tag such as <#d> from matching inside <#dd>.
  for (const auto& [tag, value] : tags) text.replace(QLatin1String(tag), value, Qt::CaseInsensitive);
  return text;
}

}  // namespace qvr::label
