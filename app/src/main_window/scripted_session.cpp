/*
 * Lets a second process drive the window through files in a folder: messages, confirmations,
 * Yes/No and file questions are redirected to answers read from the answers file, modal windows
 * are recorded by class name, and a 50 ms timer clicks the burn mode window and rewrites
 * state.json when the gathered state changes. Commands from a later start are bracketed by
 * BeforeMessage and AfterMessage, so each is listed and then marked handled. The destructor
 * removes every hook it installed.
 */
#include "main_window/scripted_session.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include "main_window/FormMasterQVR.h"
#include "command_line/command_text.h"
#include "single_instance.h"

namespace qvr::app {

namespace {

constexpr int kCheckEveryMs = 50;

// Every node below `node` as its path inside the compilation, in tree order;
// folders end with a slash.
void AppendTree(const TQueueNode& node, const QString& prefix, QJsonArray& out) {
  // Recursion descends only into folders, passing the child's path with its slash as the prefix,
  // so file b in folder a appears as "a/b".
  for (const auto& child : node.Children) {
    const QString path = prefix + child->Item.Name + (child->Item.IsFolder ? QStringLiteral("/") : QString());
    out.append(path);
    if (child->Item.IsFolder) AppendTree(*child, path, out);
  }
}

}  // namespace

std::unique_ptr<TScriptedSession> TScriptedSession::FromEnvironment(TFormMasterQVR& window) {
  const QString folder = qEnvironmentVariable("QVR_SCRIPTED_SESSION");
  if (folder.isEmpty()) return nullptr;
  return std::make_unique<TScriptedSession>(window, folder);
}

TScriptedSession::TScriptedSession(TFormMasterQVR& window, QString folder)
    : window_(window), folder_(std::move(folder)), timer_(new QTimer(this)) {
  window_.MessageSink = [this](const QString& text) { Record(notices_, text); };
  window_.SetConfirmAnswerer([this](const QString& caption, const QString&, bool&) {
    Record(questions_, caption);
    // Anything but a case-insensitive "yes", no answer included, counts as No.
    return NextAnswer().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ? TWarningAnswer::Yes
                                                                                : TWarningAnswer::No;
  });
  TFormMasterQVR::TModalAnswers answers;
  answers.YesNo = [this](const QString& caption, const QString&) {
    Record(questions_, caption);
    return NextAnswer().compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
  };
  answers.FileName = [this](const QString& title, bool) {
    Record(questions_, title);
    // When the file holds no answer, the empty string is returned as the file name.
    return NextAnswer();
  };
  answers.Window = [this](QDialog* dialog) { Record(windows_, QString::fromLatin1(dialog->metaObject()->className())); };
  window_.SetModalAnswers(std::move(answers));

  connect(timer_, &QTimer::timeout, this, [this] {
    ChooseBurnMode();
    WriteIfChanged();
  });
  timer_->start(kCheckEveryMs);
  // A first state is written at once, before the first tick.
  WriteIfChanged();
}

TScriptedSession::~TScriptedSession() {
  window_.MessageSink = nullptr;
  window_.SetConfirmAnswerer(nullptr);
  window_.SetModalAnswers({});
}

void TScriptedSession::BeforeMessage(quint32 message, const QByteArray& payload, quint32 answer) {
  // Only command-text messages are noted; others leave commands_ and current_command_ untouched.
  if (message != kMsgCommandText) return;
  const QStringList parameters = DecodeHandOver(payload);
  QJsonObject command;
  command.insert(QStringLiteral("text"), parameters.join(QLatin1Char(' ')));
  command.insert(QStringLiteral("parameters"), QJsonArray::fromStringList(parameters));
  // True when the message was answered as ignored or a progress window already exists.
  command.insert(QStringLiteral("during_operation"), answer == kAnswerIgnored || window_.ProgressWindowExists());
  command.insert(QStringLiteral("handled"), false);
  // The index of the new entry, so AfterMessage marks this same entry handled.
  current_command_ = commands_.size();
  commands_.append(command);
  WriteIfChanged();
}

void TScriptedSession::AfterMessage() {
  // The bounds check covers messages that added no entry, after which current_command_ is still
  // -1.
  if (current_command_ >= 0 && current_command_ < commands_.size()) {
    QJsonObject command = commands_[current_command_].toObject();
    command.insert(QStringLiteral("handled"), true);
    commands_[current_command_] = command;
  }
  current_command_ = -1;
  WriteIfChanged();
}

QString TScriptedSession::NextAnswer() {
  QString answer = TakeAnswer();
  // Any answer other than "hold" returns at once, an empty one included.
  if (answer.compare(QLatin1String("hold"), Qt::CaseInsensitive) != 0) return answer;
  // Held open the way a dialog is: an event loop of its own runs meanwhile.
  holding_ = true;
  WriteIfChanged();
  QEventLoop loop;
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    // Each poll takes the next line; an empty file keeps the loop running, and any non-empty
    // answer ends it and is returned.
    answer = TakeAnswer();
    if (!answer.isEmpty()) loop.quit();
  });
  poll.start(kCheckEveryMs);
  loop.exec();
  holding_ = false;
  WriteIfChanged();
  return answer;
}

