// A person's first run: the real client on its own X server against the test server playing
// the demonstration, driven by real key and pointer events from login to the program's end. The
// records exchanged are compared with what the script says; screenshots of each step are kept
// beside the test program.
#include "krstest.h"

#include "builtfiles.h"
#include "demoscript.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserver.h"
#include "testserverdemo.h"
#include "testserverfiles.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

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

// The client saves its main window's place once the window is up.
bool mainWindowShown(const QString &home)
{
    const QSettings settings(home + QStringLiteral("/krs/config/krs.conf"), QSettings::IniFormat);
    return settings.contains(QStringLiteral("GENERALS/MainAppWindowGeometry"));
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

// Whether the client's log says the focus went to the element last of all ("gfeld(evsub =10, ...").
bool focusedIn(const QString &home, const QByteArray &element)
{
    const QByteArray log = logContent(home);
    const int last = log.lastIndexOf("gelement set focus: ");
    return last >= 0 && log.indexOf(element, last) == last + int(qstrlen("gelement set focus: "));
}

QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The screen once the client has painted what it was asked to: two pictures a quarter of a
// second apart that agree. A picture taken while an earlier change is still being painted would
// make that change look like part of the next one.
QImage settledScreen()
{
    QImage last = screenImage();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        QTest::qWait(250);
        const QImage now = screenImage();
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

// Whether a rule of the script answered a record of that type.
bool playedOn(const TestServerDemo &demo, char group, quint8 number)
{
    const QList<TestServerDemo::Played> journal = demo.journal();
    return std::any_of(journal.cbegin(), journal.cend(), [group, number](const TestServerDemo::Played &entry) {
        return groupOf(entry.received) == group && numberOf(entry.received) == number;
    });
}

// The close button at the right end of the topmost window's header: the dark strokes of its
// cross in the header's last few dozen pixels.
QPoint closeButtonOf(const QImage &screen)
{
    int top = -1;
    int right = -1;
    for (int y = 0; y < screen.height() && top < 0; ++y) {
        for (int x = screen.width() - 1; x >= 0; --x) {
            if (qGray(screen.pixel(x, y)) > 16) {
                top = y;
                break;
            }
        }
    }
    if (top < 0)
        return QPoint();
    const int row = top + 12;
    for (int x = screen.width() - 1; x >= 0 && right < 0; --x) {
        if (qGray(screen.pixel(x, row)) > 16)
            right = x;
    }
    QPoint sum;
    int count = 0;
    for (int y = top + 2; y < top + 40 && y < screen.height(); ++y) {
        QPoint rowSum;
        int inRow = 0;
        for (int x = qMax(0, right - 48); x < right - 4; ++x) {
            if (qGray(screen.pixel(x, y)) < 96) {
                rowSum += QPoint(x, y);
                ++inRow;
            }
        }
        // A row dark all across is the header's edge, not the cross.
        if (inRow < 24) {
            sum += rowSum;
            count += inRow;
        }
    }
    return count > 0 ? sum / count : QPoint();
}

// The key a field's tooltip in the script tells the person to press ("... press Tab: ..."), as
// the X server names it; empty when the field or its advice is missing.
QByteArray keyThatTooltipNames(const DemoScript &script, qint32 evsub)
{
    for (const DemoScript::Rule &rule : script.rules()) {
        for (const DemoScript::Record &record : rule.records) {
            if (record.group != 'g' || record.number != 11)
                continue;
            const auto number = std::find_if(record.fields.cbegin(), record.fields.cend(),
                                              [](const DemoScript::Field &f) { return f.offset == 216; });
            const auto tooltip = std::find_if(record.fields.cbegin(), record.fields.cend(),
                                               [](const DemoScript::Field &f) { return f.offset == 428; });
            if (number == record.fields.cend() || qint32(number->number) != evsub || tooltip == record.fields.cend())
                continue;
            const int at = tooltip->text.indexOf("press ");
            if (at < 0)
                return QByteArray();
            QByteArray key = tooltip->text.mid(at + 6);
            int end = 0;
            while (end < key.size() && std::isalpha(static_cast<unsigned char>(key.at(end))))
                ++end;
            return key.left(end);
        }
    }
    return QByteArray();
}

// The red of the cross on the icon cache's missing picture.
constexpr QRgb MissingPictureRed = 0xc62828;

// Whether a pixel lies within a few steps of the colour in each channel.
bool isNear(QRgb pixel, QRgb colour)
{
    constexpr int Steps = 12;
    return std::abs(qRed(pixel) - qRed(colour)) <= Steps && std::abs(qGreen(pixel) - qGreen(colour)) <= Steps
        && std::abs(qBlue(pixel) - qBlue(colour)) <= Steps;
}

int pixelsNear(const QImage &picture, QRgb colour)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        count += int(std::count_if(line, line + pixels.width(), [colour](QRgb pixel) { return isNear(pixel, colour); }));
    }
    return count;
}

