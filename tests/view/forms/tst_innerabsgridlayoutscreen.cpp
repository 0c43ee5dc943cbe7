/*
 * Drives an InnerAbsGridLayout inside a shown window through one cursor cycle: a record switches
 * the mode on, key clicks move the real pointer and press the mouse, and a second record ends it.
 * Key clicks go to the window, while their effect is read back from QCursor::pos() and from a
 * filter counting presses on the grid. The grid has to be placed, shown and active before the
 * first record. Pointer moves and presses come back through the X server, so they are polled for
 * rather than compared at once.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqwcur.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/windows/layoutrecord.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <memory>

// The absolute grid's cursor mode on a real X server: the arrow keys move the X pointer and
// Return clicks only while the server keeps the mode on.
class TstInnerAbsGridLayoutScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursorModeOnAndOff();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    // Borrowed from m_fixture, which owns the context and has to stay alive as long as this
    // pointer is used.
    GlobalContext *m_context = nullptr;
};

namespace {

// Counts the mouse presses that reach the watched object. The base filter returns false, so each
// press still goes on to the grid.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

// The 7 at offset 12 equals the layevnr given to the grid in the test. Only curfkt differs between
// the calls: 1 starts the mode, 2 ends it.
ZWQwcur cursorRecord(quint8 curfkt)
{
    ZWQwcur record;
    record.setValue<qint32>(8, FormRecords::Window);
    record.setValue<qint32>(12, 7);
    record.setValue<quint8>(16, curfkt);
    record.setValue<quint8>(17, 1);
    record.setValue<quint8>(25, 0x01);
    record.setValue<quint32>(80, 5);
    return record;
}

} // namespace

void TstInnerAbsGridLayoutScreen::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
}

void TstInnerAbsGridLayoutScreen::cursorModeOnAndOff()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    FormRecords::LayoutFields fields;
    fields.typ = 14;
    fields.layevnr = 7;
    fields.eigen = 0x43 | 0x20;
    const auto record = FormRecords::layout(fields);
    record->setValue<quint16>(LayoutRecord::Spalten, 4);
    record->setValue<quint16>(LayoutRecord::Zeilen, 3);
    record->setValue<quint8>(LayoutRecord::Gpos + 1, 19);
    record->setValue<double>(LayoutRecord::Gpos + 40, 20.0);
    record->setValue<double>(LayoutRecord::Gpos + 48, 10.0);
    // Declared before the window and the grid, so it is destroyed after both and the grid never
    // holds a dangling element.
    auto rect = FormRecords::rect(m_context, 10, 12, 6, Qt::darkCyan, true);
    rect->gpos()->pos = 13;
    rect->gpos()->x = 2;
    rect->gpos()->y = 2;
    rect->applyPosition();

    QWidget window;
    window.resize(400, 200);
    // The window is the grid's parent, but the unique_ptr is declared later and deletes the grid
    // first, which takes it off the parent's child list. Declared the other way round, it would be
    // deleted twice.
    auto grid = std::make_unique<InnerAbsGridLayout>(m_context, 1, record->getPackage(), &window);
    grid->setGridLineWidth(0.25);
    grid->setGridColor(Qt::black);
    grid->addElement(rect.get());
    QVERIFY(grid->placeElements(QSize(400, 200), 0, false));
    grid->resize(grid->sizeHint());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    PressCounter presses;
    grid->installEventFilter(&presses);

    QString log;
    QVERIFY(grid->processCursor(cursorRecord(1), &log));
    const QPoint start = grid->mapToGlobal(QPoint(100, 50));
    QCursor::setPos(start);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), start, 30000);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&window, Qt::Key_Left);
    // One pixel per key click: three clicks to the left end at start.x() - 3 with y unchanged.
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), start - QPoint(3, 0), 30000);
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(presses.presses, 1, 30000);
    // The pointer over the cursor area takes the chosen shape and shows the label.
    QTRY_VERIFY_WITH_TIMEOUT(grid->hasLabel(), 30000);
    QCOMPARE(grid->cursor().shape(), Qt::CrossCursor);
    grid->repaint();
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    QVERIFY(shot.save(QCoreApplication::applicationDirPath()
                      + QStringLiteral("/tst_innerabsgridlayoutscreen_cursor.png")));

    // Ended: the shape goes back, the arrow keys and Return still steer the pointer.
    QVERIFY(grid->processCursor(cursorRecord(2), &log));
    QCOMPARE(grid->cursor().shape(), Qt::ArrowCursor);
    // Read afresh, because the pointer no longer stands at start. The press counter is not reset
    // either, so the next Return has to bring it to 2.
    const QPoint rest = QCursor::pos();
    QTest::keyClick(&window, Qt::Key_Left);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), rest - QPoint(1, 0), 30000);
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(presses.presses, 2, 30000);
    grid->removeEventFilter(&presses);
}

KRS_TEST_MAIN_XVFB(TstInnerAbsGridLayoutScreen)
#include "tst_innerabsgridlayoutscreen.moc"
