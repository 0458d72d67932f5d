#pragma once
// One running program per user and program folder.
//
// The first start takes a lock file and serves a local socket, both in a
// folder only the user can enter (XDG_RUNTIME_DIR, else a 0700 folder of the
// user's own under the temporary folder). A later start connects, asks the
// first to come to the front, hands over its parameters and ends as soon as
// the first instance has taken them; the first instance handles them
// afterwards from its own event loop, in the order they came.
// Each request is a frame: message (u32), payload length (u32), payload; each
// answer is one u32. All integers are little-endian.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace qvr::app {

// The messages the first instance understands.
inline constexpr quint32 kMsgReinitDataBurner = 0x0BD1;
inline constexpr quint32 kMsgQueryInstance = 0x80C9;
inline constexpr quint32 kMsgRestoreAndRaise = 0x80CA;
inline constexpr quint32 kMsgCommandText = 0x80CB;  // payload: command_text.h EncodeHandOver
inline constexpr quint32 kInstanceAnswer = 234539;  // answer to kMsgQueryInstance
// Answers to kMsgCommandText.
inline constexpr quint32 kAnswerIgnored = 0;  // a disc operation runs; the command is dropped
inline constexpr quint32 kAnswerTaken = 1;    // queued; handled in order
inline constexpr quint32 kAnswerClosing = 2;  // the program is stopping; start anew once it has ended

// Frames larger than this are refused; command texts are far smaller.
inline constexpr quint32 kMaxPayload = 64u * 1024 * 1024;

// The name of the instance socket and lock: "QVR_Zem_Instance" and the user
// id, plus a digest of QUORVELLA_HOME when it is set, since a separate program
// folder is a separate installation.
QString InstanceName();

// Where the lock and the socket live. Folder is empty (and Error says why)
// when no folder private to the user could be found or made.
struct TInstancePlace {
  QString Folder;
  QString Socket;
  QString Lock;
  QString Error;
};
TInstancePlace InstancePlace();

// Whether a socket path may be used: free, a socket of this user, or taken
// by something else (another user's file, or not a socket at all).
enum class TSocketPath { Free, Own, Foreign };
TSocketPath CheckSocketPath(const QString& path);

// Holds the lock of the first instance for the whole process.
class TInstanceLock {
 public:
  TInstanceLock();
  ~TInstanceLock();
  // True when this process is the first instance (the lock was free or stale).
  bool TryAcquire(const TInstancePlace& place);

 private:
  std::unique_ptr<QLockFile> lock_;
};

// Serves the requests of later starts. Each message is answered at once by
// the answerer (which must not run an event loop) and queued; the handler
// runs the queue from the event loop, one message after the other, never
// inside the socket's notification, so a sender that goes away early, or a
// handler that runs a dialog, cannot pull the socket from under it.
class TInstanceServer : public QObject {
  Q_OBJECT
 public:
  using Answerer = std::function<quint32(quint32 message)>;
  // Gets the answer the sender was given, so that what it was told holds.
  using Handler = std::function<void(quint32 message, const QByteArray& payload, quint32 answer)>;
  explicit TInstanceServer(Answerer answerer, QObject* parent = nullptr);
  ~TInstanceServer() override;
  // Messages taken before there is a handler wait for it.
  void SetHandler(Handler handler);
  // Listens on the socket path; false (with `error`) when the path belongs to
  // someone else or listening fails.
  bool Listen(const QString& path, QString* error);
  bool IsListening() const;

 private:
  void OnNewConnection();
  void Read(QLocalSocket* socket, QByteArray& buffer);
  void ScheduleDrain();
  void Drain();

  Answerer answerer_;
  Handler handler_;
  QLocalServer* server_;
  struct TPending {
    quint32 Message;
    QByteArray Payload;
    quint32 Answer;
  };
  std::deque<TPending> pending_;
  bool draining_ = false;
  bool drain_scheduled_ = false;
};

// A later start's side of the hand-over.
class TInstanceClient {
 public:
  TInstanceClient();
  ~TInstanceClient();
  // Connects within `wait_ms`; false when no instance listens there.
  bool Connect(const QString& path, int wait_ms);
  // Sends one message and waits up to `wait_ms` for its answer; false when
  // the connection fails or no answer comes in time.
  bool Send(quint32 message, const QByteArray& payload, quint32& answer, int wait_ms = 15000);
  // False once the other side has closed the connection.
  bool Connected() const;

 private:
  std::unique_ptr<QLocalSocket> socket_;
};

enum class THandOverResult {
  Taken,       // the running instance has the parameters
  Ignored,     // it runs a disc operation and dropped them
  Closing,     // it is stopping; try again once it has ended
  NotServing,  // nobody listens (the first instance is starting, or ended)
  NoAnswer,    // connected, but no answer in time
  Refused,     // the socket path belongs to someone else: nothing was sent
};

// Restore, then (when there are any) the parameters.
THandOverResult HandOverToRunningInstance(const QString& socket_path, const QStringList& parameters,
                                          int answer_wait_ms = 15000);

}  // namespace qvr::app
