#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velto::test {

// A helper program the test starts (a proxy, say); ended and reaped when it goes.
class ChildProcess {
  public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

  private:
    int pid_ = -1;
};

// Waits until 127.0.0.1:`port` accepts connections; false after `seconds`.
bool wait_for_port(std::uint16_t port, int seconds = 10);

}  // namespace velto::test
