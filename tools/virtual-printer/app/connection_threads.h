#pragma once
// One thread per open connection, at most a given number at once; finished ones are joined as new ones
// come, the rest when the endpoint stops.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace ravo::vprinter {

class ConnectionThreads {
 public:
  ~ConnectionThreads() { join_all(); }

  std::size_t running() {
    reap();
    return threads_.size();
  }
  void start(std::function<void()> serve) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([serve = std::move(serve), done] {
                          serve();
                          *done = true;
                        }),
                        done});
  }
  void join_all() {
    for (auto& t : threads_) t.thread.join();
    threads_.clear();
  }

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (*it->done) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::list<Running> threads_;
};

}  // namespace ravo::vprinter
