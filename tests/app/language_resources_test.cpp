// The language files built into the program: order of the container, the
// sections of the English file and the reserved texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include "embedded_storage.h"
#include "language/language.h"

namespace {

// Reads a file from the resources tree. A file that cannot be opened gives an empty array, so any
// comparison against the container then fails instead of stopping the run.
QByteArray SourceFile(const QString& name) {
  QFile file(QStringLiteral(QVR_RESOURCES_DIR "/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
QByteArray SourceFile(const char* name) { return SourceFile(QLatin1String(name)); }

// Decodes the bytes with DecodeLanguageBytes before loading the lines, so the translations are
// read through the same decoding step as the program.
qvr::lang::TTextTable TableOf(const QByteArray& bytes) {
  qvr::lang::TTextTable table;
  table.LoadLines(qvr::lang::DecodeLanguageBytes(bytes));
  return table;
}

// The order in which the translations travel in the container.
const char* const kTranslationOrder[] = {
    "CATALAN.ini",   "CHINESEBIG5.INI", "DUTCH.ini",        "GERMAN.ini",    "HEBREW.ini",     "Japanese.INI",
    "MACEDONIAN.ini", "MAGYAR.ini",     "NORSK.ini",        "PORTUGUESE.ini", "RUSSIAN.ini",   "SLOVAK.ini",
    "SLOVENIAN.ini", "SPANISH.ini",     "SUOMI.ini",        "ROMANA.ini",    "UKRAINIAN.ini",  "SERBIAN.ini",
    "SVENSKA.ini",   "FRENCH.ini",      "POLISH.ini",       "BELARUSSIAN.ini", "ARABIC.ini",   "CZECH.ini",
    "CROATIAN_FUN.ini", "TURKISH.ini",  "GALEGO.ini",       "HELLENIC.ini",  "KOREAN.ini",     "RUSSIAN_2.ini",
    "VALENCIAN.ini", "CHINESEGB.ini",   "GERMAN_2.ini",     "lithuanian.ini", "italiano.ini"};

// What a translation must carry over from the English text unchanged:
// placeholders, escapes, "&&" and the HTML markup of the disc space labels.
std::string Marks(const QString& text) {
  // The alternatives are placeholders "<#...>", the opening and closing b, br and font tags, the
  // three percent escapes, and "&&". A single "%" or "&" is not a mark.
  static const QRegularExpression marks(QStringLiteral(R"(<#[^>]*>|</?(?:b|br|font)\b[^>]*>|%0D|%0A|%25|&&)"),
                                        QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  for (auto it = marks.globalMatch(text); it.hasNext();) found << it.next().captured().toLower();
  // Lowercasing and sorting make this a comparison of the same marks in any order and case, while
  // their count still matters. For example, "<B>x</b>" and "</b>y<b>" both give "</b> <b>".
  found.sort();
  return found.join(' ').toStdString();
}

// Whether a text may stay as in English: each of its words (outside
// placeholders and markup) is a unit or product name, or one of the words the
// language really shares with English.
bool MayStayEnglish(const QString& text, const QSet<QString>& shared_words) {
  // The lookup is case-sensitive: "AUDIO" is neutral but "Audio" is not, so "Audio" only passes
  // for a language that lists it as a shared word.
  static const QSet<QString> neutral = {"MB",  "GB", "min", "D",       "A",      "X",   "AUDIO",
                                        "CD",  "DVD", "DL", "BLU-RAY", "HD-DVD", "ISO", "MP3", "Quorvella"};
  static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
  // Hyphenated runs count as one word, so "BLU-RAY", "HD-DVD" and "e-mail" are looked up whole.
  static const QRegularExpression word(QStringLiteral("[A-Za-z]+(?:-[A-Za-z]+)*"));
  // Tags and placeholders are removed first, since both match "<[^>]*>", so names such as "b",
  // "br" or the "MB" in "<#MB>" are never checked as words.
  const QString plain = QString(text).remove(markup);
  for (auto it = word.globalMatch(plain); it.hasNext();) {
    const QString w = it.next().captured();
    if (!neutral.contains(w) && !shared_words.contains(w)) return false;
  }
  return true;
}

// Words a language really shares with English, by translation.
const QMap<QString, QSet<QString>>& SharedWords() {
  // Languages missing from this map get an empty set through value(), so only neutral words may
  // stay in English for them.
  static const QMap<QString, QSet<QString>> words = {
      {"GERMAN.ini", {"Info", "Max", "Medium", "Name", "OK"}},
      {"FRENCH.ini", {"Contact", "OK", "Type"}},
      {"SPANISH.ini", {"General", "NO", "No", "Error"}},
      {"Japanese.INI", {"OK"}},
      {"CATALAN.ini", {"General", "NO", "No", "Error"}},
      {"DUTCH.ini", {"Contact", "Help", "Item", "Medium", "OK", "Type", "DATA"}},
      {"PORTUGUESE.ini", {"Item", "OK"}},
      {"POLISH.ini", {"OK"}},
      {"CZECH.ini", {"OK", "DATA"}},
      {"SLOVAK.ini", {"OK"}},
      {"MAGYAR.ini", {"OK", "Audio"}},
      {"ROMANA.ini", {"Catalog", "Contact", "General", "OK"}},
      {"CROATIAN_FUN.ini", {"Info"}},
      {"GERMAN_2.ini", {"Info", "Medium", "Name", "OK", "Update"}},
      {"HELLENIC.ini", {"OK"}},
      {"NORSK.ini", {"DATA", "Info", "Medium", "OK", "Send", "Type"}},
      {"RUSSIAN_2.ini", {"OK"}},
      {"SUOMI.ini", {"OK"}},
      {"SVENSKA.ini", {"DATA", "Info", "Max", "Medium", "OK"}},
      {"italiano.ini", {"File", "Home", "Info", "Max", "NO", "No", "OK", "e-mail"}},
      {"BELARUSSIAN.ini", {"OK"}},
      {"VALENCIAN.ini", {"General", "NO", "No", "Error"}},
  };
  return words;
}

TEST(LanguageResources, ContainerHoldsReservedFirstAndEnglishLastAsInTheSourceTree) {
  // The container is expected to hold the reserved file first, English last, and the translations
  // between them, each byte for byte equal to its file in the source tree.
  const auto& files = qvr::app::EmbeddedFileStorage().Files();
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(files.front().Name, "languagereserved.ini");
  EXPECT_EQ(files.back().Name, "english.ini");
  EXPECT_EQ(QByteArray::fromStdString(files.front().Data), SourceFile("languagereserved.ini"));
  EXPECT_EQ(QByteArray::fromStdString(files.back().Data), SourceFile("english.ini"));
}

TEST(LanguageResources, ContainerCarriesEveryTranslationOfTheSourceTreeInShippingOrder) {
  const auto& files = qvr::app::EmbeddedFileStorage().Files();
  ASSERT_GE(files.size(), 2u);
  QStringList packed;
  // Only the entries between the first and the last are collected, so a container with exactly two
  // files yields no translations.
  for (std::size_t i = 1; i + 1 < files.size(); ++i) packed << QString::fromStdString(files[i].Name);
  QStringList present = QDir(QStringLiteral(QVR_RESOURCES_DIR "/languages")).entryList(QDir::Files);
  QStringList expected;
  for (const char* name : kTranslationOrder) {
    // removeAll returns how many names it removed, so only files actually in the languages folder
    // are expected, in the order of kTranslationOrder. Anything still left in present afterwards
    // is a file that the order list does not name.
    if (present.removeAll(QLatin1String(name)) > 0) expected << QLatin1String(name);
  }
  EXPECT_TRUE(present.isEmpty()) << "not a shipped name: " << present.join(' ').toStdString();
  EXPECT_EQ(packed.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
  for (std::size_t i = 1; i + 1 < files.size(); ++i) {
    // packed starts at the second container entry, so entry i corresponds to packed[i - 1].
    EXPECT_EQ(QByteArray::fromStdString(files[i].Data), SourceFile("languages/" + packed[int(i - 1)])) << files[i].Name;
  }
}

// Every translation: valid UTF-8 with CR LF lines, every English text of
// sections 1-27 present and translated, with the same placeholders, escapes
// and markup, and no "errors" section of its own.
TEST(LanguageResources, EveryTranslationCoversTheEnglishTextsWithTheirMarks) {
  const qvr::lang::TTextTable english = TableOf(SourceFile("english.ini"));
  const auto& files = qvr::app::EmbeddedFileStorage().Files();
  for (std::size_t i = 1; i + 1 < files.size(); ++i) {
    const QString name = QString::fromStdString(files[i].Name);
    SCOPED_TRACE(name.toStdString());
    const QByteArray bytes = QByteArray::fromStdString(files[i].Data);
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    EXPECT_FALSE(utf8.hasError());
    // A UTF-8 byte order mark at the start is refused.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // The counts are equal only when every LF is preceded by a CR.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));

    const qvr::lang::TTextTable translation = TableOf(bytes);
    const QSet<QString> shared = SharedWords().value(name);
    int texts = 0;
    for (const auto& section : english.Sections()) {
      // The English "errors" section is not expected in translations; the loop at the end checks
      // that none carries one.
      if (section.Name == QLatin1String("errors")) continue;
      for (const QString& line : section.Lines) {
        // The key is the text before the first '=', and the source is everything after it, so an
        // English text that contains '=' stays whole.
        if (line.startsWith(QLatin1String("//")) || !line.contains('=')) continue;
        const QString key = line.section('=', 0, 0);
        const QString source = line.section('=', 1);
        // English texts that are empty are skipped; a translation does not need them, for example
        // 11-62.
        if (source.isEmpty()) continue;
        const QString text = translation.Value(section.Name, key);
        const std::string id = QString(section.Name + QLatin1Char('-') + key).toStdString();
        ++texts;
        if (text.isEmpty()) {
          ADD_FAILURE() << id << " missing";
          continue;
        }
        EXPECT_EQ(Marks(text), Marks(source)) << id << ": " << text.toStdString();
        // A text identical to the English one fails only if it has a word that is neither neutral
        // nor shared for this language.
        if (text == source && !MayStayEnglish(source, shared)) {
          ADD_FAILURE() << id << " left in English: " << text.toStdString();
        }
      }
    }
    // The count guards against an English table that parsed to almost nothing, which would let
    // every translation pass unchecked.
    EXPECT_GT(texts, 500);
    for (const auto& section : translation.Sections()) EXPECT_NE(section.Name, QLatin1String("errors"));
  }
}

TEST(LanguageResources, TranslationCheckFlagsLostMarksAndUntranslatedWords) {
  // Each case says whether the translation keeps the same marks as the source.
  struct Case {
    const char* source;
    const char* text;
    bool marks_equal;
  } cases[] = {
      {"Erase in progress <#value> %", "Löschvorgang läuft <#value> %", true},
      {"Erase in progress <#value> %", "Löschvorgang läuft <#wert> %", false},
      {"Yes%0D%0ANo", "Ja Nein", false},
      {"100%25 done", "100% fertig", false},
      {"<b>Not<br>Ready</b>", "<b>Nicht bereit</b>", false},
      {"Quorvella CD && DVD", "Quorvella CD & DVD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Marks(QString::fromUtf8(c.text)) == Marks(QString::fromUtf8(c.source)), c.marks_equal) << c.text;
  }
  // Passes because the tags and the placeholder are removed and "MB" is neutral.
  EXPECT_TRUE(MayStayEnglish(QStringLiteral("<b><#MB></b> MB"), {}));
  EXPECT_TRUE(MayStayEnglish(QStringLiteral("<#minutes> / <#current_minutes> min AUDIO"), {}));
  // The same text passes or fails depending only on whether "DATA" is in the shared set.
  EXPECT_TRUE(MayStayEnglish(QStringLiteral("<#MB> / <#current_MB> MB DATA"), {"DATA"}));
  EXPECT_FALSE(MayStayEnglish(QStringLiteral("<#MB> / <#current_MB> MB DATA"), {"OK"}));
  EXPECT_FALSE(MayStayEnglish(QStringLiteral("<b>Not<br>Ready</b>"), {}));
  // "Audio" is shared, but "not" and "Present" are not, so the text may not stay in English.
  EXPECT_FALSE(MayStayEnglish(QStringLiteral("Audio not Present"), {"Audio"}));
}

// Every text the windows fetch by literal section and key, or name as a text
// constant, exists: section 0 in the reserved file, every other in the English
// file.
TEST(LanguageResources, EveryTextIdentifierUsedInTheCodeExists) {
  const qvr::lang::TTextTable reserved = TableOf(SourceFile("languagereserved.ini"));
  const qvr::lang::TTextTable english = TableOf(SourceFile("english.ini"));
  // Captures section and key when both are integer literals, in GetLangText or GetLangTextReplace
  // calls and in TTextId constants written with braces. The key must be followed by ',', ')' or
  // '}'. Calls whose arguments are variables are not matched.
  static const QRegularExpression identifier(QStringLiteral(
      R"((?:GetLangText(?:Replace)?\(|TTextId\s+\w+\s*\{)\s*(\d+)\s*,\s*(\d+)\s*[,)}])"));
  int uses = 0;
  for (const char* folder : {"app", "dialogs", "core"}) {
    // Scans every .cpp and .h file below app, dialogs and core, including subfolders.
    QDirIterator it(QStringLiteral(QVR_TEST_SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      const QString source = QString::fromUtf8(file.readAll());
      for (auto m = identifier.globalMatch(source); m.hasNext();) {
        const auto match = m.next();
        const QString section = match.captured(1), key = match.captured(2);
        // Only the exact capture "0" picks the reserved table; every other section number is
        // looked up in English.
        const auto& table = section == QLatin1String("0") ? reserved : english;
        EXPECT_FALSE(table.Value(section, key).isEmpty())
            << QDir(QStringLiteral(QVR_TEST_SOURCE_DIR)).relativeFilePath(path).toStdString() << ": text "
            << section.toStdString() << "-" << key.toStdString();
        ++uses;
      }
    }
  }
  EXPECT_GT(uses, 200);  // the scan found the calls and the constants at all
}

TEST(LanguageResources, EnglishFileHasEverySectionInOrderWithItsRemark) {
  const QByteArray bytes = SourceFile("english.ini");
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));  // CR LF throughout
  qvr::lang::TTextTable table;
  table.LoadLines(QString::fromUtf8(bytes));
  const auto& sections = table.Sections();
  // There are 28 sections: 1 to 27 in order at indices 0 to 26, and "errors" at index 27.
  ASSERT_EQ(sections.size(), 28u);
  for (int n = 1; n <= 27; ++n) {
    const auto& section = sections[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(section.Name, QString::number(n));
    // Section 27 is exempt from starting with a remark because its remark is the last line of
    // section 26.
    if (n != 27) {
      EXPECT_TRUE(!section.Lines.isEmpty() && section.Lines[0].startsWith("//")) << n;
    }
  }
  EXPECT_EQ(sections[25].Lines.last(), "//DiscSpaceInfos ... HTM labels");  // stands before [27]

  // SCSI sense texts: ASC * 256 + ASCQ, ascending, in upper case.
  const auto& errors = sections[27];
  EXPECT_EQ(errors.Name, "errors");
  ASSERT_EQ(errors.Lines.size(), 247);
  EXPECT_EQ(errors.Lines.first(), "512=NO SEEK COMPLETE");
  EXPECT_EQ(errors.Lines.last(), "29446=RMA/PMA IS ALMOST FULL");
  // Starting from 0 and requiring each key to be strictly greater than the previous one checks
  // ascending order, no duplicate keys and a positive first key.
  int previous = 0;
  for (const QString& line : errors.Lines) {
    const int key = line.section('=', 0, 0).toInt();
    EXPECT_GT(key, previous) << line.toStdString();
    EXPECT_EQ(line, line.toUpper()) << line.toStdString();
    previous = key;
  }

  // No text may carry a placeholder that is not closed.
  static const QRegularExpression open_placeholder("<#[^>]*(<|$)");
  for (const auto& section : sections) {
    for (const QString& line : section.Lines) EXPECT_FALSE(open_placeholder.match(line).hasMatch()) << line.toStdString();
  }
}

TEST(LanguageResources, ReservedAndSharedTextsAsShipped) {
  qvr::lang::TLanguage lang(qvr::app::EmbeddedFileStorage(), "/nonexistent/");
  // The texts are loaded from the embedded storage. The expected values below include the case
  // where an empty English text comes back as its "section-key" identifier.
  lang.LoadTextTables();
  struct Case {
    int section, key;
    const char* text;
  } cases[] = {
      {0, 0, "Quorvella CD & DVD"},
      {0, 3, "Quorvella CD && DVD"},
      {10, 0, "Quorvella ready!!!"},
      {11, 62, "11-62"},  // empty in English
      {11, 100, "No sessions found"},
      {17, 28, "Warning Some files aren't AUDIO files. Quorvella will use only valid audio files, other files will be "
               "skipped. Burn AUDIO?"},
      {12, 20, "\"<#file>\" converted!!!"},
      {3, 106, "To apply ASPI changes please press OK then close and restart Quorvella"},
      {27, 32, "<b>Current</b>"},
  };
  for (const Case& c : cases) EXPECT_EQ(lang.GetLangText(c.section, c.key), QString::fromUtf8(c.text)) << c.section << "-" << c.key;
  // Only the start is compared, because this text goes on past the question.
  EXPECT_TRUE(lang.GetLangText(0, 2).startsWith("Do you like Quorvella CD & DVD ?\r\n\r\nTo help us"));
}

}  // namespace
