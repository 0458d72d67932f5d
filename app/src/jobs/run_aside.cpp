#include "jobs/run_aside.h"

#include <QEventLoop>
#include <atomic>
#include <thread>

namespace qvr::app {

bool RunAside(const std::function<bool()>& job) {
  QEventLoop loop;
  std::atomic<bool> result{false};
  std::thread worker([&] {
    result = job();
    // Queued, so a job that ends before the loop runs still ends it.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  return result;
}

}  // namespace qvr::app
