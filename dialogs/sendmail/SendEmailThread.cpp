/*
 * Copies the fields filled before start() into one mail job on the worker thread and hands it to
 * SendMail with the chosen MX resolver and the stop flag. Each status line is emitted from the
 * worker and also posted to the user-interface thread for the status list.
 */
#include "sendmail/SendEmailThread.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <QListWidget>

#include "mail/smtp_sender.h"

namespace {

std::vector<std::string> Utf8List(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& item : list) out.push_back(item.toStdString());
  return out;
}

}  // namespace

// The object deletes itself once run returns, so nothing may touch it after it finishes.
TSendEmailThread::TSendEmailThread(QObject* parent) : QThread(parent) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TSendEmailThread::run() {
  qvr::mail::TMailJob job;
  job.Message.Sender = Sender.toStdString();
  job.Message.Recipients = Utf8List(Recipients);
  job.Message.Subject = Subject.toStdString();
  job.Message.Body = Body.toStdString();
  job.Message.HtmlBody = HtmlBody;
  job.Message.ReadReceipt = ReadReceipt;
  for (const QString& path : Attachments) job.Message.Attachments.push_back(QFile::encodeName(path).toStdString());
  job.BlindCopies = Utf8List(BlindCopies);
  job.Server = Server.toStdString();
  job.Port = Port;
  job.UserName = UserName.toStdString();
  job.Password = Password.toStdString();
  job.DirectDelivery = DirectDelivery;
  job.Texts = {SentPrefix.toStdString(), FailedPrefix.toStdString(), StartText.toStdString(), EndText.toStdString()};
  job.ResponseTimeoutMs = ResponseTimeoutMs;
  // The overall limit is at least five response timeouts: 60000 ms per answer gives at least
  // 300000 ms.
  job.TotalTimeoutMs = std::max(job.TotalTimeoutMs, 5 * ResponseTimeoutMs);

  qvr::mail::TSystemMxResolver system_resolver;
  // The local system resolver serves only when no Resolver was set, and lives only as long as this
  // call.
  qvr::mail::TMxResolver& resolver = Resolver ? *Resolver : system_resolver;
  const QPointer<QListWidget> window = StatusWindow;
  qvr::mail::SendMail(
      job, resolver,
      [this, window](const std::string& text) {
        const QString line = QString::fromStdString(text);
        Q_EMIT StatusPosted(line);
        // The list belongs to the user-interface thread; add there, if it still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, line] {
              if (window) window->addItem(line);
            },
            Qt::QueuedConnection);
      },
      stop_);
}
