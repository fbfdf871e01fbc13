#pragma once

#include <functional>
#include <stdexcept>
#include <utility>

// Runs its clean-up step once when it goes out of scope.
class ScopeGuard {
public:
    template <typename F>
    explicit ScopeGuard(F&& onExit) : onExit_(std::forward<F>(onExit)) {
        if (!onExit_) {
            throw std::invalid_argument("ScopeGuard needs a callable");
        }
    }
    ~ScopeGuard() {
        auto f = std::move(onExit_);
        f();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    std::function<void()> onExit_;
};
