// Loopback TCP on Windows: Winsock, select for the connect time-out and
// SO_RCVTIMEO for the receive time-out.
#include "platform/tcp.hpp"

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace velto::platform {

namespace {

// Winsock must be started once per process before any socket call; it stays
// started until the process ends.
bool start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool set_blocking(SOCKET socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    return ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

// Waits up to `timeout` for a connect in progress to finish; true when it
// succeeded. Windows reports a failed connect as an exception, not as writable.
bool finish_connect(SOCKET socket, std::chrono::milliseconds timeout) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    const long long ms = std::clamp<long long>(timeout.count(), 0, INT_MAX);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    if (select(0, nullptr, &writable, &failed, &limit) <= 0 || FD_ISSET(socket, &failed)) {
        return false;
    }
    int error = 0;
    int length = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) ==
               0 &&
           error == 0;
}

SOCKET native(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

}  // namespace

TcpStream::~TcpStream() {
    if (native(socket_) != INVALID_SOCKET) {
        closesocket(native(socket_));
    }
}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : socket_(std::exchange(other.socket_, static_cast<std::intptr_t>(INVALID_SOCKET))) {}

std::optional<TcpStream> TcpStream::connect_loopback(std::uint16_t port,
                                                     std::chrono::milliseconds timeout) {
    if (!start_winsock()) {
        return std::nullopt;
    }
    const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return std::nullopt;
    }
    TcpStream stream(static_cast<std::intptr_t>(socket));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!set_blocking(socket, false)) {
        return std::nullopt;
    }
    const int result =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const bool in_progress = result != 0 && WSAGetLastError() == WSAEWOULDBLOCK;
    if ((result != 0 && !in_progress) || !set_blocking(socket, true)) {
        return std::nullopt;
    }
    if (in_progress && !finish_connect(socket, timeout)) {
        return std::nullopt;
    }
    return stream;
}

bool TcpStream::set_receive_timeout(std::chrono::milliseconds timeout) {
    // Milliseconds as a DWORD; zero would mean no time-out at all.
    const DWORD ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 1, INT_MAX));
    return setsockopt(native(socket_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms),
                      sizeof ms) == 0;
}

bool TcpStream::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int sent = ::send(native(socket_), bytes.data(), chunk, 0);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::optional<std::size_t> TcpStream::receive(std::span<char> buffer) {
    const int size = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    const int received = ::recv(native(socket_), buffer.data(), size, 0);
    if (received < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(received);
}

}  // namespace velto::platform
