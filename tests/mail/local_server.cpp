#include "local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qvr::testing {

TLocalServer::TLocalServer(THandler handler) : handler_(std::move(handler)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Any failure to create, bind, listen or read back the address throws, so a constructed server
  // always has a port.
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 8) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      const int fd = accept(listen_fd_, nullptr, nullptr);
      // accept fails once the destructor shuts the listening socket down, and that ends the
      // thread.
      if (fd < 0) return;
      handler_(fd);
      close(fd);
    }
  });
}

TLocalServer::~TLocalServer() {
  shutdown(listen_fd_, SHUT_RDWR);  // wakes the accept
  thread_.join();
  close(listen_fd_);
}

bool ReadUntil(int fd, const std::string& end, std::string& data) {
  data.clear();
  char c;
  // Reads one byte at a time so that nothing past the end marker is consumed, which leaves the
  // body for ReadExactly.
  while (data.size() < end.size() || data.compare(data.size() - end.size(), end.size(), end) != 0) {
    if (read(fd, &c, 1) != 1) return false;
    data += c;
  }
  return true;
}

bool ReadLine(int fd, std::string& line) {
  if (!ReadUntil(fd, "\r\n", line)) return false;
  line.resize(line.size() - 2);
  return true;
}

bool ReadExactly(int fd, std::size_t count, std::string& data) {
  data.resize(count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = read(fd, data.data() + done, count - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void SendText(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising SIGPIPE.
    // Sending stops quietly at the first error.
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qvr::testing
