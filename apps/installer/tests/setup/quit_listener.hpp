#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velto::test {

// A loopback listener for one quit exchange: it reads the request line,
// sends the answer (in pieces a moment apart, when given several), then
// closes the connection or, with `hold_open`, keeps it open until it is
// dropped.
class QuitListener {
  public:
    explicit QuitListener(std::string answer, bool hold_open = false)
        : QuitListener(std::vector<std::string>{std::move(answer)}, hold_open) {}
    explicit QuitListener(std::vector<std::string> pieces, bool hold_open = false)
        : pieces_(std::move(pieces)), hold_open_(hold_open) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) ||
            ::listen(listener_, 4) ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length)) {
            throw std::runtime_error("cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~QuitListener() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    QuitListener(const QuitListener&) = delete;
    QuitListener& operator=(const QuitListener&) = delete;

    std::uint16_t port() const { return port_; }
    bool connected() const { return connected_; }
    // The request as received; read it only after the exchange.
    const std::string& request() const { return request_; }

  private:
    // Waits for `fd` to be readable while not asked to stop.
    bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&entry, 1, 10) > 0) {
                return true;
            }
        }
        return false;
    }

    void serve() {
        if (!readable(listener_)) {
            return;
        }
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        connected_ = true;
        char c = 0;
        while (readable(client) && ::recv(client, &c, 1, 0) == 1) {
            request_ += c;
            if (c == '\n') {
                break;
            }
        }
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ::send(client, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
        }
        if (hold_open_) {
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ::close(client);
    }

    std::vector<std::string> pieces_;
    bool hold_open_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::string request_;
    std::thread thread_;
};

}  // namespace velto::test
