#pragma once
// Sends one e-mail on a thread of its own and deletes itself when done.
// Fill the fields, then start(). Status lines are added to the status
// window's list on the user-interface thread (dropped when there is none or
// it has gone) and also emitted as StatusPosted.

#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

#include "mail/mx_resolver.h"

class QListWidget;

class TSendEmailThread : public QThread {
  Q_OBJECT
 public:
  explicit TSendEmailThread(QObject* parent = nullptr);

  QPointer<QListWidget> StatusWindow;
  QString Server;
  int Port = 25;
  QString UserName, Password;
  QString Subject;
  QString Sender;
  QString Body;
  QStringList Recipients;
  QStringList BlindCopies;
  QStringList Attachments;
  bool HtmlBody = false;
  bool DirectDelivery = false;
  bool ReadReceipt = false;
  QString SentPrefix, FailedPrefix, StartText, EndText;
  // Answers the MX questions of direct delivery; the system's DNS when empty.
  std::shared_ptr<qvr::mail::TMxResolver> Resolver;
  long ResponseTimeoutMs = 60000;

  // Asks the thread to end: no further recipient is tried and a transfer in
  // progress is abandoned.
  void Terminate() { stop_ = true; }

 Q_SIGNALS:
  void StatusPosted(const QString& line);

 protected:
  void run() override;

 private:
  std::atomic<bool> stop_{false};
};
