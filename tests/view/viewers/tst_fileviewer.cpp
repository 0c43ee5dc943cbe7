#include "krstest.h"

#include "clientrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/viewers/datablock.h"
#include "view/viewers/fileviewblockmodel.h"
#include "view/viewers/fileviewer.h"
#include "view/viewers/fileviewermanager.h"
#include "view/viewers/fileviewscrollbar.h"
#include "view/windows/customheaderbarinterface.h"
#include "view/windows/interactivewindow.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextBlock>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr int ShowBlock = 536;

using ClientRecords::make;

// f/16 of the text viewer kind with a window block and the file's line count.
QByteArray fileShow(quint32 evnr, quint8 function, const QByteArray &serverPath, qint32 lines = 0)
{
    QByteArray record = TestRecords::record('f', 16, 3616);
    record[10] = 1;
    setField<qint32>(record, 16, lines);
    setTextField(record, 24, 256, serverPath);
    const QByteArray window = TestRecords::window(evnr, 0, 0x03, 0x04, "Datei", {});
    record.replace(ShowBlock, 3080, window.mid(48, 3080));
    record[ShowBlock + 5] = char(function);
    return record;
}

// f/10 with "show all": the windows filed so far appear.
QByteArray showAll()
{
    QByteArray command = ClientRecords::blank('f', 10);
    command[8] = 0x01;
    return command;
}

QByteArray showFunction(quint32 evnr, quint8 function)
{
    QByteArray record = TestRecords::record('f', 17, 20);
    setField<quint32>(record, 8, evnr);
    record[12] = char(function);
    return record;
}

// s/8 text chunk: bit 0 first, bit 2 last; cms 1 marks UTF-8 text.
QByteArray chunk(quint32 evnr, quint8 function, const QByteArray &bytes, quint8 cms = 1)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size(), cms);
    setField<quint32>(record, 8, evnr);
    record[18] = 1;
    record[19] = char(function);
    record.replace(20, bytes.size(), bytes);
    return record;
}

QByteArray fileReply(quint32 evnr, quint32 code, const QByteArray &serverPath, const QByteArray &message)
{
    QByteArray record = TestRecords::record('s', 10, 848);
    setField<quint32>(record, 8, code);
    setField<quint32>(record, 20, evnr);
    setTextField(record, 56, 256, serverPath);
    setTextField(record, 592, 256, message);
    return record;
}

// The c/5 a viewer sends, written here from the wire layout.
QByteArray fileRequest(quint8 request, quint8 byte9, quint8 byte11, quint32 evnr, qint64 position, qint64 length,
                       const QByteArray &serverPath, const QByteArray &localPath)
{
    QByteArray record = TestRecords::record('c', 5, 584);
    record[8] = char(request);
    record[9] = char(byte9);
    record[10] = 15;
    record[11] = char(byte11);
    setField<quint32>(record, 12, evnr);
    setField<qint64>(record, 24, position);
    setField<qint64>(record, 32, length);
    setTextField(record, 48, 256, serverPath);
    setTextField(record, 328, 256, localPath);
    return record;
}

// Lines of 49 characters and a line end.
QString numberedLines(int count, const QString &lineEnd = QStringLiteral("\n"), QChar fill = QLatin1Char('.'))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Zeile %1 ").arg(i, 4, 10, QLatin1Char('0')).leftJustified(49, fill) + lineEnd;
    return text;
}

// A few notches of the mouse wheel over the text: negative turns scroll down.
void turnWheel(FileViewer *target, int direction)
{
    QWidget *area = target->viewport();
    const QPoint at(area->width() / 2, area->height() / 2);
    QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(), QPoint(0, 360 * direction), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
}

// Runs the event loop as the program runs it until the condition holds or the time is up. A
// window given up is deleted after the calls queued before its deletion, as in the program;
// QTest::qWaitFor deletes it between two passes of the loop, ahead of them.
bool runUntil(const std::function<bool()> &condition, int milliseconds)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

