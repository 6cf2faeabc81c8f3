// The Qt tests' waiting helper: a wait for something that never happens fails the test, and
// one for something that comes later returns as soon as it comes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "tests/support/qt_app.h"
#include "tests/support/qt_wait.h"

TEST(QtWait, AWaitForWhatNeverHappensFails) {
    fixture::qtApp();
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(fixture::waitFor([] { return false; }, 50)), "waitFor");
}

TEST(QtWait, ReturnsWhenTheConditionComes) {
    fixture::qtApp();
    bool fired = false;
    QTimer::singleShot(30, [&fired] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(fixture::waitFor([&fired] { return fired; }, 5000));
    EXPECT_LT(clock.elapsed(), 4000);
}
