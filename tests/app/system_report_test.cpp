// The diagnostic report: its keys in order, the capability lines of the
// virtual recorder read through the data burner, and the system facts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "diagnostics/system_report.h"
#include "qvr/data/disc_burner.h"

using namespace qvr::app;

namespace {

// The exact keys and order each report must have.
const QStringList kKeys{
    "QuorvellaVersion", "WindowsVersion", "NtProductType", "WindowsVersionString", "WindowsEditionString",
    "WindowsProductString", "NtProductTypeString", "WindowsServicePackVersionString", "OSVersionString", "64bit",
    "CpuInfo.VendorIDString", "CpuInfo.Manufacturer", "CpuInfo.CpuName",
    "CpuInfo.TransmetaSpecific.TransmetaInformations", "AspiVersion", "WMVCORE Version", "InternetExplorerVersion",
    "DeviceName", "ReadCDR", "ReadCDRW", "ReadDVD", "ReadDVDRW", "ReadDVDR", "ReadDVDRAM", "ReadDVDPLUSR",
    "ReadDVDPLUSRW", "ReadDVDPLUSRDL", "ReadHDDVDROM", "ReadHDDVDR", "ReadHDDVDRAM", "ReadBDROM", "ReadBDR",
    "ReadBDRE", "WriteCDR", "WriteCDRW", "WriteDVDR", "WriteDVDRAM", "WriteDVDRW", "WriteDVDPLUSR", "WriteDVDPLUSRW",
    "WriteDVDPLUSRDL", "WriteHDDVDR", "WriteHDDVDRAM", "WriteBDR", "WriteBDRE", "WriteTest", "UnderrunProtection",
    "DeviceMaxWriteSpeed", "DeviceMaxReadSpeed", "DeviceBufferSize"};

// The report's lines as key -> value, checking the keys and their order.
std::map<QString, QString> Lines(const QString& report) {
  std::map<QString, QString> values;
  QStringList keys;
  // A trailing CRLF would leave an empty last line that fails the '=' check, and a repeated key
  // would break the order comparison.
  for (const QString& line : report.split("\r\n")) {
    const qsizetype equals = line.indexOf('=');
    EXPECT_GT(equals, 0) << line.toStdString();
    keys << line.left(equals);
    values[line.left(equals)] = line.mid(equals + 1);
  }
  EXPECT_EQ(keys, kKeys);
  return values;
}

}  // namespace

TEST(SystemReportTest, KeysInOrderAndTheDriveLinesFromItsCodes) {
  TSystemFacts system;
  system.ProgramVersion = "1.2.3.4";
  TDriveFacts drive;
  drive.DeviceName = "0:0:0,D: QVR VIRTUAL";
  // Only the DVD-R read flag (4) and test write (41) are set.
  drive.Query = [](uint8_t code) -> uint8_t { return code == 4 || code == 41; };
  // The speed and buffer numbers are printed as given, unformatted.
  drive.MaxWriteSpeed = 5540;
  drive.MaxReadSpeed = 11080;
  drive.BufferSize = 4194304;
  const QString report = BuildSystemReport(system, drive);
  auto values = Lines(report);
  EXPECT_EQ(values["ReadDVD"], "YES");
  EXPECT_EQ(values["ReadDVDR"], "YES");
  EXPECT_EQ(values["ReadCDR"], "NO");
  EXPECT_EQ(values["WriteTest"], "YES");
  // The default empty version still keeps its line, with nothing after the '='.
  EXPECT_EQ(values["AspiVersion"], "");
  EXPECT_TRUE(report.contains("\r\nAspiVersion=\r\n"));
  EXPECT_TRUE(report.endsWith("\r\nDeviceBufferSize=4194304")) << "no line break after the buffer size";

  // Without a data burner every flag reads NO and the numbers 0.
  values = Lines(BuildSystemReport(system, DriveFactsOf(nullptr, "none")));
  EXPECT_EQ(values["DeviceName"], "none");
  EXPECT_EQ(values["ReadDVD"], "NO");
  EXPECT_EQ(values["DeviceMaxWriteSpeed"], "0");
}

