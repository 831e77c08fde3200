#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velto::platform {

// A TCP connection to the loopback address. Closed when dropped.
class TcpStream {
  public:
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&&) = delete;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Connects to 127.0.0.1:`port` within `timeout`: a non-blocking connect,
    // the socket back in blocking mode, then a wait for it to become writable
    // or to report an error. Nothing on any failure or time-out.
    static std::optional<TcpStream> connect_loopback(std::uint16_t port,
                                                     std::chrono::milliseconds timeout);

    // Bounds every later receive by `timeout`.
    bool set_receive_timeout(std::chrono::milliseconds timeout);

    // Sends all of `bytes`, repeating as needed; false on an error or a send
    // that writes nothing.
    bool send_all(std::string_view bytes);

    // Receives up to `buffer.size()` bytes: the count (0 when the peer has
    // closed), or nothing on an error or time-out.
    std::optional<std::size_t> receive(std::span<char> buffer);

  private:
    explicit TcpStream(std::intptr_t socket) : socket_(socket) {}
    std::intptr_t socket_ = -1;  // wide enough for a SOCKET too
};

}  // namespace velto::platform
