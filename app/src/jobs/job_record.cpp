/*
 * Turns a job record into JSON and back, and keeps that JSON in the program folder while a job
 * runs. Begin writes the file at once and starts a timer. The timer rewrites the file with the
 * bytes written so far, but only when that number has changed. End stops the timer and deletes the
 * file. After that, LeftOver and Forget can read or remove a file that an earlier process left
 * behind. InterruptedJobText turns such a record into the message the user reads.
 */
#include "jobs/job_record.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QTimer>

#include "compilation/size_text.h"
#include "language/language.h"
#include "language/text_ids.h"

namespace qvr::app {

namespace {

// The record sits directly under the program folder, because the constructor appends this name to
// the folder text as it is.
constexpr const char* kFileName = "running-job.json";
// The record on disk is refreshed every 3 s at most, so after a crash its written bytes can lag
// the real ones by up to that long.
constexpr int kUpdateMs = 3000;

// Negative byte counts are shown as 0, because the formatter takes an unsigned size.
QString Size(qint64 bytes) { return FormatSize(kUnitAuto, 2, static_cast<uint64_t>(std::max<qint64>(bytes, 0))); }

}  // namespace

QByteArray TJobRecord::ToJson() const {
  QJsonObject o;
  o["kind"] = Kind;
  o["drive"] = Drive;
  o["medium"] = Medium;
  o["volume"] = Volume;
  o["closeDisc"] = CloseDisc;
  o["totalBytes"] = TotalBytes;
  o["writtenBytes"] = WrittenBytes;
  o["files"] = Files;
  o["largestFile"] = LargestFile;
  o["largestFileBytes"] = LargestFileBytes;
  o["started"] = Started.toString(Qt::ISODate);
  return QJsonDocument(o).toJson();
}

// Returns no record when the text is not a JSON object or has no kind. Any other missing field
// keeps its default: empty text, false, 0, or an invalid start time.
std::optional<TJobRecord> TJobRecord::FromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  TJobRecord r;
  r.Kind = o["kind"].toString();
  if (r.Kind.isEmpty()) return std::nullopt;
  r.Drive = o["drive"].toString();
  r.Medium = o["medium"].toString();
  r.Volume = o["volume"].toString();
  r.CloseDisc = o["closeDisc"].toBool();
  r.TotalBytes = o["totalBytes"].toInteger();
  r.WrittenBytes = o["writtenBytes"].toInteger();
  r.Files = o["files"].toInt();
  r.LargestFile = o["largestFile"].toString();
  r.LargestFileBytes = o["largestFileBytes"].toInteger();
  r.Started = QDateTime::fromString(o["started"].toString(), Qt::ISODate);
  return r;
}

TJobRecorder::TJobRecorder(QString program_folder, QObject* timer_parent)
    : path_(program_folder + QLatin1String(kFileName)), timer_(new QTimer(timer_parent)) {
  timer_->setInterval(kUpdateMs);
  // The timer is also the context of the connection, so the lambda lives only as long as the timer
  // does.
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
    if (!running_ || !written_) return;
    const qint64 written = written_();
    // An unchanged count skips the write, so a stalled job does not rewrite the file every 3 s.
    if (written == record_.WrittenBytes) return;
    record_.WrittenBytes = written;
    Save();
  });
}

void TJobRecorder::Begin(const TJobRecord& record, std::function<qint64()> written) {
  record_ = record;
  // A record given without a start time gets the current time.
  if (!record_.Started.isValid()) record_.Started = QDateTime::currentDateTime();
  written_ = std::move(written);
  running_ = true;
  // The file is saved before the timer starts, so it exists from the first moment of the job and
  // not only after the first 3 s.
  Save();
  timer_->start();
}

void TJobRecorder::End() {
  // A second End, or an End without Begin, does nothing; it leaves any left-over file for Forget.
  if (!running_) return;
  running_ = false;
  timer_->stop();
  QFile::remove(path_);
}

void TJobRecorder::Save() {
  // Replaced in one step, so a power loss leaves the old record or the new one.
  QSaveFile file(path_);
  if (file.open(QIODevice::WriteOnly) && file.write(record_.ToJson()) >= 0) file.commit();
}

std::optional<TJobRecord> TJobRecorder::LeftOver() const {
  // While this process runs a job, the file is its own record, not a left-over one.
  if (running_) return std::nullopt;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // At most 1 MiB is read (1 << 20 bytes); a longer file is cut off and will most likely fail to
  // parse.
  return TJobRecord::FromJson(file.read(1 << 20));
}

void TJobRecorder::Forget() {
  if (!running_) QFile::remove(path_);
}

QString InterruptedJobText(const lang::TLanguage& texts, const TJobRecord& r) {
  static const QHash<QString, lang::TTextId> kKinds = {{"data", lang::kTextLogJobDataBurn},
                                                       {"image", lang::kTextLogJobImageBurn},
                                                       {"audio", lang::kTextLogJobAudioBurn},
                                                       {"erase", lang::kTextLogJobErase}};
  // An unknown kind is described as a data burn.
  const QString kind = lang::Text(texts, kKinds.value(r.Kind, lang::kTextLogJobDataBurn));
  const QString started = QLocale().toString(r.Started, QLocale::ShortFormat);
  QString text =
      lang::TextReplace(texts, lang::kTextLogJobInterrupted,
                        {"<#job>=" + kind, "<#time>=" + started, "<#device>=" + r.Drive, "<#medium>=" + r.Medium});
  // An erase reports no byte counts; it only suggests erasing again.
  if (r.Kind == QLatin1String("erase")) return text + "\n\n" + lang::Text(texts, lang::kTextLogEraseAgain);
  text += "\n\n" + lang::TextReplace(texts, lang::kTextLogJobWrittenPart,
                                     {"<#written>=" + Size(r.WrittenBytes), "<#total>=" + Size(r.TotalBytes)});
  // The largest file is named only when it has a name and a positive size.
  if (!r.LargestFile.isEmpty() && r.LargestFileBytes > 0)
    text += "\n" + lang::TextReplace(texts, lang::kTextLogJobLargestFile,
                                     {"<#filename>=" + r.LargestFile, "<#size>=" + Size(r.LargestFileBytes)});
  return text + "\n\n" + lang::Text(texts, lang::kTextLogShowDiscInfoQuestion);
}

}  // namespace qvr::app
