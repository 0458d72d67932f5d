/*
 * Builds one list of every configuration key, with its stored key, type, default text and a
 * function that reaches the matching settings field, and drives reading, defaulting and saving
 * from that list. Reading turns each key's text into its field through a variant of field
 * pointers. Saving turns each field back into text in list order. The WAV folder default and the
 * print font default are taken from the environment passed in. LoadSettings adds one step that
 * touches the disk: it makes sure the WAV folder in use exists.
 */
#include "config/settings.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

namespace qvr::config {

namespace {

// ExpandLabelTemplate fills these tags at burn time; for example <#dd> becomes the day padded to
// two digits, such as 05.
constexpr const char* kDefaultVolumeTemplate = "Disc <#increment> <#dd><#mm><#yy>";
constexpr const char* kDefaultToolbarLayout = "2;3;7;32;0;1;9;10;22;24;34;21;11";

using Field = std::function<TFieldRef(TQvrSettings&)>;

// Collects keys in call order, so the order of calls in ConfigKeys is the order in which
// SaveSettings writes rows. Defaults are turned into stored text here: Bool becomes "1" or "0",
// and Int and Color become decimal, so 0xFFFFFF is stored as "16777215".
class KeyList {
 public:
  void Bool(std::string key, bool def, Field field) { Add(std::move(key), TConfigType::Bool, BoolText(def), field); }
  void Int(std::string key, int def, Field field) {
    Add(std::move(key), TConfigType::Int, std::to_string(def), field);
  }
  void Color(std::string key, int def, Field field) {
    Add(std::move(key), TConfigType::Color, std::to_string(def), field);
  }
  void Text(std::string key, std::string def, Field field) {
    Add(std::move(key), TConfigType::Text, std::move(def), field);
  }
  // A key whose absence leaves the field as it is.
  void Kept(std::string key, TConfigType type, Field field) {
    // With HasDefault false and an empty Default, DefaultSettings skips this key and ReadSettings
    // leaves the field alone when the table lacks it, so the struct's own initialiser or the
    // previous value stays.
    keys_.push_back({std::move(key), type, false, {}, std::move(field)});
  }
  // Moves the keys out; the list is empty afterwards, which is why ConfigKeys calls it only once,
  // at its end.
  std::vector<TConfigKey> Take() { return std::move(keys_); }

