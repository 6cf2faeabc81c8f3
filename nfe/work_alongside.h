#pragma once
// Two pieces of work over one libxml2 document at once: one that only reads the tree runs on a
// second thread while the other runs on the calling thread. libxml2 allows several threads on a
// document as long as none changes what another reads; the callers name what each side touches.
#include <functional>
#include <future>
#include <system_error>
#include <utility>

namespace nfe {

// Work the caller wants done on the calling thread while a long read of the document goes on
// elsewhere; it runs exactly once, when first asked.
class WorkAlongside {
public:
    explicit WorkAlongside(std::function<void()> work) : work_(std::move(work)) {}
    bool empty() const { return !work_; }
    void run() {
        if (!work_) return;
        auto work = std::exchange(work_, nullptr);
        work();
    }

private:
    std::function<void()> work_;
};

// Runs readOnly on a second thread and alongside on this one, and returns readOnly's answer once
// both are done. With nothing alongside, or without a thread to be had, here.
template <class ReadOnly>
auto runBeside(ReadOnly readOnly, WorkAlongside& alongside) -> decltype(readOnly()) {
    if (alongside.empty()) return readOnly();
    std::future<decltype(readOnly())> elsewhere;
    try {
        elsewhere = std::async(std::launch::async, readOnly);
    } catch (const std::system_error&) {
        alongside.run();
        return readOnly();
    }
    alongside.run();  // should it throw, the future waits for the other thread before going
    return elsewhere.get();
}

}  // namespace nfe
