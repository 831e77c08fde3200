// When the program has answered an event: as soon as its handlers have
// returned, unless it took deferrals; then when the last one completes.
#pragma once

#include <functional>
#include <memory>

#include "com.hpp"

namespace standin {

class Answer : public std::enable_shared_from_this<Answer> {
  public:
    explicit Answer(std::function<void()> answered) : answered_(std::move(answered)) {}

    // A deferral for the program: the answer waits until it completes.
    ICoreWebView2Deferral* defer();
    // Called once every handler of the event has returned.
    void handlers_returned();

  private:
    friend struct Deferral;
    void complete_one();
    void settle();

    std::function<void()> answered_;
    int pending_ = 0;
    bool returned_ = false;
};

}  // namespace standin
