// The volume name build-iso gives an image without --volume-id: the label
// template of the desktop program's configuration, read from the program
// folder (QUORVELLA_HOME here), or the built-in one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/config_keys.h"
#include "qvr/cli/cli.h"
#include "../support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Each test makes its own temporary folder with a program home and a source tree of two files in
// two folders, points QUORVELLA_HOME at the home, and removes everything afterwards.
class ConfiguredLabel : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces XXXXXX in the buffer itself, so the string's writable data is passed and
    // its result is kept.
    std::string pattern = (fs::temp_directory_path() / "qvr-label-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "src/sub");
    std::ofstream(dir_ / "src/a.txt") << "a";
    std::ofstream(dir_ / "src/sub/b.txt") << "b";
    // ScopedEnv sits in an optional so TearDown can end it before the folder is removed.
    home_.emplace("QUORVELLA_HOME", (dir_ / "home").string());
  }
  void TearDown() override {
    home_.reset();
    fs::remove_all(dir_);
  }
  fs::path Config() const { return dir_ / "home" / qvr::config::kConfigFileName; }
  void WriteConfig(const std::string& labelTemplate, const std::string& counter) {
    qvr::config::TConfigTable table;
    table.WriteConfigValue("0.4", "English");
    table.WriteConfigValue(qvr::config::kKeyDataVolumeTemplate, labelTemplate);
    table.WriteConfigValue(qvr::config::kKeyDataVolumeIncrement, counter);
    ASSERT_TRUE(qvr::config::SaveConfigFile(Config().string(), table));
  }
  // "(none)" stands for both a file that does not load and a key that is missing.
  std::string ConfiguredCounter() const {
    qvr::config::TConfigTable table;
    std::string value;
    if (qvr::config::LoadConfigFile(Config().string(), table) != qvr::config::TConfigLoadResult::Loaded ||
        !table.ReadConfigValue(qvr::config::kKeyDataVolumeIncrement, value))
      return "(none)";
    return value;
  }
  // Builds an image of src/ and returns its ISO 9660 and Joliet volume names.
  std::pair<std::string, std::string> Build(std::vector<std::string> options = {}) {
    const std::string image = (dir_ / "out.iso").string();
    // The arguments become build-iso -q -o <image>, then the test's options, then the source
    // folder last.
    options.insert(options.begin(), {"build-iso", "-q", "-o", image});
    options.push_back((dir_ / "src").string());
    std::ostringstream out, err;
    EXPECT_EQ(qvr::cli::Run(options, out, err), 0) << err.str();
    return {IsoVolumeName(image), JolietVolumeName(image)};
  }
  // Volume descriptors start at sector 16 of 2048-byte sectors. The loop stops at descriptor type
  // 255 or a short read. Type 1 is the primary descriptor and type 2 the supplementary one that
  // Joliet uses.
  static std::vector<uint8_t> Descriptor(const std::string& image, uint8_t type) {
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> d(2048);
    for (uint32_t sector = 16; sector < 32; ++sector) {
      in.seekg(sector * 2048);
      if (!in.read(reinterpret_cast<char*>(d.data()), 2048) || d[0] == 255) break;
      if (d[0] == type) return d;
    }
    return {};
  }
  static std::string IsoVolumeName(const std::string& image) {
    const std::vector<uint8_t> d = Descriptor(image, 1);
    // Bytes 40 to 71 hold the volume identifier; trailing spaces and NULs are trimmed.
    std::string name(d.begin() + 40, d.begin() + 72);
    return name.substr(0, name.find_last_not_of(std::string(" \0", 2)) + 1);
  }
  static std::string JolietVolumeName(const std::string& image) {
    const std::vector<uint8_t> d = Descriptor(image, 2);
    std::string name;  // UCS-2 big-endian, ASCII here; padded with spaces or zeros
    // Each UCS-2 character is big-endian, so its ASCII byte is the second of the pair; a 00 00
    // pair ends the name.
    for (int i = 40; i < 72 && (d[i] || d[i + 1]); i += 2) name += static_cast<char>(d[i + 1]);
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  fs::path dir_;
  std::optional<ScopedEnv> home_;
};

