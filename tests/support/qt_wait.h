#pragma once
// Waiting in a Qt test: runs Qt's events until the condition holds or the time is up, and says
// which. Check the result (EXPECT_TRUE / ASSERT_TRUE): Qt's own QTRY_* macros return from the
// test function without failing a GoogleTest test, so a wait that never ends would pass.
#include <QTest>
#include <functional>

namespace fixture {

[[nodiscard]] inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Lets Qt handle what is queued (layouts, fetches a view asks for) for a short while.
inline void processEventsFor(int ms) { QTest::qWait(ms); }

}  // namespace fixture
