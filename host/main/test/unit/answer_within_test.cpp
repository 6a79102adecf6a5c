/*
 * Checks both outcomes of AnswerWithin: an answer that beats the limit is returned, and one that
 * misses it is dropped while its worker still runs to its end.
 */
#include "main/portable/answer_within.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace zelta::startup {
namespace {
using namespace std::chrono_literals;

TEST(AnswerWithin, AnswerInTimeIsDelivered) {
  auto got = AnswerWithin<std::string>([] { return std::string("120.0.1"); }, 10s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "120.0.1");
}

TEST(AnswerWithin, LateAnswerIsDroppedAndNeverBlocksTheWorker) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Shared with the worker, which may outlive this test's scope.
  auto workerDone = std::make_shared<std::promise<void>>();
  auto done = workerDone->get_future();
  auto got = AnswerWithin<std::string>(
      [gate, workerDone] {
        gate.wait();
        // Makes `done` ready only when the thread exits, after the late answer was returned, so
        // the wait below proves that delivery did not block the worker.
        workerDone->set_value_at_thread_exit();
        return std::string("late");
      },
      20ms);
  EXPECT_FALSE(got.has_value());
  release.set_value();
  // The worker delivers into the abandoned mailbox and ends on its own.
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace zelta::startup