QString artefacts()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TstFileViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cuttingABlock_data();
    void cuttingABlock();
    void firstDisplayShowsThreeBlocks();
    void blockModelKeepsFiveNeighbours();
    void slotOfALine_data();
    void slotOfALine();
    void fileShowOpensTheViewerWithItsText();
    void scrollingFollowsTheFileBlockByBlock();
    void linesStayTrueForEveryLineEnd_data();
    void linesStayTrueForEveryLineEnd();
    void slotsPastTheBlocksHeldStillMoveOn_data();
    void slotsPastTheBlocksHeldStillMoveOn();
    void saveWritesTheShownTextAndAsksTheServer();
    void saveThatCannotWriteSaysWhyAndSendsNothing();
    void textsInEitherCode_data();
    void textsInEitherCode();
    void endlessOrBrokenChunksStayBounded();
    void refusals_data();
    void refusals();
    void shortRecordStillClosesHidesAndShows_data();
    void shortRecordStillClosesHidesAndShows();
    void sidewaysWheelMovesTheLines();
    void fileReplies();
    void blockedWindowIgnoresTheMouse();
    void serverClosesTheViewer();
    void closeTakesEffectAfterTheRecordsWithIt();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    bool render(const QByteArray &bytes, QString *message = nullptr)
    {
        return ClientRecords::render(view(), m_login->context(), bytes, message);
    }
    FileViewer *viewer(uint evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<FileViewer *>() : nullptr;
    }
    // A viewer of its own, outside any window, fed directly.
    std::unique_ptr<FileViewer> looseViewer(uint evnr)
    {
        auto record = make(m_login->context(), fileShow(evnr, 1, "lose.txt", 1000));
        auto loose = std::make_unique<FileViewer>(evnr, 1, record.get(), m_login->context());
        QString message;
        loose->processIncomingData(record.get(), message);
        return loose;
    }
    bool feed(FileViewer &target, const QByteArray &bytes, QString *message = nullptr)
    {
        QString text;
        auto record = make(m_login->context(), bytes);
        const bool result = record && target.processIncomingData(record.get(), text);
        if (message)
            *message = text;
        return result;
    }
    // What a person sees in the window: the viewer's file and text, or that there is none.
    QString shownIn(uint evnr) const
    {
        const FileViewer *shown = viewer(evnr);
        if (!shown)
            return QStringLiteral("no viewer in window %1").arg(evnr);
        return QStringLiteral("window %1 shows %2: \"%3\"").arg(evnr).arg(shown->serverPath(), shown->toPlainText());
    }
    QString fileFolder() const { return m_base.path() + QStringLiteral("/cache/files"); }
    QString lineAtTop(FileViewer *shown) const
    {
        return shown->cursorForPosition(QPoint(2, 2)).block().text();
    }

    QTemporaryDir m_base;
    std::unique_ptr<TestServerLogin> m_login;
    QString m_served; // the text the server's block handler reads from
};

void TstFileViewer::initTestCase()
{
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    // The built-in designs give the viewer its colours and fonts.
    m_login->context()->loadModels();
    // The server's side of the block requests: the 800 characters from the position asked for.
    m_login->server.setHandler('c', 5, [this](TestServerSession &session, const QByteArray &request) {
        if (quint8(request.at(8)) != 2)
            return;
        const quint32 evnr = field<quint32>(request, 12);
        const qint64 position = field<qint64>(request, 24);
        const qint64 length = field<qint64>(request, 32);
        session.sendRecord(chunk(evnr, 5, m_served.mid(int(position), int(length)).toUtf8()));
    });
    QVERIFY(m_login->startProgramInView());
    // The viewers are looked at as a person sees them.
    view()->window()->resize(900, 700);
    view()->window()->show();
}

void TstFileViewer::cleanupTestCase()
{
    m_login->server.setHandler('c', 5, TestServer::Handler());
    m_login.reset();
}

void TstFileViewer::cuttingABlock_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("lines");

    QTest::newRow("before the last line break") << "abc\ndef" << "abc" << 0;
    QTest::newRow("no line break: whole") << "abcdef" << "abcdef" << 0;
    QTest::newRow("carriage return counts as a break") << "ab\rcd\ref" << "ab\rcd" << 1;
    QTest::newRow("a CR LF pair stays together") << "ab\r\ncd" << "ab" << 0;
    // As one line end in the document and in the file's line count.
    QTest::newRow("CR LF pairs count once") << "a\r\nb\r\nc\nd" << "a\r\nb\r\nc" << 2;
    QTest::newRow("LF CR is two line ends") << "a\n\rb\nc" << "a\n\rb" << 2;
    // Else the block would be empty and the file never move on.
    QTest::newRow("only break first: whole") << "\nlange Zeile" << "\nlange Zeile" << 1;
}

void TstFileViewer::cuttingABlock()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(int, lines);
    DataBlock block;
    QCOMPARE(block.setText(text), kept.size());
    QCOMPARE(block.text(), kept);
    QCOMPARE(block.lineCount(), lines);
}

// 3,000 characters in lines of 49 and a line end: three blocks of 799, 750 and 750 characters
// are shown from the top, the last 701 characters wait.
void TstFileViewer::firstDisplayShowsThreeBlocks()
{
    auto shown = looseViewer(20);
    const QString text = numberedLines(60);
    QVERIFY(feed(*shown, chunk(20, 1, text.left(1000).toUtf8())));
    QVERIFY(feed(*shown, chunk(20, 4, text.mid(1000).toUtf8())));
    const FileViewBlockModel &blocks = shown->blockModel();
    QCOMPARE(blocks.count(), 3);
    QCOMPARE(blocks.block(0)->length(), 799);
    QCOMPARE(blocks.block(1)->length(), 750);
    QCOMPARE(blocks.block(2)->length(), 750);
    QCOMPARE(blocks.block(1)->start(), 799);
    QCOMPARE(blocks.block(2)->start(), 1549);
    QCOMPARE(shown->receivedText(), text.mid(2299));
    QCOMPARE(shown->toPlainText(), text.left(2299));
    QCOMPARE(shown->textCursor().position(), 0);
}