TEST_F(ConfiguredLabel, WithoutAConfigurationTheBuiltInTemplateNamesTheVolume) {
  const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");  // 2020-09-13 12:26:40 UTC
  // The built-in template gives "Disc 1" and the date as day, month and two-digit year: 13, 09,
  // 20.
  EXPECT_EQ(Build().second, "Disc 1 130920");
  EXPECT_FALSE(fs::exists(Config())) << "reading the configuration must not create it";
}

TEST_F(ConfiguredLabel, AnUnreadableConfigurationIsNamedAndLeftAsItIs) {
  // A file that cannot be read as a configuration: the build still succeeds with the built-in
  // name, warns on standard error and leaves the file untouched.
  std::ofstream(Config()) << "not a configuration database";
  const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");
  std::ostringstream out, err;
  const std::string image = (dir_ / "out.iso").string();
  ASSERT_EQ(qvr::cli::Run({"build-iso", "-o", image, (dir_ / "src").string()}, out, err), 0) << err.str();
  EXPECT_NE(err.str().find("cannot read " + Config().string()), std::string::npos) << err.str();
  EXPECT_EQ(JolietVolumeName(image), "Disc 1 130920");
  std::ifstream in(Config());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a configuration database");
}

TEST_F(ConfiguredLabel, TheConfiguredTemplateAndCounterNameTheVolume) {
  WriteConfig("<#increment>-<#yyyy><#mm><#dd>-<#files>-<#directories>", "41");
  {
    const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");
    const auto [iso, joliet] = Build();
    // Traced: <#increment> gives 41, the date gives 20200913, <#files> 2 and <#directories> 2 (src
    // and src/sub).
    EXPECT_EQ(joliet, "41-20200913-2-2");  // src/a.txt, src/sub/b.txt: two files, two folders
    EXPECT_EQ(iso, "41-20200913-2-2");
  }
  EXPECT_EQ(ConfiguredCounter(), "41") << "an image file does not use up a number";

  // The name given on the command line wins, an empty one included.
  EXPECT_EQ(Build({"--volume-id", "Given"}).second, "Given");
  // An empty --volume-id gives an empty name rather than falling back to the template.
  EXPECT_EQ(Build({"--volume-id", ""}).second, "");
}

TEST_F(ConfiguredLabel, AReproducibleLabelDoesNotDependOnTheMachinesZoneOrLanguage) {
  WriteConfig("<#dddd> <#mmm> <#hh>:<#nn>", "1");
  const ScopedEnv epoch("SOURCE_DATE_EPOCH", "1600000000");
  const ScopedEnv zone("TZ", "Asia/Kolkata");
  const ScopedEnv language("LANG", "de_DE.UTF-8");
  // 12:26 is the UTC time; Kolkata's offset would give 17:56. The day and month are English
  // although LANG asks for German.
  EXPECT_EQ(Build().second, "Sunday Sep 12:26");
}

// build-iso and burn write Rock Ridge as the desktop program does: on unless
// its setting turns it off; --rock and --no-rock win over the setting. Without
// it a Linux kernel shows the Joliet names, "what_.txt" for "what?.txt".
TEST_F(ConfiguredLabel, RockRidgeFollowsTheDesktopSettingUnlessTheCommandLineChooses) {
  struct Case {
    const char* setting;  // key 1.42; nullptr: no configuration file
    std::vector<std::string> options;
    bool rock;
  };
  const Case cases[] = {
      {nullptr, {}, true}, {nullptr, {"--no-rock"}, false}, {"0", {}, false}, {"0", {"--rock"}, true},
      {"1", {}, true},     {"1", {"--no-rock"}, false},
  };
  for (const Case& c : cases) {
    // The file is removed before each case, so a nullptr setting really means no configuration at
    // all.
    fs::remove(Config());
    if (c.setting) {
      qvr::config::TConfigTable table;
      table.WriteConfigValue("0.4", "English");
      table.WriteConfigValue("1.42", c.setting);
      ASSERT_TRUE(qvr::config::SaveConfigFile(Config().string(), table));
    }
    Build(c.options);
    std::ifstream in(dir_ / "out.iso", std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(in), {});
    // The signature is searched anywhere in the image; found means Rock Ridge was written.
    const std::string signature("SP\x07\x01\xBE\xEF", 6);  // the SUSP marker Rock Ridge starts with
    EXPECT_EQ(image.find(signature) != std::string::npos, c.rock)
        << "setting " << (c.setting ? c.setting : "(none)") << ", options " << testing::PrintToString(c.options);
  }
}

}  // namespace
