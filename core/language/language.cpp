/*
 * Serves translated texts from three tables: a reserved one answering section 0, English as the
 * fallback, and the current language read from a file in the languages folder. LoadTextTables
 * fills the reserved and English tables from storage once, and SetLanguage calls it before
 * choosing a language. A text missing everywhere becomes "section-key", and escapes are decoded
 * last. The class can also copy stored translations into the folder and list the languages that
 * storage holds.
 */
#include "language/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qvr::lang {

namespace {

// Matches any name ending in ".ini" regardless of case, except the reserved entry.
bool IsLanguageEntry(const QString& name) {
  return name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) &&
         name.compare(QLatin1String(kReservedEntry), Qt::CaseInsensitive) != 0;
}

// completeBaseName drops only the last suffix, so "Foo.Bar.ini" becomes "FOO.BAR".
QString LanguageNameOf(const QString& entry) { return QFileInfo(entry).completeBaseName().toUpper(); }

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves any previous file as it was.
bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

}  // namespace

TLanguage::TLanguage(const storage::TFileStorage& storage, QString languages_folder)
    : storage_(storage), folder_(std::move(languages_folder)) {}

void TLanguage::LoadTextTables() {
  // Loads only once; later calls keep the current language's table instead of clearing it.
  if (tables_loaded_) return;
  reserved_.LoadLines(DecodeLanguageBytes(ReadStoredFile(QLatin1String(kReservedEntry))));
  english_.LoadLines(DecodeLanguageBytes(ReadStoredFile(QLatin1String(kEnglishEntry))));
  current_.Clear();
  tables_loaded_ = true;
}

QString TLanguage::RawText(const QString& section, const QString& key) const {
  if (section == QLatin1String("0")) return reserved_.Value(section, key);
  // When English is current, the current table is skipped, even if it still holds an earlier
  // language.
  if (current_name_ != QLatin1String(kEnglish)) {
    QString text = current_.Value(section, key);
    if (!text.isEmpty()) return text;
  }
  return english_.Value(section, key);
}

QString TLanguage::GetLangText(const QString& section, const QString& key) const {
  QString text = RawText(section, key);
  // For example, section "5" and key "12" with no text anywhere produce "5-12".
  if (text.isEmpty()) text = section + QLatin1Char('-') + key;
  return DecodeEscapes(std::move(text));
}

QString TLanguage::GetLangText(int section, int key) const {
  return GetLangText(QString::number(section), QString::number(key));
}

QString TLanguage::GetLangTextReplace(const QString& section, const QString& key,
                                      const QStringList& replacements) const {
  QString text = GetLangText(section, key);
  for (const QString& line : replacements) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Skips lines without '=' or with an empty name. Only the first '=' splits, so "%n=a=b"
    // replaces "%n" with "a=b".
    if (equals <= 0) continue;
    text.replace(line.left(equals), line.mid(equals + 1), Qt::CaseInsensitive);
  }
  return text;
}

QString TLanguage::GetLangTextReplace(int section, int key, const QStringList& replacements) const {
  return GetLangTextReplace(QString::number(section), QString::number(key), replacements);
}

QByteArray TLanguage::ReadStoredFile(const QString& name) const {
  const std::string data = storage_.ReadStoredFile(name.toStdString());
  return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

bool TLanguage::WriteEnglishFile() const {
  return WriteWholeFile(folder_ + QStringLiteral("ENGLISH.INI"), english_.Normalised().toUtf8());
}

QString TLanguage::FindLanguageFile(const QString& name) const {
  const QString wanted = name.toUpper() + QStringLiteral(".INI");
  // Broken links are listed too: such a language exists but cannot be read.
  QStringList files;
  for (const QFileInfo& info : QDir(folder_).entryInfoList(QDir::Files | QDir::System)) {
    if (info.isFile() || info.isSymLink()) files.append(info.fileName());
  }
  // An exact name wins over one that differs in case.
  for (const QString& file : files) {
    if (file == wanted) return folder_ + file;
  }
  for (const QString& file : files) {
    if (file.toUpper() == wanted) return folder_ + file;
  }
  return {};
}

// The save callback runs each time the current name changes. If the file is found but cannot be
// opened, it runs twice, once with the language and once with English.
void TLanguage::SetLanguage(const QString& name, const std::function<void()>& save) {
  auto make_current = [&](const QString& language) {
    current_name_ = language;
    if (save) save();
  };
  LoadTextTables();
  WriteEnglishFile();  // a failure leaves the folder without it; lookups are unaffected
  const QString upper = name.toUpper();
  if (upper == QLatin1String(kEnglish)) {
    make_current(upper);
    return;
  }
  const QString path = FindLanguageFile(upper);
  if (path.isEmpty()) return;  // unknown language: everything stays as it was
  make_current(upper);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    make_current(QString::fromLatin1(kEnglish));
    return;
  }
  current_.LoadLines(DecodeLanguageBytes(file.readAll()));
}

bool TLanguage::InstallTranslations() const {
  bool last_written = false;
  QDir().mkpath(folder_);
  for (const storage::TStoredFile& entry : storage_.Files()) {
    const QString name = QString::fromStdString(entry.Name);
    if (!IsLanguageEntry(name)) continue;
    const QByteArray bytes(entry.Data.data(), static_cast<qsizetype>(entry.Data.size()));
    // Only the result of the last write is kept, so earlier failures go unreported. The result is
    // false when storage holds no language entries.
    last_written = WriteWholeFile(folder_ + LanguageNameOf(name) + QStringLiteral(".INI"), bytes);
  }
  return last_written;
}

QStringList TLanguage::ContainerLanguages() const {
  QStringList names;
  for (const storage::TStoredFile& entry : storage_.Files()) {
    const QString name = QString::fromStdString(entry.Name);
    if (IsLanguageEntry(name)) names.append(LanguageNameOf(name));
  }
  // Sorting happens before removing duplicates. Because names are already upper case, stored
  // entries that differ only in case collapse into one.
  names.sort();
  names.removeDuplicates();
  return names;
}

}  // namespace qvr::lang
