// Asking a question on a worker thread and waiting a limited time for the answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelta::startup {

// Runs `ask` on a new thread and waits at most `limit` for its answer. The answer lands in a
// one-slot mailbox that the worker owns jointly with the caller, so a late answer never blocks
// the worker and is simply dropped; the caller does not wait for the worker to end.
template <typename T>
std::optional<T> AnswerWithin(std::function<T()> ask, std::chrono::nanoseconds limit) {
  struct Mailbox {
    std::mutex m;
    std::condition_variable cv;
    std::optional<T> slot;
  };
  auto box = std::make_shared<Mailbox>();
  std::thread([box, ask = std::move(ask)] {
    T answer = ask();
    {
      std::lock_guard lock(box->m);
      box->slot.emplace(std::move(answer));
    }
    box->cv.notify_one();
  }).detach();

  std::unique_lock lock(box->m);
  if (!box->cv.wait_for(lock, limit, [&] { return box->slot.has_value(); })) return std::nullopt;
  return std::move(box->slot);
}

}  // namespace zelta::startup
