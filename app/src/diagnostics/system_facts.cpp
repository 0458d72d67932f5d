// Facts of the running system for the diagnostic report: the distribution
// from os-release, the kernel from uname, the processor from CPUID (or
// /proc/cpuinfo elsewhere), the ASPI library the engines would load, FFmpeg's
// and Qt's versions.
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <dlfcn.h>
#include <link.h>
#include <sys/utsname.h>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include "diagnostics/system_report.h"
#include "program_version.h"
#include "qvr/platform/aspi_library.h"
#include "qvr/platform/program_folder.h"

namespace qvr::app {

namespace {

// Reads at most 1 MiB (1 << 20 bytes) as UTF-8; a file that cannot be opened gives an empty
// string, which the callers treat as nothing found.
QString ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(1 << 20));
}

// Unpacks a version packed as major << 16 | minor << 8 | micro; for example 0x3A0364 gives
// "58.3.100".
QString LibraryVersionText(unsigned version) {
  return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xFF).arg(version & 0xFF);
}

#if defined(__x86_64__) || defined(__i386__)
// Leaves the vendor id or the brand empty when CPUID cannot give it, so GatherSystemFacts falls
// back to /proc/cpuinfo.
void ReadCpuId(TSystemFacts& facts) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return;
  char vendor[13] = {};
  // Leaf 0 returns the 12-character vendor id in EBX, EDX, ECX order, not the order of the call's
  // arguments; the thirteenth byte stays zero as terminator.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  facts.CpuVendorId = QString::fromLatin1(vendor);
  // Extended leaf 0x80000000 reports the highest extended leaf in EAX; the brand needs leaves
  // 0x80000002 to 0x80000004, 16 bytes each, 48 in all plus a terminating zero, and is trimmed
  // because brand strings can be padded with spaces.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    char brand[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      unsigned regs[4] = {};
      __get_cpuid(0x80000002 + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
      std::memcpy(brand + leaf * 16, regs, 16);
    }
    facts.CpuName = QString::fromLatin1(brand).trimmed();
  }
}
#else
void ReadCpuId(TSystemFacts&) {}
#endif

// The file the engines' ASPI search finds first, without starting anything in it.
QString FoundAspiLibrary() {
  using qvr::platform::AspiLibrary;
  for (const std::string& candidate :
       AspiLibrary::Candidates({}, qvr::platform::ProgramFolder(), qvr::platform::ExecutableFolder())) {
    // A candidate holding a slash is a path and counts only if it names an existing file; the
    // first hit in candidate order wins.
    if (candidate.find('/') != std::string::npos) {
      if (QFileInfo(QString::fromStdString(candidate)).isFile()) return QString::fromStdString(candidate);
      continue;
    }
    // A bare name: where the dynamic loader finds it (already loaded, or on its path).
    void* handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    // Not loaded yet: loading resolves the bare name through the loader's search path, the link
    // map gives the file it chose, and the handle is closed again.
    if (!handle) handle = dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) continue;
    QString path;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) path = QString::fromLocal8Bit(map->l_name);
    dlclose(handle);
    if (!path.isEmpty()) return path;
  }
  return {};
}

}  // namespace

TSystemFacts GatherSystemFacts() {
  TSystemFacts facts;
  facts.ProgramVersion = ProgramVersion();

  // The os-release standard puts the file in /etc with /usr/lib as fallback; an unreadable or
  // empty file parses to an empty map, and a key missing from it reads as an empty string through
  // [].
  auto release = ParseOsRelease(ReadSmallFile(QStringLiteral("/etc/os-release")));
  if (release.empty()) release = ParseOsRelease(ReadSmallFile(QStringLiteral("/usr/lib/os-release")));
  facts.OsName = release[QStringLiteral("PRETTY_NAME")];
  facts.OsProductType = release[QStringLiteral("VARIANT_ID")];
  if (facts.OsProductType.isEmpty()) facts.OsProductType = QStringLiteral("Unknown");
  facts.OsVersion = release[QStringLiteral("VERSION_ID")];
  facts.OsEdition = release[QStringLiteral("VARIANT")];
  facts.OsProduct = release[QStringLiteral("NAME")];

  utsname names{};
  if (uname(&names) == 0) {
    facts.KernelName = QString::fromLocal8Bit(names.sysname);
    facts.KernelRelease = QString::fromLocal8Bit(names.release);
    facts.KernelVersion = QString::fromLocal8Bit(names.version);
  }
  // True for a 64-bit build, or for a 32-bit build running on a processor whose architecture name
  // contains "64", such as x86_64.
  facts.Is64Bit = QSysInfo::WordSize == 64 || QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));

  ReadCpuId(facts);
  const QString cpuinfo = ReadSmallFile(QStringLiteral("/proc/cpuinfo"));
  // /proc/cpuinfo fills only what CPUID left empty, which on other architectures is both fields.
  if (facts.CpuVendorId.isEmpty()) facts.CpuVendorId = CpuInfoField(cpuinfo, QStringLiteral("vendor_id"));
  if (facts.CpuName.isEmpty()) facts.CpuName = CpuInfoField(cpuinfo, QStringLiteral("model name"));
  facts.CpuManufacturer = CpuManufacturerOf(facts.CpuVendorId);
  if (facts.CpuVendorId == QLatin1String("GenuineTMx86")) facts.CpuTransmeta = facts.CpuName;

  facts.AspiLibrary = FoundAspiLibrary();
  facts.FfmpegVersion = QStringLiteral("FFmpeg %1 (libavcodec %2, libavformat %3)")
                            .arg(QString::fromLatin1(av_version_info()), LibraryVersionText(avcodec_version()),
                                 LibraryVersionText(avformat_version()));
  facts.QtVersion = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
  return facts;
}

}  // namespace qvr::app