 private:
  void Add(std::string key, TConfigType type, std::string def, Field field) {
    keys_.push_back({std::move(key), type, true, std::move(def), std::move(field)});
  }
  std::vector<TConfigKey> keys_;
};

// The lambda returns a pointer to the member, and the pointer's type picks the bool*, int* or
// std::string* alternative of TFieldRef.
#define QVR_FIELD(member) [](TQvrSettings& s) -> TFieldRef { return &s.member; }

// Group 8 keys of one printable element, by item number.
struct PrintKeyLayout {
  // First is the item number of Shown, and the next seven items follow in the order given here.
  // For the title, First 2 gives 8.2 Shown through 8.9 Underline, and its Alignment is 8.26.
  int First;      // shown; then color, font, size, background, bold, italic, underline
  int Alignment;
  bool Shown;
  int FontColor;
  int Background;
};
// Entries follow TPrintElementIndex. Together they cover items 2 to 64 exactly once: elements 0 to
// 2 use 2-25 with alignments 26-28, and elements 3 to 6 each use nine consecutive items starting
// at 29, 38, 47 and 56.
constexpr std::array<PrintKeyLayout, kPrintElementCount> kPrintKeys{{
    {2, 26, true, 0xFFFFFF, 0},
    {10, 27, true, 0, 0xFFFFFF},
    {18, 28, false, 0, 0x00FFFF},
    {29, 37, false, 0, 0xFFFFFF},
    {38, 46, false, 0, 0xFFFFFF},
    {47, 55, false, 0, 0xFFFFFF},
    {56, 64, false, 0, 0xFFFFFF},
}};

void AddPrintKeys(KeyList& list, const TConfigEnvironment& env) {
  // An empty screen font name falls back to "verdana" as every element's FontName default.
  const std::string font = env.ScreenFontName.empty() ? "verdana" : env.ScreenFontName;
  // Items 8.2-8.64 interleave the elements' alignment keys, so collect by item
  // number and emit in numeric order.
  std::map<int, std::function<void()>> items;
  auto key = [](int item) { return "8." + std::to_string(item); };
  for (int e = 0; e < kPrintElementCount; ++e) {
    const PrintKeyLayout& k = kPrintKeys[static_cast<std::size_t>(e)];
    // The element index is captured by value, so each field function built below reaches its own
    // slot of PrintElements whenever it is called later.
    auto element = [e](TQvrSettings& s) -> TPrintElement& { return s.PrintElements[static_cast<std::size_t>(e)]; };
    const int f = k.First;
    // Each closure captures list and font by reference. That is sound only because all of them run
    // at the end of this same function, while those objects are alive.
    items[f] = [&, f, k, element] { list.Bool(key(f), k.Shown, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Shown; }); };
    items[f + 1] = [&, f, k, element] { list.Color(key(f + 1), k.FontColor, [element](TQvrSettings& s) -> TFieldRef { return &element(s).FontColor; }); };
    items[f + 2] = [&, f, element] { list.Text(key(f + 2), font, [element](TQvrSettings& s) -> TFieldRef { return &element(s).FontName; }); };
    items[f + 3] = [&, f, element] { list.Int(key(f + 3), 8, [element](TQvrSettings& s) -> TFieldRef { return &element(s).FontSize; }); };
    items[f + 4] = [&, f, k, element] { list.Color(key(f + 4), k.Background, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Background; }); };
    items[f + 5] = [&, f, element] { list.Bool(key(f + 5), false, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Bold; }); };
    items[f + 6] = [&, f, element] { list.Bool(key(f + 6), false, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Italic; }); };
    items[f + 7] = [&, f, element] { list.Bool(key(f + 7), false, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Underline; }); };
    items[k.Alignment] = [&, k, element] { list.Int(key(k.Alignment), 0, [element](TQvrSettings& s) -> TFieldRef { return &element(s).Alignment; }); };
  }
  items[0] = [&] { list.Int("8.0", 0, QVR_FIELD(PrintItems)); };
  items[1] = [&] { list.Text("8.1", "Compilation Title", QVR_FIELD(PrintTitle)); };
  items[65] = [&] { list.Int("8.65", 1, QVR_FIELD(PrintBorderWidth)); };
  items[66] = [&] { list.Int("8.66", 1, QVR_FIELD(PrintCellPadding)); };
  items[67] = [&] { list.Int("8.67", 1, QVR_FIELD(PrintCellSpacing)); };
  items[68] = [&] { list.Color("8.68", 0xFFFFFF, QVR_FIELD(PrintPageColor)); };
  items[69] = [&] { list.Text("8.69", "", QVR_FIELD(PrintBackgroundImage)); };
  // std::map iterates in ascending integer order, so keys are emitted as 8.0, 8.1, 8.2 … 8.69.
  // Ordering by string would put "8.10" before "8.2".
  for (auto& [item, add] : items) add();
}

// Confirmation c uses items 3c, 3c+1 and 3c+2; for example kConfirmSaveCompilation, which is 12,
// gets 3.36, 3.37 and 3.38.
void AddConfirmationKeys(KeyList& list) {
  for (int c = 0; c < kConfirmationCount; ++c) {
    auto keys = [c](TQvrSettings& s) -> TConfirmationKeys& { return s.Confirmations[static_cast<std::size_t>(c)]; };
    list.Bool("3." + std::to_string(3 * c), false, [keys](TQvrSettings& s) -> TFieldRef { return &keys(s).DontAsk; });
    list.Bool("3." + std::to_string(3 * c + 1), false, [keys](TQvrSettings& s) -> TFieldRef { return &keys(s).BoxTicked; });
    list.Bool("3." + std::to_string(3 * c + 2), true, [keys](TQvrSettings& s) -> TFieldRef { return &keys(s).LastAnswer; });
  }
}

// ProgramFolder carries a trailing '/', so plain concatenation yields a folder path that also ends
// in '/'.
std::string DefaultWavFolder(const TConfigEnvironment& env) { return env.ProgramFolder + "wav/"; }

// The window geometry keys: a value that is not a number is ignored.
bool IsWindowGeometryKey(const std::string& key) {
  return key == "0.0" || key == "0.1" || key == "0.2" || key == "0.3";
}

// The error_code overloads keep filesystem errors from throwing. The result is whether the folder
// exists after the creation attempt, and it is true at once when the folder is already there.
bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace

// Accepts only whole decimal text with an optional '-'. "12" gives 12, while "12a", " 12", "+12"
// and an out-of-range value such as "99999999999" return false; from_chars neither skips spaces
// nor allows extra characters, and the end-pointer check rejects any leftover.
bool ParseConfigInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') return false;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end;
}