// Five blocks at most: a block after the last drops the first, a block before the first drops
// the last, and the positions follow.
void TstFileViewer::blockModelKeepsFiveNeighbours()
{
    FileViewBlockModel model;
    const auto block = [](const QString &text) {
        auto made = std::make_unique<DataBlock>();
        made->setWholeText(text);
        return made;
    };
    for (int i = 0; i < 5; ++i)
        QVERIFY(!model.appendBlock(block(QString(10 + i, QLatin1Char('x')))));
    QCOMPARE(model.lastBlock()->start(), 10 + 11 + 12 + 13);
    std::unique_ptr<DataBlock> dropped = model.appendBlock(block(QStringLiteral("sechs")));
    QVERIFY(dropped);
    QCOMPARE(dropped->length(), 10);
    QCOMPARE(model.count(), 5);
    QCOMPARE(model.firstBlock()->start(), 10);
    QCOMPARE(model.lastBlock()->start(), 10 + 11 + 12 + 13 + 14);
    dropped = model.prependBlock(block(QString(7, QLatin1Char('v'))));
    QVERIFY(dropped);
    QCOMPARE(dropped->text(), QStringLiteral("sechs"));
    QCOMPARE(model.firstBlock()->start(), 3);
    QCOMPARE(model.count(), 5);
}

void TstFileViewer::slotOfALine_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("slot");

    // Blocks of ten lines each.
    QTest::newRow("three blocks, first block") << 3 << 4 << 2;
    QTest::newRow("three blocks, second block asks for the next") << 3 << 15 << 3;
    QTest::newRow("three blocks, third block") << 3 << 25 << 4;
    QTest::newRow("three blocks, past them") << 3 << 45 << 5;
    QTest::newRow("five blocks, second asks for the one before") << 5 << 12 << 1;
    QTest::newRow("five blocks, fourth asks for the next") << 5 << 35 << 3;
    QTest::newRow("five blocks, middle") << 5 << 25 << 2;
    QTest::newRow("five blocks, first") << 5 << 3 << 0;
}

void TstFileViewer::slotOfALine()
{
    QFETCH(int, blocks);
    QFETCH(int, line);
    QFETCH(int, slot);
    FileViewBlockModel model;
    for (int i = 0; i < blocks; ++i) {
        auto made = std::make_unique<DataBlock>();
        made->setWholeText(QString(10, QLatin1Char('\n')));
        model.appendBlock(std::move(made));
    }
    QCOMPARE(model.blockIndexForLine(line), slot);
}

