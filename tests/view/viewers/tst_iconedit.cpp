/*
 * Drives an IconEdit by hand-built server records and direct canvas calls, without a server
 * connection, and checks what comes of them. The helpers at the top lay out the records byte by
 * byte; feed() turns such bytes into a record object and hands it to the editor's
 * processIncomingData(). Two signal spies collect the other side of the exchange: the issues the
 * editor raises and the events it sends. init() makes a new editor on bild.png for each test, and
 * a test that needs a picture must first feed it an icon chunk.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqobject.h"
#include "view/viewers/drawwidget.h"
#include "view/viewers/iconedit.h"
#include "view/viewers/iconundoview.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/undoviewmodel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QScopeGuard>
#include <QUndoStack>
#include <QWindow>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

// Ties the records to the editor: init() gives the same number to the IconEdit constructor.
constexpr quint32 IconEditWindow = 90;

// An f/14 record: file name at 32, server path at 64 and, from 320, a window record without its
// first 48 bytes. 320 + 3080 makes the 3400 bytes of the whole.
QByteArray editRecord(quint8 function, const QByteArray &fileName)
{
    QByteArray record = TestRecords::record('f', 14, 3400);
    setTextField(record, 32, 32, fileName);
    setTextField(record, 64, 256, "ikonen/" + fileName);
    const QByteArray window = TestRecords::window(IconEditWindow, 14, 0x03, 0x04, "Ikone", {});
    record.replace(320, 3080, window.mid(48, 3080));
    // Must come after the replace() above, which covers offset 325 and would overwrite the
    // function.
    record[320 + 5] = char(function);
    return record;
}

// An s/8 record of a 20-byte head and the icon's bytes. The function says where the chunk lies in
// its icon: 1 is the first, 0 one between, 4 the last, and 5 is first and last at once.
QByteArray iconChunk(quint8 function, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    setField<quint32>(record, 8, IconEditWindow);
    record[18] = 1;
    record[19] = char(function);
    record.replace(20, bytes.size(), bytes);
    return record;
}

// An f/15 record, 16 bytes of head and 256 of path. The path stays empty except for function 19,
// which the save test gives a file name.
QByteArray editFunction(quint8 function, const QByteArray &serverPath = QByteArray())
{
    QByteArray record = TestRecords::record('f', 15, 272);
    setField<quint32>(record, 8, IconEditWindow);
    record[12] = char(function);
    setTextField(record, 16, 256, serverPath);
    return record;
}

// The format has to be named, as a buffer has no file suffix to tell it by.
QByteArray encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Red where x + y is even, green where it is odd. With an even size a mirrored copy has its
// colours swapped, so one mirroring cannot pass for the original.
QImage checkered(int size)
{
    // Comparing two QImages compares their formats too, so this must be the format the canvas
    // keeps.
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(10, 200, 10) : qRgb(200, 10, 10));
    }
    return image;
}

// The modified-state values (1 modified, 4 not) of the e/2 records among the sent ones.
QList<int> modifiedStates(const QSignalSpy &sent)
{
    QList<int> states;
    for (const QList<QVariant> &arguments : sent) {
        const bcallTyp event = arguments.at(0).value<bcallTyp>();
        // Other events, such as the c/7 of a check, are passed over, so the lists the tests
        // compare hold states alone.
        if (event.bytes[4] == 'e' && event.bytes[5] == 2)
            states.append(int(quint8(event.bytes[18])));
    }
    return states;
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function, and for those with a _data
// function around each row, so no row sees the editor of another.
class TstIconEdit : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chunksMakeTheIcon_data();
    void chunksMakeTheIcon();
    void badIconsAreWarnings_data();
    void badIconsAreWarnings();
    void discardUndoesEveryStep();
    void checkReportsUnmodifiedThenSendsTheCheck();
    void drawingReportsModifiedAndUndoingBackNot();
    void labelsFollowTheCanvas();
    void controlKeysCutCopyPaste();
    void unknownSuffixIsASaveError();
    void newIconClearsTheHistory();
    void headerButtonStateWithoutAHeaderBar();
    void pointerEnteringResetsTheWindowCursor();

private:
    bool feed(const QByteArray &bytes, QString *message = nullptr);

    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<IconEdit> m_editor;
    std::unique_ptr<QSignalSpy> m_issues;
    std::unique_ptr<QSignalSpy> m_sent;
};

void TstIconEdit::init()
{
    m_fixture = std::make_unique<ContextFixture>([](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), QDir::homePath() + QStringLiteral("/krsbase"));
    });
    auto open = ClientRecords::make(m_fixture->context(), editRecord(1, "bild.png"));
    m_editor = std::make_unique<IconEdit>(IconEditWindow, 1, open.get(), m_fixture->context());
    // The spies are connected after the constructor but before the first feed: what that feed
    // sends is already in m_sent, which is why tests that compare exact events clear it first.
    m_issues = std::make_unique<QSignalSpy>(m_editor.get(), &IconEdit::showIssue);
    m_sent = std::make_unique<QSignalSpy>(m_editor.get(), &IconEdit::sendEvent);
    QVERIFY(feed(editRecord(1, "bild.png")));
    m_editor->resize(600, 400);
}

void TstIconEdit::cleanup()
{
    // Users go before what they use: the spies watch the editor, and the editor was given the
    // fixture's context.
    m_sent.reset();
    m_issues.reset();
    m_editor.reset();
    m_fixture.reset();
}

// A cursor the window kept from elsewhere (its border, a wait) goes when the pointer comes onto
// the editor, and again after the pointer has left and come back.
void TstIconEdit::pointerEnteringResetsTheWindowCursor()
{
    QWidget host;
    host.resize(800, 500);
    m_editor->setParent(&host);
    // The editor belongs to m_editor, but a parent widget deletes its children. The guard is
    // declared after host and so runs before host is destroyed, also when a failed check returns
    // early; without it the editor would be deleted twice.
    const auto release = qScopeGuard([this] { m_editor->setParent(nullptr); });
    m_editor->move(0, 0);
    m_editor->show();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto *canvas = m_editor->findChild<DrawWidget *>();
    QVERIFY(canvas);
    // Through the window, as the pointer comes: the widgets under it learn of its entering.
    QWindow *window = host.windowHandle();
    // Inside the 800 x 500 host but beyond the 600 x 400 editor at its corner.
    const QPoint outside(790, 490);
    for (const Qt::CursorShape kept : {Qt::SizeHorCursor, Qt::WaitCursor}) {
        // In the second round this takes the pointer off the editor, so that the move to the
        // canvas is an entering again.
        QTest::mouseMove(window, outside);
        host.setCursor(kept);
        // A move that stays outside the editor must leave the cursor alone.
        QTest::mouseMove(window, outside + QPoint(-1, -1));
        QCOMPARE(host.cursor().shape(), kept);
        QTest::mouseMove(window, canvas->mapTo(&host, canvas->rect().center()));
        QCOMPARE(host.cursor().shape(), Qt::ArrowCursor);
    }
}

// A header-button state for a window that shows no header bar is simply not taken: there is no
// button to be unknown.
void TstIconEdit::headerButtonStateWithoutAHeaderBar()
{
    QVERIFY(!m_editor->header());
    QByteArray state = TestRecords::record('g', 3, 24);
    setField<quint32>(state, 8, IconEditWindow);
    setField<qint32>(state, 20, 12);
    // feed() overwrites this in any case, so an empty text afterwards comes from the call and not
    // from the start value.
    QString message = QStringLiteral("unchanged");
    QVERIFY(!feed(state, &message));
    QVERIFY2(message.isEmpty(), qPrintable(message));
}

// False when no record could be made of the bytes or when the editor did not take it; the message
// is empty in the first case. The record lives only for the length of the call.
bool TstIconEdit::feed(const QByteArray &bytes, QString *message)
{
    auto record = ClientRecords::make(m_fixture->context(), bytes);
    QString text;
    const bool taken = record && m_editor->processIncomingData(record.get(), text);
    if (message)
        *message = text;
    return taken;
}

void TstIconEdit::chunksMakeTheIcon_data()
{
    QTest::addColumn<QList<int>>("cuts");

    // The cuts are byte offsets into the encoded icon, and no cuts means one chunk. 16,364 bytes
    // and the 20-byte head make a record of 16,384.
    QTest::newRow("one chunk, first and last") << QList<int>{};
    QTest::newRow("three chunks") << QList<int>{16364, 32728};
}

// An icon in one chunk (function 5) or in three of 16,364, 16,364 and the rest is decoded once
// the last one arrived; a chunk while no icon is being received is dropped.
void TstIconEdit::chunksMakeTheIcon()
{
    QFETCH(QList<int>, cuts);
    QImage big(160, 160, QImage::Format_ARGB32);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x)
            big.setPixel(x, y, qRgba((x * 37 + y) % 256, (y * 91) % 256, (x * y) % 256, 255));
    }
    QByteArray bytes = encoded(big, "BMP");
    // BMP is used because it is not compressed here: 160 x 160 pixels at three bytes are already
    // 76,800. With 32,728 bytes or fewer nothing would be left for the third chunk.
    QVERIFY(bytes.size() > 32728);
    // The stray chunk counts as taken although it is dropped. Were its bytes kept, they would
    // stand before the BMP header and spoil the icon that follows.
    QVERIFY(feed(iconChunk(0, "verirrt")));
    if (cuts.isEmpty()) {
        QVERIFY(feed(iconChunk(5, bytes)));
    } else {
        QVERIFY(feed(iconChunk(1, bytes.mid(0, cuts.at(0)))));
        QVERIFY(feed(iconChunk(0, bytes.mid(cuts.at(0), cuts.at(1) - cuts.at(0)))));
        QCOMPARE(m_editor->image().isNull(), true);
        QVERIFY(feed(iconChunk(4, bytes.mid(cuts.at(1)))));
    }
    QCOMPARE(m_editor->image().format(), QImage::Format_ARGB32);
    QCOMPARE(m_editor->image().size(), big.size());
    // By the formula above this pixel is (247, 54, 162), while its right neighbour has a red of
    // 28, so a picture shifted by one column would show.
    QCOMPARE(m_editor->image().pixel(17, 130), big.pixel(17, 130));
    // The one row is the icon as loaded; no step has been made yet. It must carry a picture of its
    // own.
    QCOMPARE(m_editor->undoView()->undoModel()->rowCount(), 1);
    QVERIFY(!m_editor->undoView()->undoModel()->data(m_editor->undoView()->undoModel()->index(0, 0),
                                                     Qt::DecorationRole).isNull());
    QCOMPARE(m_issues->count(), 0);
}

void TstIconEdit::badIconsAreWarnings_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("not a picture") << QByteArray("kein Bild, nur Text");
    QByteArray cut = encoded(checkered(64));
    cut.truncate(cut.size() / 2);
    QTest::newRow("cut short") << cut;
    // A BMP header that claims 60000 x 60000 pixels.
    QByteArray huge = encoded(checkered(4), "BMP");
    // In a BMP the width lies at 18 and the height at 22, after the 14-byte file header and the
    // 4-byte size of the next one. The file still holds 4 x 4 pixels but now claims 3.6 billion.
    setField<qint32>(huge, 18, 60000);
    setField<qint32>(huge, 22, 60000);
    QTest::newRow("declares too many pixels") << huge;
}

// A damaged icon is a warning naming the file; the canvas keeps what it had.
void TstIconEdit::badIconsAreWarnings()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(feed(iconChunk(5, encoded(checkered(8)))));
    // The record is still taken: the damage is told by showIssue, not by refusing the chunk.
    QVERIFY(feed(iconChunk(5, bytes)));
    QCOMPARE(m_issues->count(), 1);
    const auto issue = m_issues->first().at(0).value<InteractionModel>();
    QCOMPARE(issue.getText(), QStringLiteral("Fehler beim Öffnen der Datei bild.png"));
    QCOMPARE(m_editor->image(), checkered(8));
}

// f/15 17 takes back all five steps; the server hears "not modified".
void TstIconEdit::discardUndoesEveryStep()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(16)))));
    DrawWidget *canvas = m_editor->canvas();
    // Mirrors by 90, 0, 90, 0, 90. An odd number of mirrorings leaves the colours swapped, so the
    // comparison after the discard cannot succeed unless the steps were undone.
    for (int i = 0; i < 5; ++i)
        canvas->mirror(i % 2 ? 0 : 90);
    QCOMPARE(m_editor->undoStack()->count(), 5);
    QVERIFY(m_editor->isModified());
    // Drops the "modified" of the first step, leaving what the discard itself sends.
    m_sent->clear();
    QVERIFY(feed(editFunction(17)));
    QCOMPARE(m_editor->undoStack()->index(), 0);
    QCOMPARE(m_editor->image(), checkered(16));
    // One report for the whole discard, not one for each step undone.
    QCOMPARE(modifiedStates(*m_sent), QList<int>{4});
    QVERIFY(!m_editor->isModified());
}

void TstIconEdit::checkReportsUnmodifiedThenSendsTheCheck()
{
    m_sent->clear();
    QVERIFY(feed(editFunction(18)));
    // The order matters: first the e/2 state, here 4 as nothing was drawn, then the c/7 check.
    QCOMPARE(m_sent->count(), 2);
    const bcallTyp state = m_sent->at(0).at(0).value<bcallTyp>();
    QCOMPARE(quint8(state.bytes[18]), quint8(4));
    QCOMPARE(quint8(state.bytes[16]), quint8(14));
    const bcallTyp check = m_sent->at(1).at(0).value<bcallTyp>();
    QCOMPARE(check.bytes[4], 'c');
    QCOMPARE(int(check.bytes[5]), 7);
    // A function the editor does not handle is refused.
    QVERIFY(!feed(editFunction(20)));
}

// The first step marks the icon modified, undoing back to the saved state unmodified; the
// undo button follows.
void TstIconEdit::drawingReportsModifiedAndUndoingBackNot()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(16)))));
    // Made after the icon is loaded, so that signals from loading are not counted.
    QSignalSpy undoEnabled(m_editor.get(), &IconEdit::enableUndo);
    m_sent->clear();
    m_editor->canvas()->rotate(90);
    QCOMPARE(modifiedStates(*m_sent), QList<int>{1});
    QCOMPARE(undoEnabled.count(), 1);
    QCOMPARE(undoEnabled.first().at(0).toBool(), true);
    m_editor->canvas()->functionTriggered(PaintSettings::Undo);
    // The spy was not cleared, so the list holds both reports. The parentheses keep the macro from
    // taking the comma in the braces as the end of its argument.
    QCOMPARE(modifiedStates(*m_sent), (QList<int>{1, 4}));
    QCOMPARE(undoEnabled.last().at(0).toBool(), false);
}

void TstIconEdit::labelsFollowTheCanvas()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(16)))));
    const QString size = m_fixture->context()->tr(208, 3);
    QCOMPARE(m_editor->iconSizeLabel()->text(), size + QStringLiteral(": 16x16 px"));
    QCOMPARE(m_editor->positionLabel()->text(), QStringLiteral("x, y = 0,0"));
    // 320 screen pixels for 16 icon pixels give the 1:20 below.
    m_editor->canvas()->resizeCanvas(320, 320);
    QCOMPARE(m_editor->ratioLabel()->text(), m_fixture->context()->tr(209, 3) + QStringLiteral(" 1:20"));
    // Size 0 blanks the label to a single space; the tooltips stay.
    m_editor->updateIconSize(0);
    QCOMPARE(m_editor->iconSizeLabel()->text(), QStringLiteral(" "));
    QCOMPARE(m_editor->iconSizeLabel()->toolTip(), m_fixture->context()->trl(208, 3));
    QCOMPARE(m_editor->ratioLabel()->toolTip(), m_fixture->context()->trl(209, 3));
    QCOMPARE(m_editor->positionLabel()->toolTip(), m_fixture->context()->trl(210, 3));
}

// Ctrl+X cuts the selection, Ctrl+V pastes; Ctrl+Z is not the window's.
void TstIconEdit::controlKeysCutCopyPaste()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(16)))));
    DrawWidget *canvas = m_editor->canvas();
    canvas->resizeCanvas(160, 160);
    canvas->toolChanged(PaintSettings::Select);
    // Takes icon pixels and lets centreOf() find the widget point, so the drag does not depend on
    // the zoom. A release names the left button as its cause but no longer as held, as Qt reports
    // it.
    const auto mouse = [canvas](QEvent::Type type, const QPoint &pixel) {
        const QPoint at = canvas->centreOf(pixel);
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    mouse(QEvent::MouseButtonPress, QPoint(1, 1));
    mouse(QEvent::MouseMove, QPoint(5, 5));
    mouse(QEvent::MouseButtonRelease, QPoint(5, 5));
    // The keys go to the editor, not the canvas, which has to act on them for it.
    QTest::keyClick(m_editor.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(m_editor->undoStack()->count(), 1);
    // Pixels 1 to 5, both ends: all that the cut cleared.
    QCOMPARE(QApplication::clipboard()->image().size(), QSize(5, 5));
    QTest::keyClick(m_editor.get(), Qt::Key_Z, Qt::ControlModifier);
    // Still 1: Ctrl+Z took nothing back.
    QCOMPARE(m_editor->undoStack()->index(), 1);
    QTest::keyClick(m_editor.get(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(canvas->hasFloatingImage());
}

void TstIconEdit::unknownSuffixIsASaveError()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(8)))));
    // Function 19 saves under the path given: its last part becomes the file name even though the
    // save then fails. The record counts as taken, and the failure arrives as an issue.
    QVERIFY(feed(editFunction(19, "ikonen/bild.unbekannt")));
    QCOMPARE(m_editor->fileName(), QStringLiteral("bild.unbekannt"));
    QCOMPARE(m_issues->count(), 1);
    const auto issue = m_issues->first().at(0).value<InteractionModel>();
    QVERIFY2(issue.getText().startsWith(m_fixture->context()->trl(174)), qPrintable(issue.getText()));
    QVERIFY2(issue.getText().contains(QStringLiteral("bild.unbekannt")), qPrintable(issue.getText()));
}

// A new icon replaces the old one, empties the history and counts as unmodified.
void TstIconEdit::newIconClearsTheHistory()
{
    QVERIFY(feed(iconChunk(5, encoded(checkered(8)))));
    // Without a step there would be neither a history to empty nor a modified state to reset.
    m_editor->canvas()->mirror(0);
    QVERIFY(m_editor->isModified());
    QVERIFY(feed(iconChunk(5, encoded(checkered(24)))));
    QCOMPARE(m_editor->undoStack()->count(), 0);
    QVERIFY(!m_editor->isModified());
    QCOMPARE(m_editor->canvas()->iconSize(), 24);
    // m_sent was not cleared here, so earlier states precede this one and only the last is
    // compared.
    QCOMPARE(modifiedStates(*m_sent).last(), 4);
}

KRS_TEST_MAIN(TstIconEdit)
#include "tst_iconedit.moc"
