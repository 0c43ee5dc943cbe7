// A person's first run: the real client on its own X server against the test server playing
// the demonstration, driven by real key events. The records exchanged are compared with what
// the script says; screenshots of each step are kept beside the test program.
#include "demoscript.h"
#include "krstest.h"
#include "testrecords.h"
#include "testserver.h"
#include "testserverdemo.h"
#include "testserversession.h"
#include "xtestkeyboard.h"
#include "xvfbdisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>

using namespace TestRecords;

namespace {

QByteArray logContent(const QString &home)
{
    QByteArray content;
    QDirIterator files(home + QStringLiteral("/krs"), {QStringLiteral("*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            content += file.readAll();
    }
    return content;
}

// The whole X screen, the client's windows included, kept in the build folder.
void keepScreenshot(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(folder + QStringLiteral("/demorun_") + name + QStringLiteral(".png")));
}

// Whether anything but the bare black root window is on the screen: a window is mapped.
bool screenShowsAWindow()
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().scaled(64, 40);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (qGray(screen.pixel(x, y)) > 16)
                return true;
        }
    }
    return false;
}

QList<QByteArray> receivedOf(const TestServer &server, char group, quint8 number)
{
    TestServerSession *session = server.lastSession();
    return session ? session->receivedOf(group, number) : QList<QByteArray>();
}

} // namespace

class TstDemoRun : public QObject
{
    Q_OBJECT

private slots:
    void keyboardReachesTheFocusedWindow();
    void aPersonLogsInAndStartsTheDemonstration();
};

void TstDemoRun::keyboardReachesTheFocusedWindow()
{
    // What the person types must arrive as typed, capitals and signs included, or every step
    // below would wait in vain.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb");
    XTestKeyboard keyboard;
    QString reason;
    if (!keyboard.open(&reason))
        QSKIP(qPrintable(reason));
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&edit, 30000));
    edit.setFocus();
    QVERIFY(keyboard.type(QStringLiteral("Anna B. <x@y>")));
    QTRY_COMPARE_WITH_TIMEOUT(edit.text(), QStringLiteral("Anna B. <x@y>"), 30000);
    QVERIFY(keyboard.tap("BackSpace"));
    QTRY_COMPARE_WITH_TIMEOUT(edit.text(), QStringLiteral("Anna B. <x@y"), 30000);
}