// The server shows a file: a framed window with the file's name as the title's tooltip, the
// text of its chunks from the top, and a scroll bar over the file's lines.
void TstFileViewer::fileShowOpensTheViewerWithItsText()
{
    const QString text = numberedLines(20);
    m_login->session->sendRecords({fileShow(90, 1, "texte/kurz.txt", 20), chunk(90, 1, text.left(300).toUtf8()),
                                   chunk(90, 4, text.mid(300).toUtf8()), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(viewer(90), 30000);
    FileViewer *shown = viewer(90);
    QVERIFY(qobject_cast<InteractiveWindow *>(view()->windows().value(90)));
    auto *manager = view()->findChild<FileViewerManager *>();
    QVERIFY(manager);
    QCOMPARE(manager->kindOf(90), int(FileViewerManager::TextViewer));
    QTRY_COMPARE_WITH_TIMEOUT(shown->toPlainText(), text, 30000);
    QCOMPARE(shown->serverPath(), QStringLiteral("texte/kurz.txt"));
    QCOMPARE(shown->fileName(), QStringLiteral("/kurz.txt"));
    QCOMPARE(shown->header()->titelTooltip(), QStringLiteral("texte/kurz.txt"));
    QCOMPARE(shown->fileScrollBar()->maximum(), 20);
    // The bar keeps the file's range against anyone who would set another.
    shown->fileScrollBar()->setRange(3, 5);
    QCOMPARE(shown->fileScrollBar()->minimum(), 0);
    QCOMPARE(shown->fileScrollBar()->maximum(), 20);
    QCOMPARE(shown->tabName(), QStringLiteral("tab_tab"));
    QVERIFY(shown->isReadOnly());

    QWidget *window = view()->windows().value(90);
    QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible() && !window->grab().isNull(), 30000);
    QVERIFY(window->grab().save(artefacts() + QStringLiteral("/fileviewer.png")));
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

// Turning the wheel down through a long file asks the server for the block after the
// last one, drops the first block once five are held and keeps the line shown at the top true
// to the file; paging back up asks for the block before the first.
void TstFileViewer::scrollingFollowsTheFileBlockByBlock()
{
    m_served = numberedLines(400);
    m_login->session->sendRecords({fileShow(91, 1, "texte/lang.txt", 400),
                                   chunk(91, 1, m_served.left(1200).toUtf8()),
                                   chunk(91, 4, m_served.mid(1200, 1200).toUtf8()), showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(viewer(91), 30000);
    FileViewer *shown = viewer(91);
    QTRY_COMPARE_WITH_TIMEOUT(shown->blockModel().count(), 3, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(shown->isVisible(), 30000);
    QTRY_VERIFY(shown->visibleLines() > 2);

    const int requestsBefore = m_login->session->receivedOf('c', 5).size();
    for (int press = 0; press < 40 && m_login->session->receivedOf('c', 5).size() == requestsBefore; ++press) {
        turnWheel(shown, -1);
        QCoreApplication::processEvents();
    }
    QVERIFY(m_login->session->waitForRecord('c', 5, requestsBefore + 1, 30000));
    QVERIFY(shown->direction());
    // The folder, "/" and the file name, which keeps the "/" before it.
    const QString local = fileFolder() + QStringLiteral("//lang.txt");
    const QByteArray expected = fileRequest(2, 0, 0, 91, 2299, 800, "texte/lang.txt", local.toUtf8());
    const QByteArray sent = m_login->session->receivedOf('c', 5).at(requestsBefore);
    QCOMPARE(sent.size(), 584);
    QCOMPARE(sent.mid(8), expected.mid(8));
    QCOMPARE(sent.left(6), expected.left(6));
    // The wheel may have turned on meanwhile and asked for more: the block that follows the
    // third one is held, or the view went beyond it.
    const auto holdsFourth = [shown] {
        const FileViewBlockModel &blocks = shown->blockModel();
        for (int i = 0; i < blocks.count(); ++i) {
            if (blocks.block(i)->start() == 2299)
                return blocks.count() > 3;
        }
        return blocks.count() > 0 && blocks.firstBlock()->start() > 2299;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsFourth(), 30000);

    // On until the first block has gone.
    for (int press = 0; press < 200 && shown->firstLine() == 0; ++press) {
        turnWheel(shown, -1);
        QTest::qWait(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shown->firstLine() > 0, 30000);
    QCOMPARE(shown->blockModel().count(), 5);
    QTRY_COMPARE(lineAtTop(shown), m_served.section(QLatin1Char('\n'), shown->topLine(), shown->topLine()));
    // Blocks still on their way arrive only while the events run: none comes in between here.
    const int firstStart = int(shown->blockModel().firstBlock()->start());
    QVERIFY(firstStart >= 799);
    QCOMPARE(m_served.at(firstStart), QLatin1Char('\n'));
    QVERIFY(!shown->toPlainText().contains(QStringLiteral("Zeile 0001")));
    // Every block came once: the document is the stretch of the file from the first block on.
    QCOMPARE(shown->toPlainText(), m_served.mid(firstStart, shown->toPlainText().size()));
    QVERIFY(view()->windows().value(91)->grab().save(artefacts() + QStringLiteral("/fileviewer_scrolled.png")));

    // Going up the replies come slowly: the wheel reaches the top of the file long before the
    // blocks do, and each block that arrives asks for the one before it.
    const int requestsDown = m_login->session->receivedOf('c', 5).size();
    m_login->session->setDelay(100);
    for (int press = 0; press < 200 && shown->blockModel().firstBlock()->start() != 0; ++press) {
        turnWheel(shown, 1);
        QTest::qWait(1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown->blockModel().firstBlock()->start(), qint64(0), 30000);
    m_login->session->setDelay(0);
    QVERIFY(!shown->direction());
    // The block at the file's start was asked for as a block read from position 0.
    const auto askedForStart = [this, requestsDown] {
        const QList<QByteArray> requests = m_login->session->receivedOf('c', 5);
        for (int i = requestsDown; i < requests.size(); ++i) {
            if (requests.at(i).at(8) == 2 && field<qint64>(requests.at(i), 24) == 0)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(askedForStart(), 30000);
    QCOMPARE(shown->firstLine(), 0);
    QCOMPARE(shown->blockModel().count(), 5);
    QVERIFY(m_served.startsWith(shown->toPlainText()));
    QTRY_COMPARE(lineAtTop(shown), m_served.section(QLatin1Char('\n'), shown->topLine(), shown->topLine()));
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

// The file's bar counts the file's lines. A "\r\n" is one line end in the document as in the
// file, and a block is the file's text from its position on, blanks at its end included; so the
// line at the top of the view stays the file's line at the bar's value while blocks come and go,
// down to the end and back up to the start.
void TstFileViewer::linesStayTrueForEveryLineEnd_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<QChar>("fill");

    QTest::newRow("LF") << QStringLiteral("\n") << QChar('.');
    QTest::newRow("CR LF") << QStringLiteral("\r\n") << QChar('.');
    QTest::newRow("CR") << QStringLiteral("\r") << QChar('.');
    // Blocks that end in blanks: the record drops them, yet they are the file's.
    QTest::newRow("LF, blocks ending in blanks") << QStringLiteral("\n") << QChar(' ');
}

void TstFileViewer::linesStayTrueForEveryLineEnd()
{
    QFETCH(QString, lineEnd);
    QFETCH(QChar, fill);
    const int lines = 300;
    const QString served = numberedLines(lines, lineEnd, fill);
    const QStringList fileLines = served.split(lineEnd);
    auto loose = looseViewer(24);
    loose->resize(500, 240);
    loose->show();
    QVERIFY(QTest::qWaitForWindowExposed(loose.get()));
    loose->fileScrollBar()->setFixedRange(lines);
    // The server's side: each block asked for arrives at once.
    QList<qint64> asked;
    connect(loose.get(), &FileViewer::sendEvent, this, [&](const bcallTyp &request) {
        const QByteArray bytes(request.bytes, 584);
        asked.append(field<qint64>(bytes, 24));
    });
    QVERIFY(feed(*loose, chunk(24, 5, served.left(2400).toUtf8())));
    QCOMPARE(loose->blockModel().count(), 3);
    const auto answer = [&] {
        while (!asked.isEmpty()) {
            const qint64 position = asked.takeFirst();
            QVERIFY(feed(*loose, chunk(24, 5, served.mid(int(position), FileViewer::BlockSize).toUtf8())));
        }
    };
    const auto checkTop = [&] {
        QCoreApplication::processEvents();
        const int top = loose->topLine();
        QVERIFY2(top >= 0 && top < fileLines.size(), qPrintable(QString::number(top)));
        QCOMPARE(lineAtTop(loose.get()), fileLines.at(top));
    };
    QScrollBar *bar = loose->fileScrollBar();
    for (int value = 1; value <= bar->maximum() - loose->visibleLines(); ++value) {
        bar->setValue(value);
        answer();
        checkTop();
    }
    QVERIFY(loose->firstLine() > 0);
    QVERIFY(loose->toPlainText().contains(fileLines.at(lines - 1)));
    for (int value = bar->value() - 1; value >= 0; --value) {
        bar->setValue(value);
        answer();
        checkTop();
    }
    QCOMPARE(loose->firstLine(), 0);
    QCOMPARE(loose->blockModel().firstBlock()->start(), qint64(0));
}

// A view taller than a block, a dragged bar or a page key reaches past the block that asks for
// the next one in a single step: going down from there, or up, the next block is still asked
// for, so the view never stops at the edge of what it holds.
void TstFileViewer::slotsPastTheBlocksHeldStillMoveOn_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<bool>("asksAfter");
    QTest::addColumn<bool>("asksBefore");

    // Lines counted from the first block held; blocks of 15 lines, the view 12 lines tall.
    QTest::newRow("three blocks, into the third at once") << 3 << 0 << 25 << true << false;
    QTest::newRow("three blocks, within the first") << 3 << 0 << 2 << false << false;
    QTest::newRow("five blocks, up into the first at once") << 5 << 33 << 3 << false << true;
    QTest::newRow("five blocks, up within the middle") << 5 << 33 << 31 << false << false;
}

void TstFileViewer::slotsPastTheBlocksHeldStillMoveOn()
{
    QFETCH(int, blocks);
    QFETCH(int, fromLine);
    QFETCH(int, toLine);
    QFETCH(bool, asksAfter);
    QFETCH(bool, asksBefore);
    const QString served = numberedLines(400);
    auto loose = looseViewer(25);
    QFontMetrics metrics(loose->font());
    loose->resize(500, metrics.lineSpacing() * 12 + 2 * loose->QPlainTextEdit::frameWidth());
    loose->show();
    QVERIFY(QTest::qWaitForWindowExposed(loose.get()));
    QCOMPARE(loose->visibleLines(), 12);
    loose->fileScrollBar()->setFixedRange(400);
    QList<qint64> asked;
    connect(loose.get(), &FileViewer::sendEvent, this, [&](const bcallTyp &request) {
        const QByteArray bytes(request.bytes, 584);
        asked.append(field<qint64>(bytes, 24));
    });
    // Five blocks, the view gone down the file until the first block was dropped.
    if (blocks == 5) {
        QVERIFY(feed(*loose, chunk(25, 5, served.left(2400).toUtf8())));
        for (int value = 1; loose->firstLine() == 0 && value < 300; ++value) {
            loose->fileScrollBar()->setValue(value);
            while (!asked.isEmpty()) {
                const qint64 position = asked.takeFirst();
                QVERIFY(feed(*loose, chunk(25, 5, served.mid(int(position), FileViewer::BlockSize).toUtf8())));
            }
        }
        QCOMPARE(loose->blockModel().count(), 5);
        fromLine += loose->firstLine();
        toLine += loose->firstLine();
    } else {
        QVERIFY(feed(*loose, chunk(25, 5, served.left(2400).toUtf8())));
    }
    loose->fileScrollBar()->setValue(fromLine);
    asked.clear();
    const qint64 first = loose->blockModel().firstBlock()->start();
    const qint64 last = loose->blockModel().lastBlock()->start() + loose->blockModel().lastBlock()->length();
    loose->fileScrollBar()->setValue(toLine);
    QCOMPARE(asked.contains(last), asksAfter);
    QCOMPARE(asked.contains(std::max<qint64>(0, first - FileViewer::BlockSize)), asksBefore);
    QCOMPARE(asked.size(), int(asksAfter) + int(asksBefore));
}

// f/17 with function 16: the text shown goes into the file folder in the server's code page
// and the server is asked to take the file back.
void TstFileViewer::saveWritesTheShownTextAndAsksTheServer()
{
    const QByteArray text = "Rechnung 4711\nBetrag: 100 \xE2\x82\xAC\n";
    m_login->session->sendRecords({fileShow(92, 1, "ablage/rechnung.txt", 2), chunk(92, 5, text)});
    QTRY_VERIFY_WITH_TIMEOUT(viewer(92) && !viewer(92)->toPlainText().isEmpty(), 30000);
    const int before = m_login->session->receivedOf('c', 5).size();
    m_login->session->sendRecord(showFunction(92, 16));
    QVERIFY(m_login->session->waitForRecord('c', 5, before + 1, 30000));
    const QString local = fileFolder() + QStringLiteral("//rechnung.txt");
    const QByteArray sent = m_login->session->receivedOf('c', 5).at(before);
    const QByteArray expected = fileRequest(1, 1, 5, 92, 0, 0, "ablage/rechnung.txt", local.toUtf8());
    QCOMPARE(sent.mid(8), expected.mid(8));
    QFile saved(local);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QTextCodec::codecForName("ISO-8859-15")->fromUnicode(QString::fromUtf8(text)));
}

// A save whose file cannot be opened tells the person the path, the file's error and which step
// failed, and asks the server for nothing.
void TstFileViewer::saveThatCannotWriteSaysWhyAndSendsNothing()
{
    auto loose = looseViewer(24);
    const QString local = fileFolder() + QStringLiteral("/lose.txt");
    QVERIFY(QDir().mkpath(local)); // a folder where the file should go
    QSignalSpy issues(loose.get(), &FileViewer::showIssue);
    QSignalSpy sent(loose.get(), &FileViewer::sendEvent);
    QVERIFY(feed(*loose, showFunction(24, 16)));
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    const QString text = issue.getText();
    QVERIFY2(text.startsWith(m_login->context()->trl(174) + QLatin1Char(' ') + local + QStringLiteral(": ")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" ") + QString::number(int(QFileDevice::OpenError))
                           + QStringLiteral(" (Datei nicht geöffnet)")),
             qPrintable(text));
    QCOMPARE(sent.count(), 0);
    QVERIFY(QDir(local).removeRecursively());
}

void TstFileViewer::textsInEitherCode_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<quint8>("cms");
    QTest::addColumn<QString>("shown");

    QTest::newRow("UTF-8 character split between chunks")
        << QList<QByteArray>{"Gr\xC3", "\xBC\xC3\x9F" "e\n"} << quint8(1) << QStringLiteral("Grüße\n");
    QTest::newRow("broken UTF-8 shows replacement characters")
        << QList<QByteArray>{"kaputt \xFF\xC3 ende\n"} << quint8(1) << QStringLiteral("kaputt \uFFFD\uFFFD ende\n");
    QTest::newRow("server code page") << QList<QByteArray>{"Preis 5 \xA4, M\xE4rz\n"} << quint8(0)
                                      << QStringLiteral("Preis 5 €, März\n");
    QTest::newRow("text ends at a NUL") << QList<QByteArray>{QByteArray("vorher\n\0nachher", 15)} << quint8(1)
                                        << QStringLiteral("vorher\n");
    QTest::newRow("blanks at a chunk's end are dropped") << QList<QByteArray>{"ein ", "Wort\n"} << quint8(1)
                                                         << QStringLiteral("einWort\n");
}

void TstFileViewer::textsInEitherCode()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(quint8, cms);
    QFETCH(QString, shown);
    auto loose = looseViewer(21);
    for (int i = 0; i < chunks.size(); ++i) {
        const quint8 function = quint8((i == 0 ? 1 : 0) | (i == chunks.size() - 1 ? 4 : 0));
        QVERIFY(feed(*loose, chunk(21, function, chunks.at(i), cms)));
    }
    QCOMPARE(loose->toPlainText(), shown);
}

// A server that streams without end, or sends bytes that are no text, fills neither the
// memory nor the window beyond the blocks held.
void TstFileViewer::endlessOrBrokenChunksStayBounded()
{
    auto loose = looseViewer(22);
    QRandomGenerator random(99);
    QByteArray noise(16000, '\0');
    QVERIFY(feed(*loose, chunk(22, 1, QByteArray(16000, 'a'))));
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < noise.size(); ++j)
            noise[j] = char(random.bounded(1, 256));
        QVERIFY(feed(*loose, chunk(22, 0, noise)));
        QVERIFY(loose->receivedText().size() <= FileViewer::ReceivedLimit);
    }
    QVERIFY(feed(*loose, chunk(22, 4, "\n")));
    QCOMPARE(loose->blockModel().count(), FileViewer::FirstBlocks);
    QVERIFY(loose->toPlainText().size() <= FileViewer::FirstBlocks * FileViewer::BlockSize);
    QVERIFY(loose->receivedText().size() <= FileViewer::ReceivedLimit);
}

void TstFileViewer::refusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown show function") << showFunction(93, 99) << QStringLiteral("fshowfkt.fkt = 99");
    QTest::newRow("function 17 is refused silently") << showFunction(93, 17) << QString();
    QTest::newRow("unknown window function") << fileShow(93, 3, "a.txt") << QStringLiteral("fshow.wwin.fkt = 3");
    QTest::newRow("unknown reply code") << fileReply(93, 7, "a.txt", "") << QStringLiteral("sfile.retc = 7");
    QByteArray transfer = TestRecords::record('d', 2, 64);
    setField<quint32>(transfer, 8, 93);
    QTest::newRow("file transfer data") << transfer << QStringLiteral("Fileviewer");
    QByteArray shortChunk = chunk(93, 5, "");
    setField<quint32>(shortChunk, 0, 12);
    QTest::newRow("chunk shorter than its header") << shortChunk << QStringLiteral("sdata unvollständig: lenc = 12");
    QByteArray shortShow = fileShow(93, 6, "a.txt");
    setField<quint32>(shortShow, 0, 600);
    QTest::newRow("file show without its window part") << shortShow.left(600)
                                                       << QStringLiteral("bcfshow unvollständig: lenc = 600");
}

// What the viewer cannot take it refuses with a message naming it, and stays.
void TstFileViewer::refusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    if (!viewer(93))
        QVERIFY(render(fileShow(93, 1, "a.txt", 1)));
    QVERIFY(viewer(93));
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(viewer(93));
}

