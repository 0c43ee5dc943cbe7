// Entry points for the client's tests: every test runs offscreen with HOME in a fresh
// temporary folder, so no test reads or writes the real user's settings, logs or caches.
#pragma once

#include "testregistry.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace KrsTest {

// Points HOME at a temporary folder that lives as long as the returned object.
inline std::unique_ptr<QTemporaryDir> isolateHome()
{
    auto home = std::make_unique<QTemporaryDir>();
    if (!home->isValid())
        qFatal("cannot create a temporary HOME");
    qputenv("HOME", home->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home->path() + QStringLiteral("/.cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return home;
}

// A wait's limit stretched by how much slower than idle the machine runs (KRS_TEST_SLOWDOWN, in
// percent, as scripts/test measures it before a suite; at most tenfold, never shorter): a condition
// the processors are slow to bring about is not a failure, and a wait that ends when its condition
// holds costs a passing test nothing. Read at each wait, which a test of the stretch relies on.
inline int stretchedWait(int milliseconds)
{
    const int percent = qBound(100, qEnvironmentVariableIntValue("KRS_TEST_SLOWDOWN"), 1000);
    return int(qint64(milliseconds) * percent / 100);
}

// A thread's end, waited for within a stretched bound: a thread that never ends fails the check
// that waits for it, with its reason, instead of holding the class until its limit.
inline bool endsInTime(QThread *thread, int milliseconds = 30000)
{
    return thread->wait(unsigned(stretchedWait(milliseconds)));
}

} // namespace KrsTest

// A test class of the folder's test program, run under the name of its source file (tst_<name>)
// by a function of the program's own (int name(int argc, char *argv[])) in place of main.
#define KRS_TEST_RUN(function) static const bool function##Registered = TestRegistry::add(__FILE__, function)

#define KRS_TEST_MAIN_IMPL(TestObject, AppType)                                                    \
    static int run##TestObject(int argc, char *argv[])                                             \
    {                                                                                              \
        const auto home = KrsTest::isolateHome();                                                  \
        AppType app(argc, argv);                                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    KRS_TEST_RUN(run##TestObject);

// A test with widgets (QApplication).
#define KRS_TEST_MAIN(TestObject) KRS_TEST_MAIN_IMPL(TestObject, QApplication)
// A test without widgets that still needs an event loop (QCoreApplication).
#define KRS_TEST_CORE_MAIN(TestObject) KRS_TEST_MAIN_IMPL(TestObject, QCoreApplication)

// Every QTRY_ wait, with or without a limit of its own, follows the machine's measured slowness.
// A condition that does not come within its limit fails there with what stands instead: Qt's
// second wait of twice the limit, only to say whether the limit was too short, made a failing
// check of the default 20 s wait a minute long, as long as a class's whole limit, so the class
// ran out of time instead of naming the check.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                   \
    const int qt_test_timeoutValue = KrsTest::stretchedWait(timeout);                              \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;       \
    {                                                                                              \
        QTRY_LOOP_IMPL((expr), qt_test_timeoutValue, qt_test_step);                                \
    }

// Waits end as soon as their condition holds, so a long limit costs a passing test nothing; Qt's
// five seconds are short for a loaded machine (two cores, the sanitizer build).
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// Qt Test's own entry points register their class the same way, so that no test defines main.
#undef QTEST_MAIN
#define QTEST_MAIN(TestObject) KRS_TEST_MAIN(TestObject)
#undef QTEST_GUILESS_MAIN
#define QTEST_GUILESS_MAIN(TestObject) KRS_TEST_CORE_MAIN(TestObject)
#undef QTEST_APPLESS_MAIN
#define QTEST_APPLESS_MAIN(TestObject) KRS_TEST_CORE_MAIN(TestObject)
