#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace velto::shell {
namespace {

TEST(Runtime, SpawnedTasksRunOnWorkersAtTheSameTime) {
    Runtime runtime(2);
    // Two tasks that each wait for the other can only both succeed side by side.
    std::promise<void> first, second;
    auto first_started = first.get_future().share();
    auto second_started = second.get_future().share();
    std::promise<bool> first_saw, second_saw;
    runtime.spawn([&] {
        first.set_value();
        first_saw.set_value(second_started.wait_for(std::chrono::seconds(10)) ==
                            std::future_status::ready);
    });
    runtime.spawn([&] {
        second.set_value();
        second_saw.set_value(first_started.wait_for(std::chrono::seconds(10)) ==
                             std::future_status::ready);
    });
    EXPECT_TRUE(first_saw.get_future().get());
    EXPECT_TRUE(second_saw.get_future().get());
}

TEST(Runtime, ATaskThatThrowsDoesNotStopItsWorker) {
    Runtime runtime(1);
    runtime.spawn([] { throw std::runtime_error("dropped"); });
    std::promise<void> after;
    runtime.spawn([&] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Runtime, DroppingTheRunTimeLetsQueuedTasksFinish) {
    std::atomic<int> ran{0};
    {
        Runtime runtime(1);
        for (int i = 0; i < 20; ++i) {
            runtime.spawn([&] { ++ran; });
        }
    }
    EXPECT_EQ(ran, 20);
}

TEST(Runtime, BlockingCallsYieldTheirResultOrAJoinFailure) {
    Runtime runtime(1);
    EXPECT_EQ(runtime.spawn_blocking([] { return 42; }).get().value(), 42);
    EXPECT_TRUE(runtime.spawn_blocking([] {}).get().ok());

    auto failed =
        runtime.spawn_blocking([]() -> int { throw std::runtime_error("steps broke"); }).get();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "steps broke");
    auto odd = runtime.spawn_blocking([] { throw 5; }).get();
    ASSERT_FALSE(odd.ok());
    EXPECT_FALSE(odd.error().message.empty());
}

}  // namespace
}  // namespace velto::shell
