#pragma once
// A TCP server on 127.0.0.1 (a free port) for tests: each accepted
// connection is handed, one after the other, to the handler on a thread of
// the server. Stops and joins when destroyed.

#include <functional>
#include <string>
#include <thread>

namespace qvr::testing {

class TLocalServer {
 public:
  using THandler = std::function<void(int fd)>;
  explicit TLocalServer(THandler handler);
  ~TLocalServer();
  int Port() const { return port_; }

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  THandler handler_;
  std::thread thread_;
};

// A line without its CR LF; false when the peer closed first.
bool ReadLine(int fd, std::string& line);
// Reads until `end` has been received (included); false when the peer closed first.
bool ReadUntil(int fd, const std::string& end, std::string& data);
bool ReadExactly(int fd, std::size_t count, std::string& data);
void SendText(int fd, const std::string& text);

}  // namespace qvr::testing