void TScriptedSession::ChooseBurnMode() {
  static const std::pair<const char*, const char*> kChoices[] = {
      {"data", "ButtonBurnData"}, {"audio", "ButtonBurnAudio"}, {"cancel", "ButtonCancel"}};
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() != QLatin1String("FormSelectBurnMode") || !widget->isVisible()) continue;
    // Only peeked at, so an answer that names no button stays in the file for the next question.
    const QString answer = TakeAnswer(false).toLower();
    for (const auto& [word, button_name] : kChoices) {
      auto* button = widget->findChild<QPushButton*>(QLatin1String(button_name));
      // The answer must match a word and that button must exist; only then is the answer taken,
      // the window recorded and the button clicked.
      if (answer != QLatin1String(word) || !button) continue;
      TakeAnswer();
      Record(windows_, QString::fromLatin1(widget->metaObject()->className()));
      button->click();
      return;
    }
  }
}

QString TScriptedSession::TakeAnswer(bool take) {
  QFile file(folder_ + QStringLiteral("/answers"));
  // A missing or unreadable answers file means no answer.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
  if (lines.isEmpty()) return {};
  // Leading blank lines are skipped, so the answer is the first non-empty line, trimmed.
  const QString answer = QString::fromUtf8(lines.takeFirst().trimmed());
  if (!take) return answer;
  // The remaining lines are written back through QSaveFile, replacing the file in one step; if it
  // cannot be opened the answer is still returned and stays in the file.
  QSaveFile rest(file.fileName());
  if (rest.open(QIODevice::WriteOnly)) {
    rest.write(lines.join('\n'));
    rest.commit();
  }
  return answer;
}

void TScriptedSession::Record(QJsonArray& list, const QString& text) {
  list.append(text);
  WriteIfChanged();
}

QByteArray TScriptedSession::StateJson() const {
  QJsonArray tree;
  AppendTree(*window_.Compilation().Root(), QString(), tree);
  QJsonObject state;
  state.insert(QStringLiteral("tree"), tree);
  state.insert(QStringLiteral("running"), window_.ProgressWindowExists());
  state.insert(QStringLiteral("questions"), questions_);
  state.insert(QStringLiteral("holding"), holding_);
  state.insert(QStringLiteral("notices"), notices_);
  state.insert(QStringLiteral("windows"), windows_);
  state.insert(QStringLiteral("commands"), commands_);
  state.insert(QStringLiteral("data_burns"), window_.Settings().DataBurnCount);
  state.insert(QStringLiteral("audio_burns"), window_.Settings().AudioBurnCount);
  state.insert(QStringLiteral("erases"), window_.Settings().EraseCount);
  state.insert(QStringLiteral("log"), QString(window_.LogHtml() + window_.PendingLog()));
  return QJsonDocument(state).toJson();
}

void TScriptedSession::WriteIfChanged() {
  const QByteArray json = StateJson();
  // The comparison is with the last committed text; a failed open or commit leaves written_
  // unchanged, so the next call tries again.
  if (json == written_) return;
  QSaveFile file(folder_ + QStringLiteral("/state.json"));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(json);
  if (file.commit()) written_ = json;
}

}  // namespace qvr::app