// A fresh list is built on every call, grouped from 0 to 9. The order of the calls below decides
// the order of new rows in the table.
std::vector<TConfigKey> ConfigKeys(const TConfigEnvironment& env) {
  KeyList list;
  // The window geometry has no default, so a table without these keys leaves the struct's values
  // (for example 700 by 480) or whatever was set before.
  list.Kept("0.0", TConfigType::Int, QVR_FIELD(WindowTop));
  list.Kept("0.1", TConfigType::Int, QVR_FIELD(WindowLeft));
  list.Kept("0.2", TConfigType::Int, QVR_FIELD(WindowHeight));
  list.Kept("0.3", TConfigType::Int, QVR_FIELD(WindowWidth));
  list.Text("0.4", "ENGLISH", QVR_FIELD(LanguageName));
  list.Int("0.5", 0, QVR_FIELD(DataBurnCount));
  list.Int("0.6", 0, QVR_FIELD(AudioBurnCount));
  list.Int("0.7", 0, QVR_FIELD(EraseCount));
  list.Bool("0.8", true, QVR_FIELD(ShowLog));
  list.Bool("0.9", false, QVR_FIELD(ShowFolderSizes));
  list.Bool("0.10", false, QVR_FIELD(DonationAsked));
  list.Text("0.12", kDefaultToolbarLayout, QVR_FIELD(ToolbarLayout));
  list.Kept("0.13", TConfigType::Text, QVR_FIELD(WrittenByVersion));
  list.Int("0.14", 0, QVR_FIELD(AdvertisingCategory));
  list.Bool("0.15", false, QVR_FIELD(AutoUpdate));

  list.Bool("1.0", true, QVR_FIELD(BurnProof));
  list.Bool("1.1", true, QVR_FIELD(JolietFileSystem));
  list.Bool("1.3", true, QVR_FIELD(DataPerformOPC));
  list.Text("1.4", "", QVR_FIELD(DriveName));
  list.Int("1.5", 32, QVR_FIELD(DataCacheSizeMB));
  list.Bool("1.6", false, QVR_FIELD(VerifyAfterWrite));
  list.Bool("1.7", false, QVR_FIELD(EjectAfterWrite));
  list.Int("1.11", 0, QVR_FIELD(Carried1_11));
  list.Bool("1.12", true, QVR_FIELD(QuickErase));
  list.Text("1.13", kDefaultVolumeTemplate, QVR_FIELD(DataVolumeTemplate));
  list.Int("1.14", 1, QVR_FIELD(DataVolumeIncrement));
  list.Bool("1.16", true, QVR_FIELD(AudioUnderrunProtection));
  list.Bool("1.17", true, QVR_FIELD(AudioPerformOPC));
  list.Int("1.20", 32, QVR_FIELD(AudioCacheSizeMB));
  list.Text("1.28", kDefaultVolumeTemplate, QVR_FIELD(AudioVolumeTemplate));
  list.Int("1.29", 1, QVR_FIELD(AudioVolumeIncrement));
  list.Text("1.30", "", QVR_FIELD(AudioSongWriter));
  list.Text("1.31", "", QVR_FIELD(AudioPerformer));
  list.Text("1.32", "", QVR_FIELD(AudioCatalog));
  list.Int("1.33", 0, QVR_FIELD(AudioWriteMethod));
  list.Text("1.34", DefaultWavFolder(env), QVR_FIELD(WavFolder));
  list.Bool("1.35", true, QVR_FIELD(BlockAutoPlay));
  list.Int("1.36", 0, QVR_FIELD(AudioTrackPauseMs));
  list.Kept("1.40", TConfigType::Text, QVR_FIELD(TreeHeaderState));
  // Every supported system has a pass-through layer, so it comes first.
  list.Bool("1.41", true, QVR_FIELD(UseInternalPassThrough));
  // Linux readers show owners, modes, links and deep folders only through Rock Ridge.
  list.Bool("1.42", true, QVR_FIELD(RockRidge));

  list.Text("2.0", "", QVR_FIELD(AddFilesFolder));
  list.Int("2.1", 0, QVR_FIELD(AddFilesTop));
  list.Int("2.2", 0, QVR_FIELD(AddFilesLeft));
  list.Int("2.3", 0, QVR_FIELD(AddFilesHeight));
  list.Int("2.4", 0, QVR_FIELD(AddFilesWidth));

  AddConfirmationKeys(list);

  list.Int("4.0", 0, QVR_FIELD(DropTop));
  list.Int("4.1", 0, QVR_FIELD(DropLeft));
  list.Int("4.2", 180, QVR_FIELD(DropOpacity));

  list.Text("5.1", "", QVR_FIELD(CommandVolumeName));
  list.Int("5.2", 0, QVR_FIELD(CommandWriteSpeed));
  list.Bool("5.3", true, QVR_FIELD(CloseDisc));

  list.Int("6.0", 0, QVR_FIELD(Carried6_0));
  list.Text("7.2", "", QVR_FIELD(AdvertisingList));

  AddPrintKeys(list, env);

  list.Int("9.0", -10000, QVR_FIELD(ProgressTop));
  list.Int("9.1", -10000, QVR_FIELD(ProgressLeft));
  return list.Take();
}

