#pragma once
// A job host that records what a job told it and answers its questions as
// the test says. Texts come back as "s<section>k<key>" and their values, so a
// test can look for them without the language files.

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "jobs/job_host.h"

class TFakeJobHost : public qvr::app::TJobHost {
 public:
  QString Text(qvr::lang::TTextId id, const QStringList& values = {}) override {
    return QStringLiteral("s%1k%2").arg(id.Section).arg(id.Key) +
           (values.isEmpty() ? QString() : " " + values.join(' '));
  }
  void Log(const QString& line) override { log << line; }
  void SetStatus(const QString& text) override { status = text; }
  bool Ask(const QString& caption, const QString& message) override {
    questions << caption;
    asked << message;
    return answer;
  }
  bool Confirm(qvr::config::TConfirmation which, const QString& caption, const QString&) override {
    confirmations.push_back(which);
    questions << caption;
    return confirm_answer;
  }
  void Tell(const QString& message) override { told << message; }
  int ChooseSession() override { return session_answer; }
  QString FileName(const QString&, bool) override { return file_answer; }
  void ShowProgress(const qvr::app::TProgressStart& start) override {
    phases.push_back(start.phase);
    progress_shown = true;
  }
  void UpdateProgress(std::int64_t position, std::int64_t, const QString&) override { positions.push_back(position); }
  bool ProgressShown() override { return progress_shown; }
  qvr::app::TEndChoices Choices() override { return choices; }
  void BeginHandOver() override { ++hand_overs; }
  void EndHandOver() override {}
  void ServeEvents() override {
    if (on_events) on_events();
  }
  void SetBusy(bool) override {}
  void Count(qvr::app::TJobKind kind, int) override { counted.push_back(kind); }
  void Finished(const qvr::app::TJobOutcome& result) override {
    outcomes.push_back(result);
    loop.quit();
  }

  // Runs the event loop until the job has finished (or `ms` have passed); true when it has.
  bool WaitForEnd(int ms = 120000) {
    if (outcomes.empty()) {
      QTimer::singleShot(ms, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return !outcomes.empty();
  }
  const qvr::app::TJobOutcome& Outcome() const { return outcomes.back(); }
  // Forgets what earlier jobs told; the answers stay.
  void ForgetWhatWasTold() {
    log.clear(), questions.clear(), asked.clear(), told.clear(), status.clear();
    confirmations.clear(), phases.clear(), positions.clear(), counted.clear(), outcomes.clear();
    hand_overs = 0;
  }
  bool Logged(const QString& prefix) const {
    return std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(prefix); });
  }

  // What the job told.
  QStringList log, questions, asked, told;
  QString status;
  std::vector<qvr::config::TConfirmation> confirmations;
  std::vector<qvr::app::TJobPhase> phases;
  std::vector<std::int64_t> positions;
  std::vector<qvr::app::TJobKind> counted;
  std::vector<qvr::app::TJobOutcome> outcomes;
  int hand_overs = 0;
  // How the host answers.
  bool answer = true;          // Yes/No questions
  bool confirm_answer = true;  // confirmations
  int session_answer = 0;
  QString file_answer;
  qvr::app::TEndChoices choices;
  bool progress_shown = false;  // a test sets it false to stand for the user closing the display
  std::function<void()> on_events;
  QEventLoop loop;
};
