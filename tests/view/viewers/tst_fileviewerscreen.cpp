// A long server file read by keys as a person reads it, on the test's own X server: the viewer
// gets the keyboard by a click, Down moves a line, Page Down walks on past what the first
// display held, block by block, with the line at the top true to the file, and Page Up walks
// back to its start. The window's focus keys and shortcuts used to swallow them all. Screenshots beside the test program.
#include "krstest.h"

#include "clientrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/viewers/fileviewblockmodel.h"
#include "view/viewers/datablock.h"
#include "view/viewers/fileviewer.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 Viewer = 95;
constexpr int Lines = 2000;

QByteArray fileShow(const QByteArray &serverPath, qint32 lines)
{
    QByteArray record = TestRecords::record('f', 16, 3616);
    record[10] = 1;
    setField<qint32>(record, 16, lines);
    setTextField(record, 24, 256, serverPath);
    const QByteArray window = TestRecords::window(Viewer, 0, 0x03, 0x04, "Datei", {});
    record.replace(536, 3080, window.mid(48, 3080));
    record[536 + 5] = 1;
    return record;
}

QByteArray chunk(quint8 function, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size(), 1);
    setField<quint32>(record, 8, Viewer);
    record[18] = 1;
    record[19] = char(function);
    record.replace(20, bytes.size(), bytes);
    return record;
}

QString numberedLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Zeile %1 ").arg(i, 4, 10, QLatin1Char('0')).leftJustified(49, QLatin1Char('.'))
                + QLatin1Char('\n');
    return text;
}

} // namespace

class TstFileViewerScreen : public QObject
{
    Q_OBJECT

private slots:
    void pageKeysWalkThroughALongFile();
};

void TstFileViewerScreen::pageKeysWalkThroughALongFile()
{
    ScreenInput screen(QStringLiteral("fileviewer_"));
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    qRegisterMetaType<bcallTyp>();
    QTemporaryDir base;
    const QString served = numberedLines(Lines);
    TestServerLogin login([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
    });
    login.context()->loadModels();
    login.server.setHandler('c', 5, [&served](TestServerSession &session, const QByteArray &request) {
        if (quint8(request.at(8)) != 2)
            return;
        session.sendRecord(
            chunk(5, served.mid(int(field<qint64>(request, 24)), int(field<qint64>(request, 32))).toUtf8()));
    });
    QVERIFY(login.startProgramInView());
    NetworkAppViewDefault *view = login.view();
    view->window()->resize(700, 500);
    QByteArray showAll = ClientRecords::blank('f', 10);
    showAll[8] = 0x01;
    login.session->sendRecords({fileShow("texte/lang.txt", Lines), chunk(1, served.left(1200).toUtf8()),
                                chunk(4, served.mid(1200, 1200).toUtf8()), showAll});
    FileViewer *shown = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((shown = view->windows().value(Viewer)
                                          ? view->windows().value(Viewer)->findChild<FileViewer *>()
                                          : nullptr)
                                 && shown->isVisible() && shown->blockModel().count() == 3,
                             30000);
    QVERIFY(QTest::qWaitForWindowExposed(shown->window()));
    const auto lineAtTop = [shown] { return shown->cursorForPosition(QPoint(2, 2)).block().text(); };
    const auto fileLine = [&served](int line) { return served.section(QLatin1Char('\n'), line, line); };

    screen.clickAt(shown->viewport(), QPoint(20, 20));
    QTRY_VERIFY(shown->hasFocus());
    QVERIFY(screen.keyboard().tap("Down"));
    QTRY_COMPARE(shown->topLine(), 1);
    QTRY_COMPARE(lineAtTop(), fileLine(1));

    // Page Down on past what the first display held: the next block is asked for and comes.
    const int requests = login.session->receivedOf('c', 5).size();
    for (int press = 0; press < 40 && shown->firstLine() == 0; ++press) {
        QVERIFY(screen.keyboard().tap("Next"));
        QTest::qWait(20);
    }
    QVERIFY2(login.session->receivedOf('c', 5).size() > requests, "Page Down never asked for the next block");
    QTRY_VERIFY_WITH_TIMEOUT(shown->firstLine() > 0, 30000);
    QTRY_COMPARE(lineAtTop(), fileLine(shown->topLine()));
    QVERIFY(shown->topLine() > shown->visibleLines());
    QVERIFY(screen.keep(shown->window(), QStringLiteral("paged_down"), 100));

    // Page Up back to the file's start.
    for (int press = 0; press < 200 && (shown->blockModel().firstBlock()->start() != 0 || shown->topLine() != 0);
         ++press) {
        QVERIFY(screen.keyboard().tap("Prior"));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown->blockModel().firstBlock()->start(), qint64(0), 30000);
    QTRY_COMPARE(shown->topLine(), 0);
    QTRY_COMPARE(lineAtTop(), fileLine(0));
    QVERIFY(screen.keep(shown->window(), QStringLiteral("paged_up"), 100));
    QVERIFY2(login.issues.isEmpty(), qPrintable(login.issues.value(0).getText()));
}

KRS_TEST_MAIN_XVFB(TstFileViewerScreen)
#include "tst_fileviewerscreen.moc"