#undef QVR_FIELD

namespace {

// Stores a text as read from the table (or the default) into the field.
void Assign(const TConfigKey& key, const std::string& text, TQvrSettings& settings) {
  // Dispatches on the field's pointer type; Color keys land on int fields. A bool is true only for
  // exactly "1". For an int, text that does not parse falls back to the key's default when it has
  // one that parses, so "abc" for 1.5 gives 32. Otherwise the field keeps its value. Text is
  // stored unchanged.
  std::visit(
      [&](auto* field) {
        using T = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
          *field = ReadBoolText(text);
        } else if constexpr (std::is_same_v<T, int>) {
          int value = 0;
          if (ParseConfigInt(text, value)) {
            *field = value;
          } else if (key.HasDefault && ParseConfigInt(key.Default, value)) {
            *field = value;
          }
        } else {
          *field = text;
        }
      },
      key.Field(settings));
}

// The inverse of Assign. It takes non-const settings only because Field needs a TQvrSettings&, and
// that is why SaveSettings works on a copy.
std::string TextOf(const TConfigKey& key, TQvrSettings& settings) {
  return std::visit(
      [](auto* field) -> std::string {
        using T = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
          return BoolText(*field);
        } else if constexpr (std::is_same_v<T, int>) {
          return std::to_string(*field);
        } else {
          return *field;
        }
      },
      key.Field(settings));
}

}  // namespace

// Starts from the struct's initialisers and overwrites only the keys that have a default, so kept
// keys such as the window size keep their initial values.
TQvrSettings DefaultSettings(const TConfigEnvironment& env) {
  TQvrSettings settings;
  for (const TConfigKey& key : ConfigKeys(env)) {
    if (key.HasDefault) Assign(key, key.Default, settings);
  }
  return settings;
}

void ReadSettings(const TConfigTable& table, const TConfigEnvironment& env, TQvrSettings& settings) {
  // Reset first so that the flag reflects only the table being read now.
  settings.HasWindowTop = false;
  for (const TConfigKey& key : ConfigKeys(env)) {
    std::string text;
    if (table.ReadConfigValue(key.Key, text)) {
      int number = 0;
      if (IsWindowGeometryKey(key.Key)) {
        // A non-numeric geometry value skips the key entirely: the field keeps its prior value and
        // HasWindowTop stays false. Other int keys still fall back to their default inside Assign.
        if (!ParseConfigInt(text, number)) continue;
        if (key.Key == "0.0") settings.HasWindowTop = true;
      }
      Assign(key, text, settings);
    } else if (key.HasDefault) {
      Assign(key, key.Default, settings);
    }
  }
  // The minimum is applied after every key is read, so a stored "8" ends up as 16.
  if (settings.DataCacheSizeMB < 16) settings.DataCacheSizeMB = 16;
  if (settings.AudioCacheSizeMB < 16) settings.AudioCacheSizeMB = 16;
}

void LoadSettings(const TConfigTable& table, const TConfigEnvironment& env, TQvrSettings& settings) {
  ReadSettings(table, env, settings);
  // An empty folder would mean "/", which must never be swept of WAV files.
  std::string wav = settings.WavFolder.empty() ? DefaultWavFolder(env) : settings.WavFolder;
  if (wav.back() != '/') wav.push_back('/');
  // When the configured folder can neither be found nor created, the default is used. The result
  // of creating the default is not checked, so the default is stored even if it could not be made.
  if (!EnsureFolder(wav)) {
    wav = DefaultWavFolder(env);
    EnsureFolder(wav);
  }
  settings.WavFolder = wav;
}

void SaveSettings(const TQvrSettings& settings, const TConfigEnvironment& env, TConfigTable& table) {
  // The copy exists because TextOf needs non-const settings.
  TQvrSettings copy = settings;
  // Existing rows keep their positions and missing keys are appended. Rows for keys not in the
  // list remain in the table untouched.
  for (const TConfigKey& key : ConfigKeys(env)) table.WriteConfigValue(key.Key, TextOf(key, copy));
}

}  // namespace qvr::config
