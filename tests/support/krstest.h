// Entry points for the client's tests: every test runs offscreen with HOME in a fresh
// temporary folder, so no test reads or writes the real user's settings, logs or caches.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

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

} // namespace KrsTest

#define KRS_TEST_MAIN_IMPL(TestObject, AppType)                                                    \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        const auto home = KrsTest::isolateHome();                                                  \
        AppType app(argc, argv);                                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// A test with widgets (QApplication).
#define KRS_TEST_MAIN(TestObject) KRS_TEST_MAIN_IMPL(TestObject, QApplication)
// A test without widgets that still needs an event loop (QCoreApplication).
#define KRS_TEST_CORE_MAIN(TestObject) KRS_TEST_MAIN_IMPL(TestObject, QCoreApplication)
