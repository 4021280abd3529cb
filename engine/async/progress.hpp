#pragma once
// Progress reporting: Report() may be called from any thread. Progress runs its handler later on
// the main thread, in the order of the reports; ImmediateProgress runs it at once on the
// reporting thread (when the order against other events of that thread matters, as in tests).

#include <functional>
#include <memory>

#include "engine/async/main_thread.hpp"

namespace engine {

template <class T>
class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void Report(const T& value) = 0;
};

template <class T>
class Progress : public IProgress<T> {
public:
    explicit Progress(std::function<void(const T&)> handler)
        : handler_(std::make_shared<std::function<void(const T&)>>(std::move(handler))) {}
    void Report(const T& value) override {
        auto handler = handler_;
        MainThread::TryPost([handler, value] { (*handler)(value); });
    }

private:
    std::shared_ptr<std::function<void(const T&)>> handler_;
};

template <class T>
class ImmediateProgress : public IProgress<T> {
public:
    explicit ImmediateProgress(std::function<void(const T&)> handler) : handler_(std::move(handler)) {}
    void Report(const T& value) override { handler_(value); }

private:
    std::function<void(const T&)> handler_;
};

}  // namespace engine
