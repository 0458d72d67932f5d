/*
 * Builds help addresses from error codes and turns the targets of log links into plain addresses.
 */
#include "log_text.h"

#include <QRegularExpression>

namespace qvr::app {

namespace {
constexpr const char* kHelpBase = "https://help.quorvella.org/dynamic/common/cgi-bin/d.exe";
}

// Works byte by byte on the UTF-8 form. A space, '*', '#', '%', '<', '>' and every byte of 128 or
// more become "%" and two uppercase hex digits, so a space gives "%20" and "é" gives "%C3%A9". All
// other bytes are kept as they are.
QString EncodeUrlText(const QString& text) {
  QString encoded;
  for (const char byte : text.toUtf8()) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == ' ' || code == '*' || code == '#' || code == '%' || code == '<' || code == '>' || code >= 128) {
      encoded += QStringLiteral("%%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    } else {
      encoded += QLatin1Char(byte);
    }
  }
  return encoded;
}

QString HelpAddress(const QString& code, int kind) {
  static const char* const kTails[] = {
      "&s_fo=1&s_newsf=38&s_objt=1&htm=errors\\general\\found.htm&nrhtm=errors\\general\\notfound.htm",
      "&s_fo=1&s_newsf=36&s_objt=1&htm=errors\\data\\found.htm&nrhtm=errors\\data\\notfound.htm",
      "&s_fo=1&s_newsf=37&s_objt=1&htm=errors\\audio\\found.htm&nrhtm=errors\\audio\\notfound.htm",
      "&s_fo=1&s_newsf=50&s_objt=1&htm=errors\\erase\\found.htm&nrhtm=errors\\erase\\notfound.htm",
  };
  // Kinds 1 to 3 pick their own tail. Any other kind, including 0 and negatives, gets the first
  // tail, so the index always stays inside the table.
  const char* tail = kind >= 1 && kind <= 3 ? kTails[kind] : kTails[0];
  return QLatin1String(kHelpBase) + QStringLiteral("?cmd=so&session=4&s_yesno_any_and_1001100010=") +
         EncodeUrlText(code.trimmed()) + QLatin1String(tail);
}

QString LogLinkTarget(const QString& link) {
  // A blank page gives an empty target, whatever its letter case.
  if (link.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0) return {};
  if (!link.startsWith(QStringLiteral("qvrlink://"), Qt::CaseInsensitive)) return link;
  QString target = link.mid(10);
  // A URL read back from a link loses the colon of an address carried in its
  // host part ("https//help..."); the address is made whole again.
  static const QRegularExpression kBareScheme(QStringLiteral("^(https?|ftp|file)//"), QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch m = kBareScheme.match(target); m.hasMatch())
    target.insert(m.capturedLength(1), QLatin1Char(':'));
  return target;
}

QString WebAddressOf(const QString& address) {
  return address.contains(QStringLiteral("://")) ? address : QStringLiteral("http://") + address;
}

}  // namespace qvr::app