TEST(SystemReportTest, VirtualRecorderCapabilitiesThroughTheDataBurner) {
  QTemporaryDir home;
  QDir().mkpath(home.filePath("vdrive"));
  QFile ini(home.filePath("vdrive/drives.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // time_scale=0 and one drive section set up the virtual recorder that SelectDevice(0) picks.
  ini.write("[settings]\ntime_scale=0\n[drive0]\nvendor=QVR\n");
  ini.close();
  qputenv("QUORVELLA_HOME", home.path().toLocal8Bit());
  const QByteArray bin = qgetenv("QVR_BIN_DIR");
  {
    qvr::data::TDiscBurner burner;
    // The library comes from QVR_BIN_DIR, or from the working directory when that is unset.
    ASSERT_TRUE(burner.InitializeDevices(true, (bin.isEmpty() ? "." : bin.toStdString()) + "/libwnaspi32.so"));
    ASSERT_TRUE(burner.SelectDevice(0));
    const QString report = BuildSystemReport(TSystemFacts{}, DriveFactsOf(&burner, "recorder"));
    auto values = Lines(report);
    // Whatever the recorder reports, ReadDVD and ReadDVDR must agree.
    EXPECT_EQ(values["ReadDVD"], values["ReadDVDR"]);
    for (const char* key : {"ReadCDR", "ReadCDRW", "ReadDVD", "ReadDVDPLUSR", "ReadDVDPLUSRDL", "ReadBDR", "WriteCDR",
                            "WriteCDRW", "WriteDVDR", "WriteDVDRW", "WriteDVDPLUSR", "WriteDVDPLUSRW",
                            "WriteDVDPLUSRDL", "WriteBDR", "WriteBDRE", "WriteTest", "UnderrunProtection"})
      EXPECT_EQ(values[key], "YES") << key;
    EXPECT_GT(values["DeviceMaxWriteSpeed"].toInt(), 0);
    EXPECT_EQ(values["DeviceMaxReadSpeed"], values["DeviceMaxWriteSpeed"]);  // the recorder reads as fast as it writes
  }
  // Unset only after the block, so the burner is destroyed while the home is still set.
  qunsetenv("QUORVELLA_HOME");
}

TEST(SystemReportTest, SystemFactsOfThisMachine) {
  // Quotes of both kinds are stripped, while comment lines and lines without '=' are skipped.
  const auto release = ParseOsRelease("# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID='12'\nID=debian\nBAD\n");
  EXPECT_EQ(release.at("NAME"), "Debian GNU/Linux");
  EXPECT_EQ(release.at("VERSION_ID"), "12");
  EXPECT_EQ(release.at("ID"), "debian");
  EXPECT_EQ(release.count("BAD"), 0u);
  // The field is looked up by name and its value taken after the tab and colon.
  EXPECT_EQ(CpuInfoField("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n", "model name"),
            "AMD EPYC 7B13");
  EXPECT_EQ(CpuManufacturerOf("GenuineIntel"), "Intel");

  // The build's program folder holds the virtual recorder's library.
  const QByteArray bin = qgetenv("QVR_BIN_DIR");
  // The trailing slash joins the home with file names directly.
  qputenv("QUORVELLA_HOME", bin + "/");
  const TSystemFacts facts = GatherSystemFacts();
  qunsetenv("QUORVELLA_HOME");
  EXPECT_EQ(facts.KernelName, "Linux");
  EXPECT_FALSE(facts.OsName.isEmpty());
  // The vendor id and the manufacturer are either both found or both empty.
  EXPECT_EQ(facts.CpuVendorId.isEmpty(), facts.CpuManufacturer.isEmpty());
  // Requires an FFmpeg build whose version string starts with "FFmpeg ".
  EXPECT_TRUE(facts.FfmpegVersion.startsWith("FFmpeg ")) << facts.FfmpegVersion.toStdString();
  EXPECT_EQ(facts.QtVersion, QString("Qt ") + qVersion());
  EXPECT_TRUE(facts.AspiLibrary.endsWith("libwnaspi32.so")) << facts.AspiLibrary.toStdString();
}