void TstFileViewer::shortRecordStillClosesHidesAndShows_data()
{
    QTest::addColumn<quint8>("function");
    QTest::newRow("close") << quint8(2);
    QTest::newRow("close for good") << quint8(7);
    QTest::newRow("hide") << quint8(4);
    QTest::newRow("show") << quint8(5);
}

// A file show without its window part is refused only where that part is applied: the server's
// close, hide and show are carried out.
void TstFileViewer::shortRecordStillClosesHidesAndShows()
{
    QFETCH(quint8, function);
    auto loose = looseViewer(26);
    QSignalSpy closes(loose.get(), &FileViewer::notifyToCloseWindow);
    QSignalSpy hides(loose.get(), &FileViewer::hideWindow);
    QSignalSpy shows(loose.get(), &FileViewer::showWindow);
    QByteArray record = fileShow(26, function, "lose.txt");
    setField<quint32>(record, 0, 600);
    QString message;
    QVERIFY2(feed(*loose, record.left(600), &message), qPrintable(message));
    QCOMPARE(closes.count(), function == 2 || function == 7 ? 1 : 0);
    QCOMPARE(hides.count(), function == 4 ? 1 : 0);
    QCOMPARE(shows.count(), function == 5 ? 1 : 0);
}

// A sideways turn of the wheel moves the long lines sideways and leaves the file where it is.
void TstFileViewer::sidewaysWheelMovesTheLines()
{
    auto loose = looseViewer(27);
    QVERIFY(feed(*loose, chunk(27, 5, QByteArray(400, 'x') + "\nkurz\n")));
    loose->resize(300, 200);
    loose->show();
    QVERIFY(QTest::qWaitForWindowExposed(loose.get()));
    QScrollBar *sideways = loose->horizontalScrollBar();
    QTRY_VERIFY(sideways->maximum() > 0);
    const int fileLine = loose->fileScrollBar()->value();
    QWidget *area = loose->viewport();
    const QPoint at(area->width() / 2, area->height() / 2);
    QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(), QPoint(-360, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    QVERIFY2(sideways->value() > 0, "the lines did not move sideways");
    QCOMPARE(loose->fileScrollBar()->value(), fileLine);
}

// The server's file replies: 0 is quiet, 1 shows the server's message.
void TstFileViewer::fileReplies()
{
    auto loose = looseViewer(23);
    QSignalSpy issues(loose.get(), &FileViewer::showIssue);
    QVERIFY(feed(*loose, fileReply(23, 0, "a.txt", "")));
    QVERIFY(feed(*loose, fileReply(23, 2, "a.txt", "")));
    QCOMPARE(issues.count(), 0);
    QVERIFY(feed(*loose, fileReply(23, 1, "a.txt", "Datei gesperrt")));
    QCOMPARE(issues.count(), 1);
    QCOMPARE(issues.at(0).at(0).value<InteractionModel>().getText(),
             QStringLiteral("sfile(a.txt) retc = 1Datei gesperrt"));
    // The message follows the code as the server wrote it, a leading blank included.
    QVERIFY(feed(*loose, fileReply(23, 1, "a.txt", " von Meier gesperrt")));
    QCOMPARE(issues.count(), 2);
    QCOMPARE(issues.at(1).at(0).value<InteractionModel>().getText(),
             QStringLiteral("sfile(a.txt) retc = 1 von Meier gesperrt"));
}

// While its window is blocked a click does not move the cursor or select; once free it does.
void TstFileViewer::blockedWindowIgnoresTheMouse()
{
    FileViewer *shown = viewer(91);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    QTextCursor start = shown->textCursor();
    start.movePosition(QTextCursor::Start);
    shown->setTextCursor(start);
    QTextCursor inThird(shown->document()->findBlockByNumber(2));
    inThird.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 4);
    const QPoint third = shown->cursorRect(inThird).center();
    shown->setBlocked(true);
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QCOMPARE(shown->textCursor().position(), 0);
    shown->setBlocked(false);
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    QCOMPARE(shown->textCursor().blockNumber(), 2);
}