QRgb iconColour(const DemoScript &script, const QByteArray &name)
{
    for (const DemoScript::Icon &icon : script.icons()) {
        if (icon.name == name)
            return icon.colour;
    }
    return 0;
}

// How much of the server's picture in a colour, and of the missing picture, a screen shows.
struct PictureCounts
{
    int served = 0;
    int missing = 0;
};

PictureCounts countPictures(const QImage &screen, QRgb colour)
{
    return PictureCounts{pixelsNear(screen, colour), pixelsNear(screen, MissingPictureRed)};
}

// Whether the screen shows one more of the server's pictures in that colour than the screen the
// counts were taken of, and no further missing picture.
bool showsPictureSince(const PictureCounts &before, QRgb colour)
{
    const PictureCounts now = countPictures(screenImage(), colour);
    // A button's picture of 16 pixels shows its colour in a hundred of them.
    return now.served >= before.served + 40 && now.missing <= before.missing;
}

// Four times enlarged, the place of the screen where the colour came since the screen before:
// the picture a person sees on the button.
void keepCloseUp(const QString &name, const QImage &before, QRgb colour)
{
    const QImage now = screenImage().convertToFormat(QImage::Format_RGB32);
    const QImage earlier = before.convertToFormat(QImage::Format_RGB32);
    QPoint sum;
    int count = 0;
    for (int y = 0; y < now.height() && y < earlier.height(); ++y) {
        for (int x = 0; x < now.width() && x < earlier.width(); ++x) {
            if (isNear(now.pixel(x, y), colour) && !isNear(earlier.pixel(x, y), colour)) {
                sum += QPoint(x, y);
                ++count;
            }
        }
    }
    QVERIFY2(count > 0, qPrintable(name));
    const QPoint centre = sum / count;
    const QImage closeUp = now.copy(centre.x() - 40, centre.y() - 16, 80, 32).scaled(320, 128);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QVERIFY(closeUp.save(folder + QStringLiteral("/demorun_") + name + QStringLiteral(".png")));
}

// Waits until the window that came since the screen before shows the server's picture in that
// colour on its button, and no further missing picture; keeps that screen and a close-up of the
// button.
void keepServedPicture(const QString &name, const char *button, const QImage &before, QRgb colour)
{
    const PictureCounts counts = countPictures(before, colour);
    QVERIFY2(QTest::qWaitFor([&] { return showsPictureSince(counts, colour); }, 30000),
             qPrintable(QStringLiteral("%1 shows no picture the server sent").arg(QLatin1String(button))));
    settledScreen();
    keepScreenshot(name);
    keepCloseUp(name + QStringLiteral("_ok_button"), before, colour);
}

// The client's last word on where the keyboard went ("gelement set focus: ...").
QByteArray lastFocusLine(const QString &home)
{
    const QByteArray log = logContent(home);
    const int last = log.lastIndexOf("gelement set focus: ");
    return last < 0 ? QByteArray("no focus logged") : log.mid(last, log.indexOf('\n', last) - last);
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
    void aPersonRunsTheDemonstration();
};

void TstDemoRun::keyboardReachesTheFocusedWindow()
{
    // What the person types must arrive as typed, capitals and signs included, or every step
    // below would wait in vain.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb");
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Keyboard);
    XTestKeyboard &keyboard = screen.keyboard();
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

