// Records a form refuses, by the thousand: each refusal is logged, and the person reads one
// message per cause instead of a queue of thousands, so a server cannot bury the program under
// messages about records it sent wrong.
#include "clientrecords.h"
#include "contextfixture.h"
#include "krstest.h"
#include "testrecords.h"

#include "engine/networkapp.h"
#include "records/zwqobject.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"
#include "view/windows/interactivedialog.h"

#include <algorithm>

using namespace TestRecords;

namespace {

constexpr qint32 FormWindow = 100;
constexpr qint32 Depth = FrameWidget::MaxLayoutDepth;

QByteArray formWindow(qint32 evnr, quint8 ownView)
{
    QByteArray window = record('w', 1, 3128);
    setField<qint32>(window, 48, evnr);
    window[53] = 1;
    window[56] = char(ownView);
    return window;
}

QByteArray windowArea()
{
    QByteArray area = record('w', 2, 24);
    area[8] = 1;
    area[9] = 1;
    area[10] = 1;
    area[11] = 1;
    setField<quint32>(area, 12, FormWindow);
    return area;
}

QByteArray clearForm()
{
    QByteArray command = record('g', 1, 32);
    setField<quint32>(command, 8, 0x1);
    setField<qint32>(command, 20, FormWindow);
    return command;
}

QByteArray layout(qint32 layevnr, qint32 parent, qint32 window)
{
    QByteArray layout = record('g', 9, 288);
    layout[9] = 3;
    setField<qint32>(layout, 32, layevnr);
    setField<qint32>(layout, 48, layevnr);
    setField<qint32>(layout, 52, window);
    setField<qint32>(layout, 56, parent);
    return layout;
}

} // namespace

class TstRefusedRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusalsShowOneMessagePerCause_data();
    void refusalsShowOneMessagePerCause();
    void sliderForAnAbsentWindowIsNamed();
};

void TstRefusedRecords::initTestCase()
{
    NetworkAppViewDefault::install();
}

void TstRefusedRecords::refusalsShowOneMessagePerCause_data()
{
    QTest::addColumn<qint32>("layouts");
    QTest::addColumn<qint32>("window");
    QTest::addColumn<int>("messages");
    QTest::newRow("past the nesting bound") << 3000 << FormWindow << 1;
    QTest::newRow("also for a window that does not exist") << 3000 << FormWindow + 1 << 2;
}

// Layouts nested each in the one before down to the nesting bound, then more under the deepest:
// those are refused. Every other one may go to another window instead.
void TstRefusedRecords::refusalsShowOneMessagePerCause()
{
    QFETCH(qint32, layouts);
    QFETCH(qint32, window);
    QFETCH(int, messages);
    ContextFixture fixture([](QSettings &settings) { settings.setValue(QStringLiteral("SYSTEM/LogThreshold"), 0); });
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkApp app(1, fixture.context(), nullptr);
    const auto play = [&](const QByteArray &bytes) {
        std::unique_ptr<ZWQobject> object = ClientRecords::make(fixture.context(), bytes);
        QVERIFY(object);
        app.processPackage(std::move(object));
    };
    play(formWindow(0, 0x01));
    play(formWindow(FormWindow, 0));
    play(windowArea());
    play(clearForm());
    int elsewhere = 0;
    for (qint32 number = 1; number <= layouts; ++number) {
        const bool other = number > Depth && number % 2 == 0 && window != FormWindow;
        elsewhere += other ? 1 : 0;
        play(layout(number, std::min(number - 1, Depth), other ? window : FormWindow));
        QCoreApplication::processEvents();
    }
    IssueManager *issues = app.issueManager();
    QVERIFY(issues);
    QCOMPARE(issues->waitingIssues() + (issues->currentDialog() ? 1 : 0), messages);
    QTRY_COMPARE(fixture.log().count(QStringLiteral("levels deep")), layouts - Depth - elsewhere);
    QTRY_COMPARE(fixture.log().count(QStringLiteral("Satz zurueckgewiesen")), layouts - Depth);
    issues->closeAllIssues();
}

// A slider record for a window the program does not hold: the person reads which slider it was,
// as for any other element.
void TstRefusedRecords::sliderForAnAbsentWindowIsNamed()
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    NetworkApp app(1, fixture.context(), nullptr);
    const auto play = [&](const QByteArray &bytes) {
        std::unique_ptr<ZWQobject> object = ClientRecords::make(fixture.context(), bytes);
        QVERIFY(object);
        app.processPackage(std::move(object));
    };
    play(formWindow(0, 0x01));
    QByteArray slider = record('g', 5, 352);
    setField<qint32>(slider, 48, 6);
    setField<qint32>(slider, 52, FormWindow + 7);
    play(slider);
    IssueManager *issues = app.issueManager();
    QVERIFY(issues);
    QTRY_VERIFY(issues->currentDialog());
    const QString shown = issues->currentDialog()->messageText();
    QVERIFY2(shown.contains(QStringLiteral("bcgregler gregler(evsub =6, parevnr = 107)")), qPrintable(shown));
    issues->closeAllIssues();
}

KRS_TEST_MAIN(TstRefusedRecords)
#include "tst_refusedrecords.moc"
