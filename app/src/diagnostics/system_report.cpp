/*
 * Turns gathered facts into the report text and holds the parsers GatherSystemFacts relies on:
 * os-release lines, /proc/cpuinfo fields and the vendor-to-maker table. BuildSystemReport reads
 * one TSystemFacts and one TDriveFacts. DriveFactsOf fills the TDriveFacts from a burner, and its
 * Query stays bound to that burner.
 */
#include "diagnostics/system_report.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>
#include <sys/utsname.h>

#include "qvr/data/disc_burner.h"
#include "qvr/data/drive_model.h"

namespace qvr::app {

namespace {

QString ReadTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(1 << 20));
}

}  // namespace

QString BuildSystemReport(const TSystemFacts& s, const TDriveFacts& d) {
  QStringList lines;
  auto add = [&lines](const char* key, const QString& value) { lines << QLatin1String(key) + value; };
  add("QuorvellaVersion=", s.ProgramVersion);
  add("WindowsVersion=", s.OsName);
  add("NtProductType=", s.OsProductType);
  add("WindowsVersionString=", s.OsVersion);
  add("WindowsEditionString=", s.OsEdition);
  add("WindowsProductString=", s.OsProduct);
  add("NtProductTypeString=", s.KernelName);
  add("WindowsServicePackVersionString=", s.KernelRelease);
  add("OSVersionString=", s.KernelVersion);
  add("64bit=", s.Is64Bit ? QStringLiteral("1") : QStringLiteral("0"));
  add("CpuInfo.VendorIDString=", s.CpuVendorId);
  add("CpuInfo.Manufacturer=", s.CpuManufacturer);
  add("CpuInfo.CpuName=", s.CpuName);
  add("CpuInfo.TransmetaSpecific.TransmetaInformations=", s.CpuTransmeta);
  add("AspiVersion=", s.AspiLibrary);
  add("WMVCORE Version=", s.FfmpegVersion);
  add("InternetExplorerVersion=", s.QtVersion);
  add("DeviceName=", d.DeviceName);
  // One line per capability in table order, YES only when a Query exists and answers nonzero for
  // its code; without a burner every line reads NO.
  for (const data::CapabilityName& line : data::kCapabilityNames) {
    const bool set = d.Query && d.Query(line.code) != 0;
    lines << QLatin1String(line.name) + (set ? QStringLiteral("=YES") : QStringLiteral("=NO"));
  }
  add("DeviceMaxWriteSpeed=", QString::number(d.MaxWriteSpeed));
  add("DeviceMaxReadSpeed=", QString::number(d.MaxReadSpeed));
  add("DeviceBufferSize=", QString::number(d.BufferSize));
  // CR LF between lines and none after the last; the speeds and the buffer size read 0 when no
  // burner was given.
  return lines.join(QStringLiteral("\r\n"));
}

std::map<QString, QString> ParseOsRelease(const QString& text) {
  std::map<QString, QString> values;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips comments, lines without "=" and lines starting with "=" (an empty key). Example:
    // PRETTY_NAME="My OS 1.0" gives key PRETTY_NAME, value My OS 1.0.
    if (line.startsWith(QLatin1Char('#')) || equals <= 0) continue;
    QString value = line.mid(equals + 1);
    // Quotes come off only when both ends carry the same quote character; escaped quotes and
    // backslashes are unescaped afterwards, and a key repeated later overwrites the earlier value.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    values[line.left(equals)] = value;
  }
  return values;
}

QString CpuInfoField(const QString& cpuinfo, const QString& key) {
  for (const QString& line : cpuinfo.split(QLatin1Char('\n'))) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // The key is what stands before the first colon, trimmed, so "model name\t: X" matches "model
    // name" and yields "X"; a line starting with a colon never matches.
    if (colon > 0 && line.left(colon).trimmed() == key) return line.mid(colon + 1).trimmed();
  }
  return {};
}

QString CpuManufacturerOf(const QString& vendor_id) {
  static const std::map<QString, QString> kMakers{
      {QStringLiteral("GenuineIntel"), QStringLiteral("Intel")},
      {QStringLiteral("AuthenticAMD"), QStringLiteral("AMD")},
      {QStringLiteral("CyrixInstead"), QStringLiteral("Cyrix")},
      {QStringLiteral("CentaurHauls"), QStringLiteral("Centaur")},
      {QStringLiteral("GenuineTMx86"), QStringLiteral("Transmeta")},
      {QStringLiteral("HygonGenuine"), QStringLiteral("Hygon")},
      {QStringLiteral("  Shanghai  "), QStringLiteral("Zhaoxin")},
      {QStringLiteral("ARM"), QStringLiteral("ARM")},
  };
  const auto found = kMakers.find(vendor_id);
  // Unknown ids fall back to their first 10 characters, e.g. "SomeVendorId" gives "SomeVendor"; an
  // empty id stays empty.
  return found != kMakers.end() ? found->second : QString(vendor_id.left(10));
}

TDriveFacts DriveFactsOf(qvr::data::TDiscBurner* burner, const QString& configured_name) {
  TDriveFacts facts;
  facts.DeviceName = configured_name;
  // Without a burner the facts keep the configured name, an empty Query and zero sizes. Query
  // holds the raw burner pointer, so it may be called only while that burner lives.
  if (!burner) return facts;
  facts.Query = [burner](uint8_t code) { return burner->QueryDevice(code); };
  facts.MaxWriteSpeed = burner->GetDefaultMaxWriteSpeed();
  facts.MaxReadSpeed = burner->GetDefaultMaxReadSpeed();
  facts.BufferSize = burner->GetDriveBufferSize();
  return facts;
}

}  // namespace qvr::app