void TstDemoRun::aPersonRunsTheDemonstration()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs Xvfb: the client runs as a process of its own on a real X server");
    ScreenInput screen;
    QString reason;
    if (!screen.open(ScreenInput::Keyboard, &reason))
        QSKIP(qPrintable(reason));
    XTestKeyboard &keyboard = screen.keyboard();

    QString error;
    const auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    QVERIFY2(script, qPrintable(error));
    TestServer server;
    QVERIFY(server.listen());
    TestServerDemo demo(server, *script);
    QTemporaryDir uploads;
    QVERIFY(uploads.isValid());
    TestServerFiles files(server, uploads.path());
    demo.takeUploads(files);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess krs;
    krs.setProcessEnvironment(environment);
    // The password is typed on the login page, never given on the command line; -nb: no host
    // discovery, whose datagrams would leave this machine.
    krs.start(BuiltFiles::krsExecutable(),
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

    QTRY_VERIFY_WITH_TIMEOUT(mainWindowShown(home.path()), 60000);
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

    const auto answeredFor = [&demo](qint32 evsub) {
        const QList<TestServerDemo::Played> played = demo.journal();
        return std::count_if(played.cbegin(), played.cend(), [evsub](const TestServerDemo::Played &entry) {
            return groupOf(entry.received) == 'e' && field<qint32>(entry.received, 12) == evsub
                && entry.received.at(18) == 11;
        });
    };
    // The script's answer to a field's value handed in (kind 2), once it has come.
    const auto answerToValue = [&demo](qint32 evsub) -> std::optional<TestServerDemo::Played> {
        const QList<TestServerDemo::Played> journal = demo.journal();
        for (const TestServerDemo::Played &entry : journal) {
            if (groupOf(entry.received) == 'e' && field<qint32>(entry.received, 12) == evsub
                && entry.received.at(18) == 2)
                return entry;
        }
        return std::nullopt;
    };
    const auto focusedOn = [&home](const char *element) { return focusedIn(home.path(), element); };

    // The form's first field has the keyboard. A name is typed and the key its tooltip names
    // hands in its value: the server echoes the name. Tab walks on through the fields in the
    // form's order to the check box, which the space bar ticks.
    const QByteArray handIn = keyThatTooltipNames(*script, 10);
    QVERIFY2(!handIn.isEmpty(), "the name field's tooltip names no key");
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =10,"), 30000);
    // A person starts typing once the form stands still on the screen.
    settledScreen();
    QVERIFY(keyboard.type(QStringLiteral("Anna")));
    QVERIFY(keyboard.tap(handIn.constData()));
    QTRY_VERIFY_WITH_TIMEOUT(answerToValue(10).has_value(), 30000);
    const TestServerDemo::Played echo = *answerToValue(10);
    QCOMPARE(textField(echo.received, 112, 256), QByteArray("Anna"));
    QCOMPARE(groupOf(echo.sent.first()), 'g');
    QCOMPARE(numberOf(echo.sent.first()), quint8(12));
    QCOMPARE(textField(echo.sent.first(), 280, 2048), QByteArray("Anna"));
    // The echo is only shown: the Tab passes it by to the next field that takes typing, where
    // the person types on. That field reports every change, and the server echoes it too.
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =12,"), 30000);
    keepScreenshot(QStringLiteral("4_name_echoed"));
    const auto lastChangeOf = [&demo](qint32 evsub) -> std::optional<TestServerDemo::Played> {
        std::optional<TestServerDemo::Played> last;
        for (const TestServerDemo::Played &entry : demo.journal()) {
            if (groupOf(entry.received) == 'e' && field<qint32>(entry.received, 12) == evsub
                && entry.received.at(18) == 3)
                last = entry;
        }
        return last;
    };
    const auto liveText = [&lastChangeOf] {
        return lastChangeOf(12) ? textField(lastChangeOf(12)->received, 112, 256) : QByteArray();
    };

    // A lone "?" there brings the server's hint, a message whose Ok shows the server's picture of
    // "ok", not the missing one. Return answers it, and the letters typed next go on in the field
    // where the person was typing, behind the "?".
    const QRgb okColour = iconColour(*script, "ok");
    QVERIFY2(okColour != 0, "the demonstration has no picture of \"ok\"");
    const auto messagesShown = [&home] { return logContent(home.path()).count("zeige fmelde:"); };
    const QImage beforeHint = settledScreen();
    const PictureCounts picturesBeforeHint = countPictures(beforeHint, okColour);
    const int messagesBeforeHint = messagesShown();
    QVERIFY(keyboard.type(QStringLiteral("?")));
    QTRY_VERIFY_WITH_TIMEOUT(messagesShown() > messagesBeforeHint, 30000);
    keepServedPicture(QStringLiteral("4a_hint"), "the hint's Ok", beforeHint, okColour);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(keyboard.tap("Return"));
    QVERIFY2(QTest::qWaitFor([&] { return !showsPictureSince(picturesBeforeHint, okColour); }, 30000),
             "Return did not answer the hint");
    settledScreen();
    keepScreenshot(QStringLiteral("4b_hint_answered"));
    QVERIFY(keyboard.type(QStringLiteral("slow fox")));
    const bool typedOn = QTest::qWaitFor([&liveText] { return liveText().endsWith("slow fox"); }, 30000);
    settledScreen();
    keepScreenshot(QStringLiteral("4c_typed_on_after_the_hint"));
    QVERIFY2(typedOn, qPrintable(QStringLiteral("after the hint the field reported '%1'; the client's last focus: %2")
                                     .arg(QString::fromUtf8(liveText()), QString::fromUtf8(lastFocusLine(home.path())))));
    QCOMPARE(liveText(), QByteArray("?slow fox"));
    const TestServerDemo::Played live = *lastChangeOf(12);
    QCOMPARE(groupOf(live.sent.first()), 'g');
    QCOMPARE(numberOf(live.sent.first()), quint8(12));
    QCOMPARE(textField(live.sent.first(), 280, 2048), liveText());
    QVERIFY(focusedOn("gfeld(evsub =12,"));
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =13,"), 30000);
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =14,"), 30000);
    QVERIFY(keyboard.tap("space"));

    // The first button's shortcut takes the keyboard from the check box, which hands in its
    // value (the server echoes it too), and the button's answer is a new greeting.
    QVERIFY(keyboard.tapWithControl("d"));
    QTRY_VERIFY_WITH_TIMEOUT(answerToValue(14).has_value(), 30000);
    const TestServerDemo::Played ticked = *answerToValue(14);
    QCOMPARE(textField(ticked.received, 112, 256), QByteArray("j"));
    QCOMPARE(textField(ticked.sent.first(), 280, 2048), QByteArray("j"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(20), 1, 30000);
    const QList<TestServerDemo::Played> journal = demo.journal();
    const auto counted = std::find_if(journal.cbegin(), journal.cend(), [](const TestServerDemo::Played &played) {
        return field<qint32>(played.received, 12) == 20 && played.received.at(18) == 11;
    });
    QCOMPARE(groupOf(counted->sent.first()), 'g');
    QCOMPARE(numberOf(counted->sent.first()), quint8(10));
    keepScreenshot(QStringLiteral("5_button_pressed"));

    // The dialog by its shortcut; its Ok has the keyboard and the server's picture of "ok",
    // Return answers and the server closes it.
    const QImage beforeDialog = settledScreen();
    QVERIFY(keyboard.tapWithControl("k"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(21), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =30, parevnr = 200)"), 30000);
    QCOMPARE(krs.state(), QProcess::Running);
    keepServedPicture(QStringLiteral("6_dialog"), "the dialog's Ok", beforeDialog, okColour);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(keyboard.tap("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(30), 1, 30000);
    QCOMPARE(krs.state(), QProcess::Running);
    keepScreenshot(QStringLiteral("7_dialog_answered"));

    // Tab goes on from the dialog's button to the message button, whose message the person
    // answers with Ok: the answer goes back and the server changes the greeting.
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =22, parevnr = 100)"), 30000);
    const QImage beforeMessage = settledScreen();
    const int messagesBefore = messagesShown();
    QVERIFY(keyboard.tap("space"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(22), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(messagesShown() > messagesBefore, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(screenImage() != beforeMessage, 30000);
    keepServedPicture(QStringLiteral("8_message"), "the message's Ok", beforeMessage, okColour);
    if (QTest::currentTestFailed())
        return;
    // The form shows the server's changes once their burst has ended.
    const auto repaintsOfTheForm = [&home] { return logContent(home.path()).count("PaintEvents ENABLE!"); };
    const int repaints = repaintsOfTheForm();
    QVERIFY(keyboard.tap("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(receivedOf(server, 'r', 4).size(), 1, 30000);
    QCOMPARE(receivedOf(server, 'r', 4).first().at(9), char(1));
    QTRY_VERIFY_WITH_TIMEOUT(playedOn(demo, 'r', 4), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(repaintsOfTheForm() > repaints, 30000);
    keepScreenshot(QStringLiteral("9_message_answered"));

    // Tab on to the button "PDF": the server prints two pages into a PDF run. The file lies in
    // the client's PDF folder with both pages and reaches the server, which then ends the run.
    // The run stands above the program while it lasts, so the program's view is greyed until
    // then and must look as before once the server has ended it.
    const QPoint viewArea(8, screenImage().height() / 2);
    const QRgb viewColour = settledScreen().pixel(viewArea);
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =23, parevnr = 100)"), 30000);
    QVERIFY(keyboard.tap("space"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(23), 1, 30000);
    const QString written = home.path() + QStringLiteral("/krs/pdf/demo.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(uploads.filePath(QStringLiteral("demo.pdf"))).size()
                                 == QFileInfo(written).size()
                                 && QFileInfo(written).size() > 0,
                             30000);
    QFile pdf(written);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray document = pdf.readAll();
    QVERIFY(document.startsWith("%PDF-"));
    QCOMPARE(document.count("/Type /Page\n"), 2);
    QVERIFY(document.contains("/Count 2"));
    QCOMPARE(document.count("/MediaBox [0 0 595.000000 842.000000]"), 2);   // A4, as the run asked
    QTRY_VERIFY_WITH_TIMEOUT(logContent(home.path()).contains("Window mit der evnr = 300 wird"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(settledScreen().pixel(viewArea), viewColour, 30000);
    keepScreenshot(QStringLiteral("9b_pdf_written"));

    // Past the button "Web" (the web view's engine is for tst_webviewscreen) to "Liste", which the
    // space bar presses: the list comes beside the form, and the keyboard stays on the button.
    const auto pageShown = [&server](qint32 page) {
        const QList<QByteArray> events = receivedOf(server, 'e', 2);
        return std::count_if(events.cbegin(), events.cend(), [page](const QByteArray &event) {
            return field<qint32>(event, 12) == page && event.at(16) == 13 && event.at(18) == 8;
        });
    };
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =24, parevnr = 100)"), 30000);
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =25, parevnr = 100)"), 30000);
    const QImage beforeList = settledScreen();
    QVERIFY(keyboard.tap("space"));
    QTRY_COMPARE_WITH_TIMEOUT(answeredFor(25), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(logContent(home.path()).contains("inserted Window (500) to Layout (1)"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(settledScreen() != beforeList, 30000);
    keepScreenshot(QStringLiteral("9c_list"));

    // On past "Frage" and "Baum" into the current tab page's note and from there to the date on
    // the other page, which comes to the front: the client tells the server which page is shown.
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =26, parevnr = 100)"), 30000);
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gknopf(evsub =27, parevnr = 100)"), 30000);
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =15,"), 30000);
    QVERIFY(keyboard.type(QStringLiteral("Kaffee")));
    const QImage notesPage = settledScreen();
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =16,"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pageShown(42), 1, 30000);
    QVERIFY(keyboard.type(QStringLiteral("24.12.2026")));
    QTRY_VERIFY_WITH_TIMEOUT(screenImage() != notesPage, 30000);
    keepScreenshot(QStringLiteral("10_date_page"));

    // Shift+Tab goes back to the note, whose page comes back, and the date, left behind, is
    // handed in; Tab shows the date page again with the server's answer beside the date.
    QVERIFY(keyboard.tapWithShift("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =15,"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pageShown(41), 1, 30000);
    settledScreen();
    keepScreenshot(QStringLiteral("11_notes_again"));
    QTRY_VERIFY_WITH_TIMEOUT(answerToValue(16).has_value(), 30000);
    const TestServerDemo::Played dated = *answerToValue(16);
    QCOMPARE(textField(dated.received, 112, 256), QByteArray("24.12.2026"));
    QCOMPARE(groupOf(dated.sent.first()), 'g');
    QCOMPARE(numberOf(dated.sent.first()), quint8(10));
    QCOMPARE(textField(dated.sent.first(), 344, 2048), QByteArray("24.12.2026"));
    QVERIFY(keyboard.tap("Tab"));
    QTRY_VERIFY_WITH_TIMEOUT(focusedOn("gfeld(evsub =16,"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(pageShown(42), 2, 30000);
    settledScreen();
    keepScreenshot(QStringLiteral("12_date_again"));
    QCOMPARE(pageShown(41), 1);

    // The date is the form's last element: the key of the next group takes the keyboard on to the
    // list beside the form, whose first row becomes its current one, and the menu key reports
    // that row as a right-button click, with the row's data as the list sends no column alone.
    const auto listRowEvents = [&server] {
        QList<QByteArray> rows;
        for (const QByteArray &event : receivedOf(server, 'e', 2)) {
            if (field<quint32>(event, 8) == 500 && event.at(16) == 7)
                rows.append(event);
        }
        return rows;
    };
    QCOMPARE(listRowEvents().size(), 0);
    QVERIFY(keyboard.tapWithShift("Next"));
    QVERIFY(keyboard.tap("Menu"));
    QTRY_COMPARE_WITH_TIMEOUT(listRowEvents().size(), 1, 30000);
    const QByteArray chosen = listRowEvents().first();
    QCOMPARE(field<qint32>(chosen, 12), 0);
    QCOMPARE(chosen.at(18), char(1));
    QCOMPARE(chosen.at(36), char(2));
    QCOMPARE(textField(chosen, 112, 256), QByteArray("   1Kaffee              24.12.2026"));
    settledScreen();
    keepScreenshot(QStringLiteral("12b_list_row"));
    QCOMPARE(krs.state(), QProcess::Running);

    // The view's close button: the client ends the program, the server answers with the
    // program's end, and the client, started for this one program, ends with it.
    // The header's close button takes no keyboard focus in the demonstration's configuration: the
    // pointer ends the run.
    QVERIFY2(screen.open(ScreenInput::Pointer, &reason), qPrintable(reason));
    const QPoint close = closeButtonOf(screenImage());
    QVERIFY2(!close.isNull(), "no close button in the view's header");
    screen.click(close);
    const auto ended = [&demo]() -> std::optional<TestServerDemo::Played> {
        const QList<TestServerDemo::Played> journal = demo.journal();
        for (const TestServerDemo::Played &entry : journal) {
            if (!entry.sent.isEmpty() && groupOf(entry.sent.first()) == 'b' && numberOf(entry.sent.first()) == 3)
                return entry;
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended().has_value(), 30000);
    const TestServerDemo::Played end = *ended();
    QCOMPARE(groupOf(end.received), 'e');
    QCOMPARE(end.received.at(16), char(0));
    QCOMPARE(end.received.at(18), char(3));
    QTRY_COMPARE_WITH_TIMEOUT(krs.state(), QProcess::NotRunning, 60000);
    QCOMPARE(krs.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krs.exitCode(), 0);
    keepScreenshot(QStringLiteral("13_program_ended"));
}

static int runDemoRunTest(int argc, char *argv[])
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
KRS_TEST_RUN(runDemoRunTest);

#include "tst_demorun.moc"
