/*
 * Implements the single-instance hand-over. InstancePlace finds a folder private to the user, and
 * TInstanceLock claims the first-instance role there. TInstanceServer listens on the socket,
 * answers each framed request at once and queues it for a handler that runs later from the event
 * loop. HandOverToRunningInstance is the later start's side: through TInstanceClient it sends a
 * restore request, then the encoded parameters. Every socket path is checked with lstat before it
 * is removed or connected to, so a path held by another user or by a non-socket is left alone.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

#include "command_line/command_text.h"

namespace qvr::app {

namespace {

// The header is two u32 values: the message id, then the payload length.
constexpr int kHeaderSize = 8;

QByteArray Frame(quint32 message, const QByteArray& payload) {
  // For example, message 0x80CA with an empty payload gives the 8 bytes CA 80 00 00 00 00 00 00.
  QByteArray frame(kHeaderSize, '\0');
  qToLittleEndian<quint32>(message, frame.data());
  qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), frame.data() + 4);
  return frame + payload;
}

QByteArray Answer(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian<quint32>(value, bytes.data());
  return bytes;
}

// A folder nobody but this user can enter: a real folder (not a link to
// one), owned by the user, with no rights for group or others.
bool IsPrivateFolder(const QString& path) {
  struct stat info = {};
  // lstat does not follow symbolic links, so a link pointing at a private folder reports as a link
  // and fails the S_ISDIR test below.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  // 077 masks the group and other permission bits: a folder with mode 0700 passes, 0755 does not.
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString InstanceName() {
  // The user id keeps users apart even when they share a socket folder, as they do under the
  // temporary folder fallback.
  QString name = QStringLiteral("QVR_Zem_Instance-%1").arg(getuid());
  const QByteArray home = qgetenv("QUORVELLA_HOME");
  if (!home.isEmpty()) {
    // canonicalPath resolves links and "..", so two spellings of one folder give one name. For a
    // folder that does not exist it is empty, and the raw variable is hashed instead.
    const QByteArray canonical = QDir(QString::fromLocal8Bit(home)).canonicalPath().toLocal8Bit();
    name += QLatin1Char('-') +
            QString::fromLatin1(QCryptographicHash::hash(canonical.isEmpty() ? home : canonical,
                                                         QCryptographicHash::Sha1).toHex().left(12));
  }
  return name;
}

TInstancePlace InstancePlace() {
  TInstancePlace place;
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR must pass the same private-folder test as the fallback before it is used.
  if (folder.isEmpty() || !IsPrivateFolder(folder)) {
    // The temporary folder is shared: the program's own folder in it must be
    // made by this user and stay closed to everyone else.
    folder = QDir::tempPath() + QStringLiteral("/quorvella-%1").arg(::getuid());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    if (!IsPrivateFolder(folder)) {
      place.Error = QStringLiteral("%1 is not a folder of this user's alone").arg(folder);
      return place;
    }
  }
  place.Folder = folder;
  place.Socket = folder + QLatin1Char('/') + InstanceName();
  place.Lock = place.Socket + QStringLiteral(".lock");
  return place;
}

TSocketPath CheckSocketPath(const QString& path) {
  struct stat info = {};
  // Any lstat failure counts as Free, not only a path that does not exist.
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return TSocketPath::Free;
  // Anything other than a socket owned by this uid is Foreign, including a plain file of the
  // user's own.
  return S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() ? TSocketPath::Own : TSocketPath::Foreign;
}

TInstanceLock::TInstanceLock() = default;
TInstanceLock::~TInstanceLock() = default;

bool TInstanceLock::TryAcquire(const TInstancePlace& place) {
  // A later call after a success keeps the held lock and reports true again.
  if (lock_) return true;
  // An empty Folder means InstancePlace failed, so no lock file is tried.
  if (place.Folder.isEmpty()) return false;
  auto lock = std::make_unique<QLockFile>(place.Lock);
  lock->setStaleLockTime(0);  // only a lock whose process is gone is stale
  // A timeout of 0 makes one attempt without waiting for another process to let go.
  if (!lock->tryLock(0)) return false;
  // The lock is kept only on success; otherwise the local QLockFile is destroyed and lock_ stays
  // null, so a later try can start fresh.
  lock_ = std::move(lock);
  return true;
}

TInstanceServer::TInstanceServer(Answerer answerer, QObject* parent)
    : QObject(parent), answerer_(std::move(answerer)), server_(new QLocalServer(this)) {
  // UserAccessOption limits access to the socket file to its owning user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::OnNewConnection);
}

TInstanceServer::~TInstanceServer() = default;

void TInstanceServer::SetHandler(Handler handler) {
  handler_ = std::move(handler);
  // Messages queued before any handler existed are drained from here.
  ScheduleDrain();
}

bool TInstanceServer::Listen(const QString& path, QString* error) {
  switch (CheckSocketPath(path)) {
    case TSocketPath::Foreign:
      // Someone else's socket (or file) at our name: never remove it, never
      // talk to it.
      if (error) *error = QStringLiteral("%1 belongs to another user or is no socket").arg(path);
      return false;
    case TSocketPath::Own:
      // Only the lock holder listens, so a socket of ours left here is stale.
      QLocalServer::removeServer(path);
      break;
    case TSocketPath::Free:
      break;
  }
  if (server_->listen(path)) return true;
  if (error) *error = QStringLiteral("%1: %2").arg(path, server_->errorString());
  return false;
}

bool TInstanceServer::IsListening() const { return server_->isListening(); }

void TInstanceServer::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Each connection gets its own buffer. The readyRead lambda shares it, so a partial frame
    // survives from one signal to the next.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] { Read(socket, *buffer); });
    if (socket->bytesAvailable() > 0) Read(socket, *buffer);  // bytes that came with the connection
  }
}

void TInstanceServer::Read(QLocalSocket* socket, QByteArray& buffer) {
  buffer += socket->readAll();
  // The loop handles several frames that arrive in one read, answering and queueing each in turn.
  while (buffer.size() >= kHeaderSize) {
    const quint32 message = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
    // A length above kMaxPayload drops the buffered bytes and cuts the connection instead of
    // waiting for that many bytes.
    if (length > kMaxPayload) {
      buffer.clear();
      socket->abort();
      return;
    }
    // The sum is done in 64 bits. An incomplete frame stays buffered: a header giving length 10
    // with 15 bytes buffered needs 18, so Read waits for more.
    if (static_cast<quint64>(buffer.size()) < kHeaderSize + static_cast<quint64>(length)) return;
    QByteArray payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    // Without an answerer the answer is 0, the value of kAnswerIgnored.
    const quint32 answer = answerer_ ? answerer_(message) : 0;
    // The answer goes out before the handler runs, so the sender does not wait on dialogs the
    // handler may open.
    socket->write(Answer(answer));
    pending_.push_back({message, std::move(payload), answer});
    ScheduleDrain();
  }
}

void TInstanceServer::ScheduleDrain() {
  // drain_scheduled_ keeps at most one queued Drain call outstanding.
  if (drain_scheduled_ || pending_.empty() || !handler_) return;
  drain_scheduled_ = true;
  // Drain runs from the event loop after the current socket notification has returned.
  QMetaObject::invokeMethod(this, &TInstanceServer::Drain, Qt::QueuedConnection);
}

void TInstanceServer::Drain() {
  // The flag is cleared first so messages arriving during a handler can schedule another Drain;
  // that call stops at the draining_ check, and this loop picks the messages up.
  drain_scheduled_ = false;
  // A handler that runs a dialog lets later messages arrive; they wait in the
  // queue and this loop takes them once the handler has returned.
  if (draining_) return;
  draining_ = true;
  while (!pending_.empty() && handler_) {
    // Each message is taken off the queue before the call, so a handler that re-enters the event
    // loop never gets it twice.
    const TPending next = std::move(pending_.front());
    pending_.pop_front();
    handler_(next.Message, next.Payload, next.Answer);
  }
  draining_ = false;
}

TInstanceClient::TInstanceClient() = default;
TInstanceClient::~TInstanceClient() = default;

bool TInstanceClient::Connected() const { return socket_ && socket_->state() == QLocalSocket::ConnectedState; }

bool TInstanceClient::Connect(const QString& path, int wait_ms) {
  // Each call replaces any earlier socket.
  socket_ = std::make_unique<QLocalSocket>();
  socket_->connectToServer(path);
  return socket_->waitForConnected(wait_ms);
}

bool TInstanceClient::Send(quint32 message, const QByteArray& payload, quint32& answer, int wait_ms) {
  if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) return false;
  QElapsedTimer timer;
  timer.start();
  // The time left in the one wait_ms budget, never below 1 ms, so no wait call gets 0, or -1,
  // which Qt treats as waiting without limit.
  const auto left = [&] { return std::max<qint64>(1, wait_ms - timer.elapsed()); };
  socket_->write(Frame(message, payload));
  while (socket_->bytesToWrite() > 0) {
    if (timer.elapsed() >= wait_ms || !socket_->waitForBytesWritten(static_cast<int>(left()))) return false;
  }
  // An answer is exactly 4 bytes; extra bytes stay unread.
  while (socket_->bytesAvailable() < 4) {
    if (timer.elapsed() >= wait_ms || !socket_->waitForReadyRead(static_cast<int>(left()))) return false;
  }
  // read(4) consumes only this answer.
  answer = qFromLittleEndian<quint32>(socket_->read(4).constData());
  return true;
}

THandOverResult HandOverToRunningInstance(const QString& socket_path, const QStringList& parameters,
                                          int answer_wait_ms) {
  // The path is checked first, so nothing is ever sent to another user's socket or to a
  // non-socket.
  switch (CheckSocketPath(socket_path)) {
    case TSocketPath::Foreign:
      return THandOverResult::Refused;
    case TSocketPath::Free:
      return THandOverResult::NotServing;
    case TSocketPath::Own:
      break;
  }
  TInstanceClient client;
  // The connection gets a fixed 1000 ms, whatever answer_wait_ms is.
  if (!client.Connect(socket_path, 1000)) return THandOverResult::NotServing;
  // An instance that ends while it is asked closes the connection without an
  // answer: it took nothing, and the next try meets its successor or the lock.
  const auto failed = [&client] { return client.Connected() ? THandOverResult::NoAnswer : THandOverResult::Closing; };
  quint32 answer = 0;
  if (!client.Send(kMsgRestoreAndRaise, {}, answer, answer_wait_ms)) return failed();
  // An instance that is closing is not sent the parameters.
  if (answer == kAnswerClosing) return THandOverResult::Closing;
  const QByteArray payload = EncodeHandOver(parameters);
  // An empty encoding leaves nothing to hand over, and the restore alone completes the job.
  if (payload.isEmpty()) return THandOverResult::Taken;
  if (!client.Send(kMsgCommandText, payload, answer, answer_wait_ms)) return failed();
  if (answer == kAnswerClosing) return THandOverResult::Closing;
  // Any answer other than Ignored or Closing counts as Taken.
  return answer == kAnswerIgnored ? THandOverResult::Ignored : THandOverResult::Taken;
}

}  // namespace qvr::app