void TstFileViewer::serverClosesTheViewer()
{
    QVERIFY(viewer(90));
    m_login->session->sendRecord(fileShow(90, 7, "texte/kurz.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(90), 30000);
}

// A close goes into effect once the records of its group are through: the server's reply after
// it still reaches the viewer. A viewer opened anew under the number in the group it closes in
// stays and shows its file.
void TstFileViewer::closeTakesEffectAfterTheRecordsWithIt()
{
    m_login->session->sendRecords({fileShow(95, 1, "texte/zu.txt", 1), chunk(95, 5, "zu\n")});
    QTRY_VERIFY_WITH_TIMEOUT(viewer(95), 30000);
    m_login->session->sendRecords({fileShow(95, 7, "texte/zu.txt"), fileReply(95, 2, "texte/zu.txt", "")});
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(95), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(m_login->fixture.log().contains(QStringLiteral("sfile(texte/zu.txt) retc = 2")), 30000);
    QVERIFY2(!m_login->fixture.log().contains(QStringLiteral("FileViewer (evnr = 95)")),
             qPrintable(m_login->fixture.log().right(600)));

    m_login->session->sendRecords({fileShow(96, 1, "texte/alt.txt", 1), chunk(96, 5, "alt\n")});
    QTRY_VERIFY_WITH_TIMEOUT(viewer(96), 30000);
    m_login->session->sendRecords(
        {fileShow(96, 7, "texte/alt.txt"), fileShow(96, 1, "texte/neu.txt", 1), chunk(96, 5, "neu\n")});
    // The new viewer may come and go within one turn of the event loop: its window's removal
    // ends the wait as well.
    const QString removed = QStringLiteral("Window mit der evnr = 96 wird");
    const bool opened = runUntil(
        [&] {
            return (viewer(96) && viewer(96)->serverPath() == QStringLiteral("texte/neu.txt"))
                || m_login->fixture.log().contains(removed);
        },
        KrsTest::stretchedWait(30000));
    QVERIFY2(!m_login->fixture.log().contains(removed),
             qPrintable(QStringLiteral("the close before it took the viewer opened anew; ") + shownIn(96)));
    QVERIFY2(opened, qPrintable(shownIn(96)));
    // A later group is handled after everything the earlier one left to do.
    m_login->session->sendRecord(fileReply(96, 2, "texte/danach.txt", ""));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->fixture.log().contains(QStringLiteral("sfile(texte/danach.txt) retc = 2")),
                             30000);
    QVERIFY2(viewer(96) && viewer(96)->toPlainText() == QStringLiteral("neu\n"), qPrintable(shownIn(96)));
    m_login->session->sendRecord(fileShow(96, 7, "texte/neu.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(96), 30000);
}

KRS_TEST_MAIN(TstFileViewer)

#include "tst_fileviewer.moc"
