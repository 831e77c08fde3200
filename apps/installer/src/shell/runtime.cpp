#include "shell/runtime.hpp"

namespace velto::shell {

Runtime::Runtime(unsigned workers) {
    for (unsigned i = 0; i < (workers == 0 ? 1 : workers); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

Runtime::~Runtime() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void Runtime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (...) {
            // Nobody waits for a spawned task, so there is nobody to tell.
        }
    }
}

}  // namespace velto::shell