void TstDemoRun::aPersonLogsInAndStartsTheDemonstration()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb: the client runs as a process of its own on a real X server");
    XTestKeyboard keyboard;
    QString reason;
    if (!keyboard.open(&reason))
        QSKIP(qPrintable(reason));

    QString error;
    const auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    QVERIFY2(script, qPrintable(error));
    TestServer server;
    QVERIFY(server.listen());
    TestServerDemo demo(server, *script);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess krs;
    krs.setProcessEnvironment(environment);
    // The password is typed on the login page, never given on the command line; -nb: no host
    // discovery, whose datagrams would leave this machine.
    krs.start(QStringLiteral(KRS_EXECUTABLE_PATH),
              {QStringLiteral("-r=127.0.0.1:") + QString::number(server.port()), QStringLiteral("-b=tester"),
               QStringLiteral("-nb")});
    QVERIFY2(krs.waitForStarted(), qPrintable(krs.errorString()));
    const auto stop = qScopeGuard([&krs, &home] {
        krs.kill();
        krs.waitForFinished(30000);
        // The client's log goes beside the screenshots, for a person looking into a failed run.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        QFile log(folder + QStringLiteral("/demorun_krs.log"));
        if (log.open(QIODevice::WriteOnly))
            log.write(logContent(home.path()));
    });

    QTRY_VERIFY_WITH_TIMEOUT(logContent(home.path()).contains("Hauptfenster wird angezeigt."), 60000);
    // A person types once the window is there; keys sent before it is mapped would be lost.
    QTRY_VERIFY_WITH_TIMEOUT(screenShowsAWindow(), 30000);
    keepScreenshot(QStringLiteral("1_login_page"));

    // The page puts the cursor into the first empty field, the password; Return presses "Anmelden".
    QVERIFY(keyboard.type(QStringLiteral("geheim")));
    QVERIFY(keyboard.tap("Return"));
    const bool loggedIn = QTest::qWaitFor(
        [&] { return !receivedOf(server, 'a', 2).isEmpty() || krs.state() != QProcess::Running; }, 30000);
    QCOMPARE(krs.state(), QProcess::Running);
    if (!loggedIn)
        keepScreenshot(QStringLiteral("2_no_login"));
    QVERIFY2(loggedIn, "the login page took no typed password");
    QCOMPARE(receivedOf(server, 'a', 2).size(), 1);
    QCOMPARE(server.lastLoginRequest().user, QByteArray("tester"));
    QCOMPARE(server.lastLoginRequest().password, QByteArray("geheim"));
    QVERIFY(!logContent(home.path()).contains("geheim"));
    keepScreenshot(QStringLiteral("2_logged_in"));

    // Once logged in the client asks for its program, and the script's program start goes out.
    QTRY_VERIFY_WITH_TIMEOUT(!receivedOf(server, 'c', 1).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!demo.journal().isEmpty(), 30000);
    const TestServerDemo::Played start = demo.journal().first();
    QCOMPARE(start.rule, 0);
    QCOMPARE(groupOf(start.received), 'c');
    QCOMPARE(start.sent.size(), script->rules().first().records.size());
    // The client confirms the program record with its program reply, which opens the windows.
    QTRY_VERIFY_WITH_TIMEOUT(demo.journal().size() >= 2, 30000);
    const TestServerDemo::Played windows = demo.journal().at(1);
    QCOMPARE(windows.rule, 1);
    QCOMPARE(groupOf(windows.received), 'r');
    QCOMPARE(numberOf(windows.received), quint8(2));
    QCOMPARE(windows.sent.size(), script->rules().at(1).records.size());
    keepScreenshot(QStringLiteral("3_demonstration"));
    QCOMPARE(krs.state(), QProcess::Running);

    // The form's first field has the keyboard. A name is typed; the first button's shortcut takes
    // the keyboard from the field, which hands in its value: the server echoes the name and
    // answers the button with a new greeting.
    QVERIFY(keyboard.type(QStringLiteral("Anna")));
    QVERIFY(keyboard.tapWithControl("d"));
    const auto echoed = [&demo] {
        const QList<TestServerDemo::Played> journal = demo.journal();
        return std::any_of(journal.cbegin(), journal.cend(), [](const TestServerDemo::Played &entry) {
            return field<qint32>(entry.received, 12) == 10 && entry.received.at(18) == 2;
        });
    };
    const auto answeredFor = [&demo](qint32 evsub) {
        const QList<TestServerDemo::Played> played = demo.journal();
        return std::count_if(played.cbegin(), played.cend(), [evsub](const TestServerDemo::Played &entry) {
            return groupOf(entry.received) == 'e' && field<qint32>(entry.received, 12) == evsub
                && entry.received.at(18) == 11;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(echoed(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(20), 1, 30000);
    const QList<TestServerDemo::Played> journal = demo.journal();
    const auto entry = std::find_if(journal.cbegin(), journal.cend(), [](const TestServerDemo::Played &played) {
        return field<qint32>(played.received, 12) == 10 && played.received.at(18) == 2;
    });
    QCOMPARE(textField(entry->received, 112, 256), QByteArray("Anna"));
    QCOMPARE(groupOf(entry->sent.first()), 'g');
    QCOMPARE(numberOf(entry->sent.first()), quint8(12));
    QCOMPARE(textField(entry->sent.first(), 280, 2048), QByteArray("Anna"));
    const auto counted = std::find_if(journal.cbegin(), journal.cend(), [](const TestServerDemo::Played &played) {
        return field<qint32>(played.received, 12) == 20 && played.received.at(18) == 11;
    });
    QCOMPARE(groupOf(counted->sent.first()), 'g');
    QCOMPARE(numberOf(counted->sent.first()), quint8(10));
    keepScreenshot(QStringLiteral("4_name_echoed"));
    keepScreenshot(QStringLiteral("5_button_pressed"));

    // The dialog by its shortcut; its Ok has the keyboard, Return answers and the server closes it.
    QVERIFY(keyboard.tapWithControl("k"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(21), 1, 30000);
    QCOMPARE(krs.state(), QProcess::Running);
    QTest::qWait(500); // a person looks at the dialog before answering it
    keepScreenshot(QStringLiteral("6_dialog"));
    QVERIFY(keyboard.tap("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(30), 1, 30000);
    QCOMPARE(krs.state(), QProcess::Running);
    keepScreenshot(QStringLiteral("7_dialog_answered"));
}

int main(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    XvfbDisplay xvfb;
    if (!xvfb.start())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TstDemoRun tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_demorun.moc"
