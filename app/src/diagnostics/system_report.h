#pragma once
// The block of system information a problem report carries: one "key=value"
// line per fact, lines ending with CR LF except the last.
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace qvr::data {
class TDiscBurner;
}

namespace qvr::app {

// The program and the system it runs on. The keys keep the names reports
// have always used; their values are this system's counterparts.
struct TSystemFacts {
  QString ProgramVersion;
  QString OsName;          // os-release PRETTY_NAME
  QString OsProductType;   // os-release VARIANT_ID, "Unknown" when absent
  QString OsVersion;       // os-release VERSION_ID
  QString OsEdition;       // os-release VARIANT
  QString OsProduct;       // os-release NAME
  QString KernelName;      // uname sysname
  QString KernelRelease;   // uname release
  QString KernelVersion;   // uname version
  bool Is64Bit = false;
  QString CpuVendorId;     // 12 characters, e.g. "GenuineIntel"
  QString CpuManufacturer; // the maker's name, e.g. "Intel"
  QString CpuName;         // the brand string
  QString CpuTransmeta;    // empty on other processors
  QString AspiLibrary;     // the ASPI library found; empty when none
  QString FfmpegVersion;   // the audio decoding libraries' versions
  QString QtVersion;
};

// The selected drive as the data burner currently sees it.
struct TDriveFacts {
  QString DeviceName;
  std::function<uint8_t(uint8_t code)> Query;  // QueryDevice; empty: no burner
  uint32_t MaxWriteSpeed = 0;                  // KB/s
  uint32_t MaxReadSpeed = 0;                   // KB/s
  uint32_t BufferSize = 0;
};

QString BuildSystemReport(const TSystemFacts& system, const TDriveFacts& drive);

// The facts of the running system.
TSystemFacts GatherSystemFacts();
// The drive facts read through `burner` (may be null) without selecting a drive.
TDriveFacts DriveFactsOf(qvr::data::TDiscBurner* burner, const QString& configured_name);

// Parsing helpers, exposed for tests.
std::map<QString, QString> ParseOsRelease(const QString& text);
// The first "key : value" of /proc/cpuinfo text with this key; empty when none.
QString CpuInfoField(const QString& cpuinfo, const QString& key);
// The maker's name for a CPUID vendor identification.
QString CpuManufacturerOf(const QString& vendor_id);

}  // namespace qvr::app
