#include "krstest.h"

#include "clientrecords.h"
#include "editrecords.h"
#include "formfieldrecords.h"
#include "formkindrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/layoutmanager.h"
#include "engine/networkapp.h"
#include "records/recordcatalogue.h"
#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/editor.h"
#include "view/elements/gelement.h"
#include "view/elements/gfeld.h"
#include "view/elements/lineedit.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/windows/abstractwindowbase.h"
#include "view/windows/focusmanager.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/layoutinterface.h"
#include "view/windows/smartwindowstack.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QSignalSpy>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

using ClientRecords::make;
using ClientRecords::blank;

// A form window (w/1 with function 1) in the program's view.
QByteArray formWindow(quint32 evnr, quint8 dialogFlags = 0)
{
    QByteArray window = TestRecords::window(evnr, 9, 0x03, 0x04, "Formular", {});
    window[48 + 5] = 1;
    window[48 + 8] = char(dialogFlags);
    return window;
}

// f/11 opening a plain text editor in a window of its own.
QByteArray editor(quint32 evnr)
{
    QByteArray record = blank('f', 11);
    record.replace(952, 3080, TestRecords::window(evnr, 8, 0x03, 0x04, "Quelle", {}).mid(48, 3080));
    record[952 + 5] = 1;
    return record;
}

// s/8 of the given typ for a window.
QByteArray serverData(quint32 evnr, quint8 type)
{
    QByteArray record = blank('s', 8);
    setField<quint32>(record, 8, evnr);
    record[18] = char(type);
    return record;
}

// g/12 that puts the cursor into a field and leaves its value.
QByteArray fieldFocus(qint32 window, qint32 layevnr, qint32 evsub)
{
    QByteArray record = TestRecords::record('g', 12, 2328);
    record[8] = 2;
    setField<qint32>(record, 12, window);
    setField<qint32>(record, 16, layevnr);
    setField<qint32>(record, 20, evsub);
    return record;
}

// g/1 whose function selects the window for the element records that name none.
QByteArray selectWindow(quint32 evnr)
{
    QByteArray record = blank('g', 1);
    setField<quint64>(record, 8, 0x01);
    setField<quint32>(record, 20, evnr);
    return record;
}

// Window 2 beside a vertical layout of the windows 50 and 51, then show-all.
QList<QByteArray> twoPanes()
{
    return {EditRecords::arrangement(2, 0, 0, 0, 0, 0.0), formWindow(50), formWindow(51),
            EditRecords::arrangement(1, 1, 1, 1, 2, 0.5), EditRecords::arrangement(1, 2, 2, 1, 50, 0.5),
            EditRecords::arrangement(0, 2, 0, 1, 51, 0.5), EditRecords::arrangement(0, 1, 0, 2, 2, 0.5),
            EditRecords::showAll()};
}

// A form window whose root layout scrolls vertically, coupled with layout 1 of the partner
// window, and holds a column of rectangles far taller than the window.
QList<QByteArray> coupledForm(qint32 window, qint32 partner)
{
    QList<QByteArray> records{formWindow(quint32(window))};
    FormKindRecords::LayoutShape shape;
    shape.layevnr = 1;
    shape.window = window;
    shape.grox = 1;
    shape.groy = 1;
    QByteArray layout = FormKindRecords::layout(shape);
    layout[37] = 0x02 | 0x08; // scrolls vertically, coupled in height
    setField<qint32>(layout, 40 + 8, 1);        // the partner layout
    setField<qint32>(layout, 40 + 20, partner); // in the partner window
    records.append(layout);
    for (int i = 0; i < 40; ++i) {
        FormKindRecords::Place place;
        place.window = window;
        place.layout = 1;
        place.evsub = 10 + i;
        place.mm = QRectF(0, 0, 30, 12);
        records.append(FormKindRecords::rect(place, i % 2 ? Qt::darkGreen : Qt::darkBlue));
    }
    return records;
}

// Drags a splitter handle as the mouse does: press, move by dx, release.
void dragHandle(QWidget *handle, int dx)
{
    const QPoint from = handle->rect().center();
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

QList<bcallTyp> sentOf(const QSignalSpy &spy, char group, quint8 number)
{
    QList<bcallTyp> sent;
    for (const QList<QVariant> &arguments : spy) {
        const bcallTyp record = arguments.at(0).value<bcallTyp>();
        if (record.bytes[4] == group && quint8(record.bytes[5]) == number)
            sent.append(record);
    }
    return sent;
}

template <typename T>
T at(const bcallTyp &record, int offset)
{
    T value{};
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

} // namespace

class TstNetworkAppViewDefault : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewKeepsTheMinimumOfItsWindowRecord();
    void serverWindowBecomesAViewHoldingAForm();
    void arrangementIsSavedOnceAsOneGroup();
    void routingRefusals_data();
    void routingRefusals();
    void recordsForAbsentWindowsNameWhatTheyCarry_data();
    void recordsForAbsentWindowsNameWhatTheyCarry();
    void malformedRecordsAreRefusedCleanly_data();
    void malformedRecordsAreRefusedCleanly();
    void buttonStateForTheMainWindowGoesToItsHeader();
    void editorListsGoToTheEditorManager();
    void editorHoldsThePaintingBack();
    void viewGivesTheFocusBackWhenItAppears();
    void windowWithTheNumberOfAnotherReplacesIt();
    void windowDeletedByAnotherOwnerIsForgotten();
    void formFunction8OpensAnAbsentWindowAndReachesAPresentOne();
    void arrangementRecordsThatHideOrDoNothing();
    void commandWithoutShowAllSavesTheArrangement();
    void printRunThatDoesNotStartKeepsThePrintingFlag_data();
    void printRunThatDoesNotStartKeepsThePrintingFlag();
    void currentWindowFollowsG1Only();
    void messageQuotesTheTitleAsWritten();
    void headerHasTheWindowMenu();
    void dialogWindowGoesOnTheStackAndTwiceIsRefused();
    void dialogPassesDataAndIssuesToTheProgram();
    void dialogSizeFromTheRecordStaysOnTheScreen_data();
    void dialogSizeFromTheRecordStaysOnTheScreen();
    void geometryReportIsDebounced();
    void smallMovesAreNotReported();
    void sizeQueryIsAnswered();
    void burstOfRecordsSuspendsPainting();
    void placementStaysOnTheScreen();
    void keysGoToTheServerWhileKeyHandlingIsDisabled();
    void headerButtons();
    void viewAnswersAsAWindow();
    void layoutsCoupledAcrossWindowsScrollTogether();

private:
    std::unique_ptr<TestServerLogin> m_login;
    NetworkAppViewDefault *view() const { return m_login->view(); }
    bool render(const QByteArray &bytes, QString *message = nullptr)
    {
        return ClientRecords::render(view(), m_login->context(), bytes, message);
    }
};

void TstNetworkAppViewDefault::initTestCase()
{
    m_login = std::make_unique<TestServerLogin>();
    // The fixture makes RecordingViews; these tests want the program's real view.
    QVERIFY(m_login->startProgramInView());
}

void TstNetworkAppViewDefault::cleanupTestCase()
{
    m_login.reset();
}

// The program's window record asks for a view of at least 40 mm by 30 mm. Its header needs
// less, yet the view never becomes smaller than that: not when its layout settles, not when it
// is pulled smaller.
void TstNetworkAppViewDefault::viewKeepsTheMinimumOfItsWindowRecord()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(programView->isVisible());
    GlobalContext *context = m_login->context();
    const QSize least(context->mmToPixelX(40.0), context->mmToPixelY(30.0));
    QVERIFY(programView->layout());
    programView->layout()->activate();
    QCoreApplication::sendPostedEvents(programView, QEvent::LayoutRequest);
    const QSize before = programView->size();
    QVERIFY(before.width() > least.width() && before.height() > least.height());

    // However far a border is pulled, the view stops at its minimum size.
    programView->resize(1, 1);
    programView->layout()->activate();
    QVERIFY(programView->width() < before.width());
    QCOMPARE(programView->size(), least.expandedTo(programView->layout()->totalMinimumSize()));
    QVERIFY(programView->width() >= least.width() && programView->height() >= least.height());
    programView->resize(before);
}

// The program's first window record opens its view; a form window record of the program
// becomes a framed window in the view's window area with the form as its content.
void TstNetworkAppViewDefault::serverWindowBecomesAViewHoldingAForm()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(programView->isVisible());
    QCOMPARE(programView->windowTitle(), QStringLiteral("Dateiverwaltung"));

    m_login->session->sendRecords({formWindow(2), EditRecords::showAll()});
    QTRY_VERIFY(programView->windows().contains(2));
    auto *window = qobject_cast<InteractiveWindow *>(programView->windows().value(2));
    QVERIFY(window);
    QVERIFY(programView->isAncestorOf(window));
    auto *form = window->findChild<FrameWidget *>();
    QVERIFY(form);
    QCOMPARE(form->widgetId(), 2u);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(programView->isShown());
    QVERIFY(m_login->issues.isEmpty());
}

// The server's arrangement builds the window area; fifty splitter moves within the quiet time
// go back as one group: remove all, the area depth first, end.
void TstNetworkAppViewDefault::arrangementIsSavedOnceAsOneGroup()
{
    NetworkAppViewDefault *programView = view();
    LayoutManager *area = programView->layoutManager();
    QVERIFY(area);
    programView->setLayoutSaveInterval(1000);
    // Window 2 comes from the first test function; run alone, this one opens it itself.
    if (!programView->windows().contains(2)) {
        m_login->session->sendRecords({formWindow(2), EditRecords::showAll()});
        QTRY_VERIFY(programView->windows().contains(2));
    }
    m_login->session->sendRecords(twoPanes());
    QTRY_VERIFY_WITH_TIMEOUT(area->isAllShown() && programView->windows().contains(51), 30000);
    LayoutInterface *outer = area->mainLayout();
    QVERIFY(outer);
    QCOMPARE(outer->widgetId(), 1u);
    QCOMPARE(area->windowToLayout().value(2), 1u);
    QCOMPARE(area->windowToLayout().value(50), 2u);
    QCOMPARE(area->windowToLayout().value(51), 2u);
    QCOMPARE(area->layoutToParentLayout().value(2), 1u);
    auto *splitter = qobject_cast<QSplitter *>(outer->widget());
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), programView->windows().value(2));
    QVERIFY(m_login->issues.isEmpty());

    programView->resize(900, 600);
    QTRY_VERIFY(splitter->widget(0)->width() > 100);
    const auto saves = [this] {
        QList<int> groups;
        for (const TestServerSession::ReceivedRecord &record : m_login->session->received()) {
            if (record.group == 'w' && record.number == 2 && record.bytes.at(8) == 2)
                groups.append(record.groupIndex);
        }
        return groups;
    };
    const int before = saves().size();
    QSplitterHandle *handle = splitter->handle(1);
    for (int i = 0; i < 50; ++i)
        dragHandle(handle, i % 2 ? -2 : 3);
    QTRY_COMPARE_WITH_TIMEOUT(saves().size(), before + 1, 30000);
    const int group = saves().last();

    QList<QByteArray> sent;
    for (const TestServerSession::ReceivedRecord &record : m_login->session->received()) {
        if (record.groupIndex == group)
            sent.append(record.bytes);
    }
    const double left = double(splitter->widget(0)->width()) / double(splitter->width());
    const double right = double(splitter->widget(1)->width()) / double(splitter->width());
    auto *inner = qobject_cast<QSplitter *>(area->layout(2)->widget());
    QVERIFY(inner);
    const QList<QByteArray> expected = {EditRecords::arrangement(2, 0, 0, 0, 0, 0.0),
                                        EditRecords::arrangement(1, 1, 1, 1, 2, left),
                                        EditRecords::arrangement(0, 1, 0, 2, 2, right),
                                        EditRecords::arrangement(1, 2, 2, 1, 50, area->layout(2)->sizeFactor(0)),
                                        EditRecords::arrangement(0, 2, 0, 1, 51, area->layout(2)->sizeFactor(1)),
                                        EditRecords::arrangement(3, 0, 0, 0, 0, 0.0)};
    // The factors are read back from the widgets after the save; on a busy machine a late layout
    // pass may move a splitter by a pixel in between, so they match within a hundredth.
    QCOMPARE(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent.at(i).size(), expected.at(i).size());
        QCOMPARE(sent.at(i).left(16), expected.at(i).left(16));
        QCOMPARE(sent.at(i).mid(24), expected.at(i).mid(24));
        QVERIFY2(qAbs(TestRecords::field<double>(sent.at(i), 16) - TestRecords::field<double>(expected.at(i), 16)) < 0.01,
                 qPrintable(QStringLiteral("record %1 factor %2, expected %3")
                                .arg(i)
                                .arg(TestRecords::field<double>(sent.at(i), 16))
                                .arg(TestRecords::field<double>(expected.at(i), 16))));
    }
    QVERIFY(left != 0.5);
    QVERIFY(m_login->fixture.log().contains(QStringLiteral(" Send wlayout mit CREATE HOR-Layout (1) ADD Window (2) "
                                                           "TO Layout (1) with factor (")));

    // Quiet again: a round trip through the server shows no second group followed.
    const int answers = m_login->session->receivedOf('r', 6).size();
    m_login->session->sendRecord(blank('b', 5));
    QVERIFY(m_login->session->waitForRecord('r', 6, answers + 1));
    QTest::qWait(programView->layoutSaveInterval() * 2);
    QCOMPARE(saves().size(), before + 1);
}

void TstNetworkAppViewDefault::routingRefusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("textNumber"); // a short client text the message holds, 0 none

    QTest::newRow("unknown group") << blank('a', 4) << QString() << 218;
    QTest::newRow("unknown g number") << blank('g', 7) << QString() << 217;
    QTest::newRow("f/3 is the instance's") << blank('f', 3) << QString() << 217;

    QByteArray layout = blank('g', 9);
    setField<quint32>(layout, 52, 77);
    setField<quint32>(layout, 32, 5);
    QTest::newRow("layout for an absent window") << layout << QStringLiteral("(evnr = 77)") << 0;

    QByteArray field = blank('g', 11);
    setField<qint32>(field, 220, 1); // position block: the program's own number
    QTest::newRow("element for the main window") << field << QStringLiteral(" (evnr = 1) ") << 221;

    QByteArray list = blank('f', 12);
    setField<quint32>(list, 12, 4);
    setField<quint32>(list, 20, 6);
    QTest::newRow("value list without field length") << list << QStringLiteral("bcfvlist.parevnr = 4, bcfvlist.evsub = 6") << 0;

    QByteArray tree = blank('f', 5);
    setField<quint32>(tree, 344, 12);
    tree[349] = 3;
    QTest::newRow("tree function for an absent window") << tree << QStringLiteral("FTREE  bc_wwin.fkt = 3") << 0;

    QByteArray icons = blank('f', 14);
    setField<quint32>(icons, 320, 13);
    icons[325] = 6;
    QTest::newRow("icon editor function 6 creates nothing") << icons << QStringLiteral("FICOEDITT  bc_wwin.fkt = 6") << 0;

    QByteArray menu = blank('f', 4);
    menu[9] = 7;
    setField<quint32>(menu, 20, 3);
    QTest::newRow("unknown menu kind") << menu << QStringLiteral("Unbekannter typ BCFMENU (typ = 7) mit evnr 3") << 0;

    QByteArray tab = formWindow(14, 0x10);
    tab[48 + 5] = 3;
    QTest::newRow("program tab function 3 for an absent tab") << tab << QStringLiteral("WWIN  bc_wwin.fkt = 3") << 0;
}

// What the view cannot place is refused with a message and leaves the view as it was.
void TstNetworkAppViewDefault::routingRefusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    QFETCH(int, textNumber);
    if (textNumber != 0)
        expected = m_login->context()->tr(textNumber) + expected;
    const int windows = view()->windows().size();
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(view()->windows().size(), windows);
}

void TstNetworkAppViewDefault::recordsForAbsentWindowsNameWhatTheyCarry_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("window");
    QTest::addColumn<QString>("detail"); // for g records after the record's name and a blank

    const uint absent = 77;
    QByteArray size = blank('b', 5);
    setField<quint32>(size, 8, absent);
    size[12] = 3;
    QTest::newRow("b/5") << size << "Window" << absent << "BCBWSIZE  laynr = 3";
    QByteArray file = blank('d', 2);
    setField<quint32>(file, 8, absent);
    QTest::newRow("d/2") << file << "Window " << absent << "bcdfile";
    QByteArray menu = blank('f', 4);
    menu[8] = 2;
    menu[9] = 1;
    setField<quint32>(menu, 20, absent);
    QTest::newRow("f/4 menu") << menu << "Menu " << absent << "FMENU  fkt = 2 typ=1";
    menu[8] = 3;
    menu[9] = 2;
    QTest::newRow("f/4 toolbar") << menu << " Toolbar " << absent << "FMENU fkt = 3 typ=2";
    QByteArray web = blank('f', 6);
    web[8] = 4;
    setField<quint32>(web, 1048, absent);
    web[1053] = 2;
    QTest::newRow("f/6") << web << "Webview " << absent << "FWEBV  bc_wwin.fkt = 2 typ=4";
    QByteArray list = blank('f', 8);
    setField<quint32>(list, 10160, absent);
    list[10165] = 2;
    QTest::newRow("f/8 untitled") << list << "Window " << absent << "FLIST  bc_wwin.fkt = 2";
    TestRecords::setTextField(list, 10160 + 72, 128, "Kunden");
    QTest::newRow("f/8 titled") << list << "Window " << absent << "FLIST  bc_wwin.fkt = 2 titel=Kunden";
    QByteArray rows = blank('f', 9);
    setField<quint32>(rows, 8, absent);
    rows[12] = 5;
    rows[13] = 6;
    QTest::newRow("f/9") << rows << "flist" << absent << "FLISTFKT  fkt = 5 fkte=6";
    QByteArray edit = editor(absent);
    edit[952 + 5] = 2;
    QTest::newRow("f/11") << edit << "Window " << absent << "FEDITT  bc_wwin.fkt = 2 titel=Quelle";
    QByteArray values = blank('f', 12);
    values[9] = 8;
    setField<quint32>(values, 12, absent);
    setField<quint32>(values, 16, 5);
    setField<quint32>(values, 20, 6);
    QTest::newRow("f/12") << values << "Das Window" << absent << "FVLIST  parevnr = 77 parlayevnr=5 evsub=6";
    QByteArray editFunction = blank('f', 13);
    setField<quint32>(editFunction, 8, absent);
    editFunction[12] = 4;
    QTest::newRow("f/13") << editFunction << "Editor " << absent << "FEDITFKT  fkt = 4";
    QByteArray iconFunction = blank('f', 15);
    setField<quint32>(iconFunction, 8, absent);
    iconFunction[12] = 4;
    QTest::newRow("f/15") << iconFunction << "Iconedit " << absent << "FICOEDITTFKT  bc_wwin.fkt = 4";
    QByteArray tree = blank('s', 7);
    setField<quint32>(tree, 8, absent);
    QTest::newRow("s/7") << tree << "Der Tree" << absent << "";
    QTest::newRow("s/8") << serverData(absent, 3) << "Das Window" << absent << "SDATA  typ 3";
    QByteArray sfile = blank('s', 10);
    setField<quint32>(sfile, 20, absent);
    TestRecords::setTextField(sfile, 56, 256, "C:/temp/kunden.txt");
    QTest::newRow("s/10") << sfile << "Das Window" << absent << "SFILE Pfad:C:/temp/kunden.txt";
    QByteArray sedit = blank('s', 11);
    sedit[8] = 2;
    setField<quint32>(sedit, 16, absent);
    QTest::newRow("s/11") << sedit << "Der Editor" << absent << "sedit.list.fkt 2";
    QByteArray window = formWindow(absent);
    window[48 + 5] = 3;
    QTest::newRow("w/1") << window << "Window " << absent << "WWIN  bc_wwin.fkt = 3";
    QByteArray cursor = blank('w', 3);
    setField<quint32>(cursor, 8, absent);
    QTest::newRow("w/3") << cursor << "Das selektierte Window" << absent << "bcwcur";

    const QString selected = QStringLiteral("Das selektierte Window");
    QByteArray command = selectWindow(absent);
    setField<quint32>(command, 16, 5);
    QTest::newRow("g/1") << command << selected << absent << " fkt 1, layevnr = 5, winevnr = 77";
    QByteArray state = blank('g', 3);
    state[8] = 1;
    setField<quint32>(state, 12, absent);
    setField<quint32>(state, 20, 9);
    QTest::newRow("g/3") << state << selected << absent << " evnr 9, evpar = 77, sta = 1";
    QByteArray layout = blank('g', 9);
    layout[9] = 2;
    setField<quint32>(layout, 32, 5);
    setField<quint32>(layout, 52, absent);
    QTest::newRow("g/9") << layout << selected << absent << "layevnr 5, typ = 2";
    QByteArray fieldText = blank('g', 12);
    setField<quint32>(fieldText, 12, absent);
    setField<qint32>(fieldText, 20, 6);
    TestRecords::setTextField(fieldText, 280, 2048, "Hallo");
    QTest::newRow("g/12") << fieldText << selected << absent << "parevnr 77, evsub = 6, feldtx.inh = 'Hallo'";
    QByteArray breakRecord = blank('g', 16);
    setField<quint32>(breakRecord, 8, absent);
    setField<quint32>(breakRecord, 12, 5);
    QTest::newRow("g/16") << breakRecord << selected << absent << "layevnr 5, evnr = 77";
    for (quint8 number : {quint8(18), quint8(20)}) {
        QByteArray chart = blank('g', number);
        setField<quint32>(chart, 8, absent);
        setField<qint32>(chart, 16, 6);
        QTest::newRow(qPrintable(QStringLiteral("g/%1").arg(number))) << chart << selected << absent
                                                                      << "parevnr 77, evsub = 6";
    }
    QByteArray scroll = blank('g', 24);
    setField<quint32>(scroll, 48, 6);
    setField<quint32>(scroll, 52, absent);
    QTest::newRow("g/24") << scroll << selected << absent << "parevnr 77, evsub = 6";
    QByteArray elementCommand = blank('g', 25);
    elementCommand[8] = 3;
    setField<quint32>(elementCommand, 12, absent);
    setField<quint32>(elementCommand, 16, 5);
    QTest::newRow("g/25") << elementCommand << selected << absent << " fkt 3, layevnr = 5, winevnr = 77";
    // A graph element belongs to the last graph; without one, to window 0.
    QTest::newRow("g/28") << blank('g', 28) << selected << 0u << "grafel parevnr 0, evsub =? ";
    // Element records describe themselves; an empty detail here asks the element for it.
    for (quint8 number : {2, 4, 5, 6, 8, 10, 11, 13, 14, 15, 17, 19, 21, 22, 23, 26, 27}) {
        QByteArray element = blank('g', number);
        const int window = RecordCatalogue::find('g', number)->parevnrOffset;
        setField<quint32>(element, window, absent);
        setField<qint32>(element, window - 4, 6);
        // A slider record from the server is no element, yet it is named as one.
        const QString detail = number == 5 ? QStringLiteral("gregler(evsub =6, parevnr = 77)") : QString();
        QTest::newRow(qPrintable(QStringLiteral("g/%1").arg(number))) << element << selected << absent << detail;
    }
}

// A record for a window the view does not hold says which window it wanted and what it carried.
void TstNetworkAppViewDefault::recordsForAbsentWindowsNameWhatTheyCarry()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, kind);
    QFETCH(uint, window);
    QFETCH(QString, detail);
    GlobalContext *context = m_login->context();
    const char group = TestRecords::groupOf(record);
    const quint8 number = TestRecords::numberOf(record);
    if (group == 'g') {
        if (detail.isEmpty()) {
            const std::unique_ptr<ZWQobject> element = ClientRecords::make(context, record);
            const auto *described = dynamic_cast<const GElement *>(element.get());
            QVERIFY(described);
            detail = described->describe();
        }
        detail = krsGlobals::commandName(uchar(group), number) + QLatin1Char(' ') + detail;
    }
    QVERIFY(!view()->windows().contains(window));
    const int windows = view()->windows().size();
    QString message;
    const bool handled = render(record, &message);
    // Element records naming no window of their own must not keep going to this one.
    render(selectWindow(0));
    QVERIFY(!handled);
    QCOMPARE(message, context->msgNoMainWindow(kind, window, detail));
    QCOMPARE(view()->windows().size(), windows);
}

void TstNetworkAppViewDefault::malformedRecordsAreRefusedCleanly_data()
{
    QTest::addColumn<QByteArray>("record");

    for (const char group : QByteArray("bdfgsw")) {
        for (int number = 1; number < 64; ++number) {
            const RecordCatalogue::RecordType *type = RecordCatalogue::find(group, quint8(number));
            if (!type || !type->isReceived())
                continue;
            const QString name = QStringLiteral("%1/%2").arg(QLatin1Char(group)).arg(number);
            // Cut after its header: every field reads as zero.
            QTest::newRow(qPrintable(name + QStringLiteral(" header only")))
                << TestRecords::record(group, quint8(number), 8);
            // Every byte set: functions, kinds and flags the view does not know, numbers of
            // windows it cannot hold, texts without an end. The view's own command would
            // rightly act on all its bits.
            if (group == 'f' && number == 10)
                continue;
            QByteArray full = TestRecords::record(group, quint8(number), type->size);
            full.replace(8, full.size() - 8, QByteArray(full.size() - 8, char(0xFF)));
            QTest::newRow(qPrintable(name + QStringLiteral(" all bits"))) << full;
        }
    }
}

// Records that are cut short or carry nonsense are either handled or refused with a message;
// they create no window and leave the view's key handling alone.
void TstNetworkAppViewDefault::malformedRecordsAreRefusedCleanly()
{
    QFETCH(QByteArray, record);
    const QList<uint> windows = view()->windows().keys();
    const bool keys = view()->isKeyHandlingDisabled();
    QString message;
    const bool handled = render(record, &message);
    render(selectWindow(0));
    QVERIFY2(handled || !message.trimmed().isEmpty(), "refused without a message");
    QCOMPARE(view()->windows().keys(), windows);
    QCOMPARE(view()->isKeyHandlingDisabled(), keys);
}

// The button state of a button in the program's own header goes to the header; a button the
// header does not have is named as an unknown element of the main window.
void TstNetworkAppViewDefault::buttonStateForTheMainWindowGoesToItsHeader()
{
    const int mainWindow = m_login->app->mainViewId();
    QVERIFY(mainWindow >= 0);
    QVERIFY(!view()->windows().contains(uint(mainWindow)));
    QByteArray state = blank('g', 3);
    state[8] = 1;
    setField<quint32>(state, 12, quint32(mainWindow));
    setField<quint32>(state, 20, 4711);
    QString message;
    QVERIFY(!render(state, &message));
    QCOMPARE(message, m_login->context()->msgUnknownElement(QStringLiteral("Das Hauptfenster"),
                                                            uint(m_login->app->appId()),
                                                            QStringLiteral("headerButton"), 4711, QString()));
    QVERIFY2(message.contains(m_login->context()->trl(214)), qPrintable(message));
}

// Function and designator lists (s/8 typ 6, 7, 9) are the editor manager's: refused while the
// view has none, and a list for a window that does not exist is refused like any record.
void TstNetworkAppViewDefault::editorListsGoToTheEditorManager()
{
    GlobalContext *context = m_login->context();
    QVERIFY(render(formWindow(60)));
    QString message;
    QVERIFY(!render(serverData(60, 6), &message));
    QVERIFY2(message.startsWith(QStringLiteral("Das Window (evnr = 60) SDATA  typ 6 ohne Editorverwaltung")),
             qPrintable(message));

    QVERIFY(render(editor(61), &message));
    QVERIFY(view()->windows().contains(61));
    for (quint8 type : {quint8(6), quint8(7), quint8(9)})
        QVERIFY(render(serverData(60, type), &message));
    QVERIFY(!render(serverData(77, 7), &message));
    QCOMPARE(message, context->msgNoMainWindow(QStringLiteral("Das Window"), 77, QStringLiteral("SDATA  typ 7")));
    view()->processRemoveWidget(61, false);
    view()->processRemoveWidget(60, false);
}

// While an editor rewrites its text in several steps the program's view paints nothing.
void TstNetworkAppViewDefault::editorHoldsThePaintingBack()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(programView->updatesEnabled());
    QVERIFY(render(editor(62)));
    auto *editorWindow = programView->windows().value(62);
    QVERIFY(editorWindow);
    Editor *editorContent = editorWindow->findChild<Editor *>();
    QVERIFY(editorContent);
    // The opening record itself held painting back until show-all.
    QVERIFY(render(EditRecords::showAll()));
    QVERIFY(programView->updatesEnabled());
    emit editorContent->enablePaintevents(false);
    QVERIFY(!programView->updatesEnabled());
    emit editorContent->enablePaintevents(true);
    QVERIFY(programView->updatesEnabled());
    programView->processRemoveWidget(62, false);
}

// The form as the server sends it: a new arrangement, the window, its field, the cursor into the field, the
// arrangement that takes the window, show-all. The field has the keyboard; shown again, the
// view hands the focus to its windows instead of keeping it itself.
void TstNetworkAppViewDefault::viewGivesTheFocusBackWhenItAppears()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(programView->isVisible());
    QList<QByteArray> form{EditRecords::arrangement(2, 0, 0, 0, 0, 0.0)};
    form << FormFieldRecords::formWindow(62, "Eingabe", 80.0, 40.0);
    form << FormFieldRecords::verticalLayout(62, 1) << FormFieldRecords::field(62, 1, 10, "A10", "A10", "Name")
         << fieldFocus(62, 1, 10) << EditRecords::arrangement(1, 1, 1, 1, 62) << EditRecords::showAll();
    QString message;
    for (const QByteArray &record : qAsConst(form))
        QVERIFY2(render(record, &message), qPrintable(message));
    QWidget *window = programView->windows().value(62);
    QVERIFY(window);
    auto *frame = window->findChild<FrameWidget *>();
    GLayout *layout = frame ? frame->layoutElement(1) : nullptr;
    auto *name = layout ? dynamic_cast<GFeld *>(layout->findElement(11, 10)) : nullptr;
    QVERIFY(name && name->lineEdit());
    QTRY_COMPARE_WITH_TIMEOUT(programView->QWidget::focusWidget(), static_cast<QWidget *>(name->lineEdit()), 30000);
    auto *member = dynamic_cast<FocusInterface *>(window);
    QVERIFY(programView->focusManager()->members().contains(member));
    // The form's window had the focus last; then the view took it itself.
    programView->focusManager()->setCurrentMember(member);
    programView->setFocus();
    QCOMPARE(programView->QWidget::focusWidget(), static_cast<QWidget *>(programView));
    programView->hide();
    programView->show();
    QWidget *focused = programView->QWidget::focusWidget();
    QVERIFY(focused && focused != programView);
    bool inWindow = false;
    for (QWidget *held : programView->windows())
        inWindow = inWindow || held == focused || held->isAncestorOf(focused);
    QVERIFY2(inWindow, focused->metaObject()->className());
    programView->processRemoveWidget(62, false);
}

// The server opens a window under a number it already uses: the old window goes, and the
// window area learns of the exchange before it places the new one.
void TstNetworkAppViewDefault::windowWithTheNumberOfAnotherReplacesIt()
{
    NetworkAppViewDefault *programView = view();
    QVERIFY(render(formWindow(63)));
    QPointer<QWidget> old = programView->windows().value(63);
    QVERIFY(old);
    QList<QByteArray> order;
    QPair<WidgetInterface *, WidgetInterface *> exchanged{nullptr, nullptr};
    connect(programView, &NetworkAppViewDefault::notifyWidgetReplaced, this,
            [&](WidgetInterface *from, WidgetInterface *to) {
                order << "replaced";
                exchanged = {from, to};
            });
    connect(programView, &NetworkAppViewDefault::notifyWidgetAdded, this,
            [&order](uint number) { order << "added " + QByteArray::number(number); });
    QVERIFY(render(formWindow(63)));
    disconnect(programView, nullptr, this, nullptr);
    QWidget *replacement = programView->windows().value(63);
    QVERIFY(replacement && replacement != old);
    QCOMPARE(order, (QList<QByteArray>{"replaced", "added 63"}));
    QCOMPARE(exchanged.first, dynamic_cast<WidgetInterface *>(old.data()));
    QCOMPARE(exchanged.second, dynamic_cast<WidgetInterface *>(replacement));
    QVERIFY(old->isHidden());
    QVERIFY(!programView->focusManager()->members().contains(dynamic_cast<FocusInterface *>(old.data())));
    QTRY_VERIFY(!old);
    programView->processRemoveWidget(63, false);
    // Both lines say where in the client they were written.
    QTRY_VERIFY(m_login->fixture.log().contains(QStringLiteral(" Window mit der evnr = 63 wird ")));
    const QString log = m_login->fixture.log();
    for (const QString &line : {QStringLiteral(" Widget mit der evnr = 63 existiert bereits! . in networkappviewdefault.cpp at line "),
                                QStringLiteral(" Window mit der evnr = 63 wird gelöscht!. in networkappviewdefault.cpp at line ")})
        QVERIFY2(log.contains(line), qPrintable(line));

    // A dialog under the number a window takes goes from the screen and the window stack.
    SmartWindowStack *stack = m_login->app->windowStack();
    QVERIFY(render(formWindow(64, 0x20)));
    QVERIFY(render(EditRecords::showAll()));
    QPointer<QWidget> dialog = programView->windows().value(64);
    QTRY_VERIFY(dialog && dialog->isVisible());
    QVERIFY(render(formWindow(64)));
    QVERIFY(!dialog || dialog->isHidden());
    QTRY_VERIFY(!dialog);
    QVERIFY(!stack->contains(programView->windows().value(64)));
    programView->processRemoveWidget(64, false);
}

// A window of the view can die with another owner: a layout of the window area takes the
// widgets it holds along when it goes. The view forgets it under its number, and a later record
// for that number finds no window instead of freed memory.
void TstNetworkAppViewDefault::windowDeletedByAnotherOwnerIsForgotten()
{
    NetworkAppViewDefault *programView = view();
    QVERIFY(render(formWindow(66)));
    QPointer<QWidget> window = programView->windows().value(66);
    QVERIFY(window);
    auto *focus = dynamic_cast<FocusInterface *>(window.data());
    QVERIFY(programView->focusManager()->members().contains(focus));
    QWidget *owner = new QWidget; // deleted below, with the window
    window->setParent(owner);
    delete owner;
    QVERIFY(!window);
    QVERIFY(!programView->windows().contains(66));
    QVERIFY(!programView->focusManager()->members().contains(focus));
    QByteArray size = blank('b', 5);
    setField<quint32>(size, 8, 66);
    size[12] = 3;
    QString message;
    QVERIFY(!render(size, &message));
    QCOMPARE(message, m_login->context()->msgNoMainWindow(QStringLiteral("Window"), 66, QStringLiteral("BCBWSIZE  laynr = 3")));
    // The number is free for a new window.
    QVERIFY(render(formWindow(66)));
    QVERIFY(programView->windows().value(66));
    programView->processRemoveWidget(66, false);
}

// A form window record with function 8 opens the window when it is absent and is handed to it
// when it is there.
void TstNetworkAppViewDefault::formFunction8OpensAnAbsentWindowAndReachesAPresentOne()
{
    NetworkAppViewDefault *programView = view();
    QByteArray record = formWindow(64);
    record[48 + 5] = 8;
    QString message;
    QVERIFY2(render(record, &message), qPrintable(message));
    QWidget *window = programView->windows().value(64);
    QVERIFY(qobject_cast<InteractiveWindow *>(window));
    QSignalSpy added(programView, &NetworkAppViewDefault::notifyWidgetAdded);
    render(record, &message);
    QCOMPARE(programView->windows().value(64), window);
    QCOMPARE(added.count(), 0);
    programView->processRemoveWidget(64, false);
}

// w/2 that takes a window out of its layout is handed on without a log line; an operation the
// view does not know is logged with an empty text and otherwise ignored.
void TstNetworkAppViewDefault::arrangementRecordsThatHideOrDoNothing()
{
    NetworkAppViewDefault *programView = view();
    QSignalSpy hidden(programView, &NetworkAppViewDefault::instructHideWidgetFromLayout);
    QSignalSpy updated(programView, &NetworkAppViewDefault::instructUpdateLayout);
    QSignalSpy created(programView, &NetworkAppViewDefault::instructCreateLayout);
    QSignalSpy deleted(programView, &NetworkAppViewDefault::instructDeleteLayout);
    const QString received = QStringLiteral("Receive wlayout ");
    const int logged = m_login->fixture.log().count(received);
    QVERIFY(render(EditRecords::arrangement(0, 4, 0, 3, 88, 0.5)));
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.first().at(0).toUInt(), 4u);
    QCOMPARE(hidden.first().at(1).toUInt(), 88u);
    QVERIFY(render(EditRecords::arrangement(5, 4, 1, 1, 88, 0.5)));
    QTRY_COMPARE(m_login->fixture.log().count(received), logged + 1);
    QVERIFY(m_login->fixture.log().contains(received + QLatin1Char('\n')));
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(updated.count() + created.count() + deleted.count(), 0);
}

// f/10 with only the save bit: no show-all, and the arrangement goes to the server once.
void TstNetworkAppViewDefault::commandWithoutShowAllSavesTheArrangement()
{
    NetworkAppViewDefault *programView = view();
    programView->setLayoutSaveInterval(200);
    // The arrangement of the earlier test function; run alone, this one makes it itself.
    if (programView->layoutManager()->layoutReferenceList().isEmpty()) {
        if (!programView->windows().contains(2))
            m_login->session->sendRecords({formWindow(2), EditRecords::showAll()});
        QTRY_VERIFY(programView->windows().contains(2));
        m_login->session->sendRecords(twoPanes());
        QTRY_VERIFY_WITH_TIMEOUT(programView->layoutManager()->isAllShown() && programView->windows().contains(51),
                                 30000);
        // The window area exports what the user changed.
        programView->resize(900, 600);
        auto *splitter = qobject_cast<QSplitter *>(programView->layoutManager()->mainLayout()->widget());
        QVERIFY(splitter);
        QTRY_VERIFY(splitter->widget(0)->width() > 100);
        dragHandle(splitter->handle(1), 3);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!programView->layoutManager()->layoutReferenceList().isEmpty(), 30000);
    const auto saves = [this] {
        int groups = 0;
        for (const TestServerSession::ReceivedRecord &record : m_login->session->received())
            groups += record.group == 'w' && record.number == 2 && record.bytes.at(8) == 2;
        return groups;
    };
    // Whatever the arrangement's own changes saved has arrived.
    QTest::qWait(programView->layoutSaveInterval() * 2);
    const int answers = m_login->session->receivedOf('r', 6).size();
    m_login->session->sendRecord(blank('b', 5));
    QVERIFY(m_login->session->waitForRecord('r', 6, answers + 1));
    const int before = saves();
    const int withoutShowAll = m_login->fixture.log().count(QStringLiteral(" fcmd ohne ShowAll"));
    QSignalSpy shown(programView, &NetworkAppViewDefault::showAllWidgetsInLayoutManger);
    QByteArray save = blank('f', 10);
    save[8] = 0x20;
    QVERIFY(render(save));
    QCOMPARE(shown.count(), 0);
    QTRY_COMPARE(m_login->fixture.log().count(QStringLiteral(" fcmd ohne ShowAll")), withoutShowAll + 1);
    QTRY_COMPARE(saves(), before + 1);
    programView->setLayoutSaveInterval(5000);
}

void TstNetworkAppViewDefault::printRunThatDoesNotStartKeepsThePrintingFlag_data()
{
    QTest::addColumn<quint8>("function");
    QTest::addColumn<bool>("printing"); // another run of the view is going on
    QTest::addColumn<QString>("expected");

    // A PDF run without the server path of its file cannot start (a printer run that cannot start
    // tells the server, whose test program then ends).
    QTest::newRow("PDF run") << quint8(16) << false << QStringLiteral("wwin.tooltip");
    QTest::newRow("PDF run beside another") << quint8(16) << true << QStringLiteral("wwin.tooltip");
}

// A refused run must neither leave the view marked as printing (a later lost connection would
// go unasked) nor clear the mark of a run that goes on.
void TstNetworkAppViewDefault::printRunThatDoesNotStartKeepsThePrintingFlag()
{
    QFETCH(quint8, function);
    QFETCH(bool, printing);
    QFETCH(QString, expected);
    QByteArray run = formWindow(40);
    run[48 + 5] = char(function);
    view()->setPrinting(printing);
    QString message;
    const bool started = render(run, &message);
    const bool printingAfter = view()->isPrinting();
    view()->setPrinting(false);
    QVERIFY(!started);
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(printingAfter, printing);
    QVERIFY(!view()->windows().contains(40));
}

void TstNetworkAppViewDefault::currentWindowFollowsG1Only()
{
    QVERIFY(render(formWindow(20)));
    QByteArray select = blank('g', 1);
    setField<quint64>(select, 8, 0x01);
    setField<quint32>(select, 20, 20);
    QString message;
    render(select, &message);
    QCOMPARE(view()->currentWindow(), 20u);

    // A function without its low four bits leaves the current window alone.
    QByteArray other = blank('g', 1);
    setField<quint64>(other, 8, 0x10);
    setField<quint32>(other, 20, 99);
    render(other, &message);
    QCOMPARE(view()->currentWindow(), 20u);

    // The window going leaves the number: an element naming no window finds none, and one
    // arriving after a new window of that number goes to the new window.
    view()->processRemoveWidget(20, false);
    QCOMPARE(view()->currentWindow(), 20u);
    QVERIFY(!render(blank('g', 11), &message));
    QVERIFY2(message.contains(QStringLiteral("(evnr = 20)")), qPrintable(message));
    QVERIFY2(!message.startsWith(QStringLiteral("wwin")), qPrintable(message));
    QVERIFY(render(formWindow(20)));
    message.clear();
    // The new window takes the element itself (and finds no layout for this bare one).
    render(blank('g', 11), &message);
    QVERIFY2(message.startsWith(QStringLiteral("wwin (evnr = 20)")), qPrintable(message));
}

// The title quoted in a message is the record's text as the server wrote it, leading blanks kept.
void TstNetworkAppViewDefault::messageQuotesTheTitleAsWritten()
{
    QByteArray list = blank('f', 8);
    setField<quint32>(list, 10160, 77);
    list[10160 + 5] = 2;
    std::memcpy(list.data() + 10160 + 72, "  Kunden", 8);
    QString message;
    QVERIFY(!render(list, &message));
    QVERIFY2(message.contains(QStringLiteral("titel=  Kunden")), qPrintable(message));
}

// A program's view carries its own header button with the window menu (minimise, maximise,
// close, screenshot, help) whatever its window record asks for.
void TstNetworkAppViewDefault::headerHasTheWindowMenu()
{
    InteractiveWindowHeader *bar = view()->header();
    QVERIFY(bar);
    QVERIFY(bar->ownButton());
    QVERIFY(!bar->ownButton()->isElementHidden());
    QVERIFY(bar->windowMenu());
    QVERIFY(!bar->windowMenu()->actions().isEmpty());
}

void TstNetworkAppViewDefault::dialogWindowGoesOnTheStackAndTwiceIsRefused()
{
    NetworkAppViewDefault *programView = view();
    SmartWindowStack *stack = m_login->app->windowStack();
    const int stacked = stack->count();
    QSignalSpy issues(programView, &NetworkAppViewBase::showIssue);
    QVERIFY(render(formWindow(30, 0x20)));
    auto *dialog = qobject_cast<InteractiveDialog *>(programView->windows().value(30));
    QVERIFY(dialog);
    QCOMPARE(stack->topWindow(), dialog);
    QCOMPARE(stack->count(), stacked + 1);
    QVERIFY(programView->isDialogOpen());
    QCOMPARE(programView->dialogNumbers(), QList<uint>{30});
    QVERIFY(render(EditRecords::showAll()));
    QTRY_VERIFY(dialog->isVisible());

    QVERIFY(render(formWindow(30, 0x20)));
    QCOMPARE(issues.count(), 1);
    // The program shows the issue in a message window of its own on the stack.
    InteractiveDialog *shown = m_login->app->issueManager()->currentDialog();
    QVERIFY(shown);
    shown->hideAndNotify();
    const InteractionModel issue = issues.first().at(0).value<InteractionModel>();
    QVERIFY2(issue.getText().contains(QStringLiteral("evnr = 30 typ = bcwwin")), qPrintable(issue.getText()));
    QCOMPARE(programView->windows().value(30), dialog);

    QPointer<InteractiveDialog> guard(dialog);
    programView->processRemoveWidget(30, false);
    QVERIFY(!programView->isDialogOpen());
    QCOMPARE(stack->count(), stacked);
    QTRY_VERIFY(!guard);

    // A dialog under another one waits for it; only then does the log say it is blocked.
    QVERIFY(render(formWindow(34, 0x20)));
    QVERIFY(render(formWindow(35, 0x20)));
    programView->processRemoveWidget(34, false);
    programView->processRemoveWidget(35, false);
    QCOMPARE(stack->count(), stacked);
    const QString blocked = QStringLiteral("gelöscht!.Jedoch ist es ein Dialog welches von einem anderen Dialog Blockiert wird.");
    QTRY_VERIFY(m_login->fixture.log().contains(QStringLiteral("evnr = 35 wird gelöscht!.")));
    const QString log = m_login->fixture.log();
    QVERIFY(log.contains(QStringLiteral("evnr = 34 wird ") + blocked));
    QVERIFY(!log.contains(QStringLiteral("evnr = 30 wird ") + blocked));
    QVERIFY(!log.contains(QStringLiteral("evnr = 35 wird ") + blocked));
}

// What a dialog's content sends (an editor saving its text) goes to the server and what it reports
// is shown, as for a window in the view.
void TstNetworkAppViewDefault::dialogPassesDataAndIssuesToTheProgram()
{
    NetworkAppViewDefault *programView = view();
    QVERIFY(render(formWindow(31, 0x20)));
    auto *dialog = qobject_cast<InteractiveDialog *>(programView->windows().value(31));
    QVERIFY(dialog);
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackages);
    emit dialog->sendData(NetworkPackageGroupe());
    QCOMPARE(sent.count(), 1);

    IssueManager *issues = m_login->app->issueManager();
    const InteractionModel issue(QStringLiteral("Titel"), QStringLiteral("Vom Dialog gemeldet"), krsGlobals::Warning);
    emit dialog->showIssue(issue);
    QTRY_VERIFY(issues->currentDialog());
    QCOMPARE(issues->currentDialog()->messageText(), issue.getText());
    issues->currentDialog()->hideAndNotify();
    programView->processRemoveWidget(31, false);
}

void TstNetworkAppViewDefault::dialogSizeFromTheRecordStaysOnTheScreen_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<double>("heightMm");
    QTest::newRow("wide") << 100000.0 << 40.0;
    QTest::newRow("tall") << 80.0 << 100000.0;
    QTest::newRow("both") << 1.0e9 << 1.0e9;
}

// A dialog's window record may ask for any size: the dialog, its least size included, stays
// within the screen it opens on.
void TstNetworkAppViewDefault::dialogSizeFromTheRecordStaysOnTheScreen()
{
    QFETCH(double, widthMm);
    QFETCH(double, heightMm);
    NetworkAppViewDefault *programView = view();
    QByteArray window = formWindow(34, 0x20);
    setField<double>(window, 48 + 40, widthMm);
    setField<double>(window, 48 + 48, heightMm);
    QVERIFY(render(window));
    auto *dialog = qobject_cast<InteractiveDialog *>(programView->windows().value(34));
    QVERIFY(dialog);
    QVERIFY(render(EditRecords::showAll()));
    QTRY_VERIFY(dialog->isVisible());
    QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QSize room = screen->availableGeometry().size();
    QVERIFY2(dialog->width() <= room.width() && dialog->height() <= room.height(),
             qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                            .arg(dialog->width())
                            .arg(dialog->height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(dialog->minimumWidth() <= room.width() && dialog->minimumHeight() <= room.height());
    QPointer<InteractiveDialog> guard(dialog);
    programView->processRemoveWidget(34, false);
    QTRY_VERIFY(!guard);
}

// A hundred moves within the quiet time report the view's geometry once, with the last place.
void TstNetworkAppViewDefault::geometryReportIsDebounced()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(!programView->geometryTimer()->isActive());
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    const QPoint start = programView->pos();
    for (int i = 1; i <= 100; ++i) {
        programView->move(start + QPoint(i, i / 2));
        QCoreApplication::processEvents();
        QVERIFY(programView->geometryTimer()->isActive());
    }
    QTRY_VERIFY(!programView->geometryTimer()->isActive());
    const QList<bcallTyp> reports = sentOf(sent, 'e', 3);
    QCOMPARE(reports.size(), 1);
    const bcallTyp &report = reports.first();
    QCOMPARE(at<quint32>(report, 0), 80u);
    QCOMPARE(at<quint32>(report, 24), programView->widgetId());
    GlobalContext *context = m_login->context();
    QCOMPARE(at<double>(report, 32), context->pixelToMmX(programView->x()));
    QCOMPARE(at<double>(report, 48), context->pixelToMmX(programView->width()));
    QVERIFY(m_login->session->waitForRecord('e', 3));
}

void TstNetworkAppViewDefault::smallMovesAreNotReported()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(!programView->geometryTimer()->isActive());
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    programView->processWindowResized(false);
    programView->move(programView->pos() + QPoint(1, 0));
    QTRY_VERIFY(!programView->geometryTimer()->isActive());
    QCOMPARE(sentOf(sent, 'e', 3).size(), 0);
    programView->move(programView->pos() + QPoint(1, 1));
    QTRY_VERIFY(!programView->geometryTimer()->isActive());
    QCOMPARE(sentOf(sent, 'e', 3).size(), 1);
}

void TstNetworkAppViewDefault::sizeQueryIsAnswered()
{
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    QByteArray query = blank('b', 5);
    QVERIFY(render(query));
    query[12] = 3;
    QString message;
    QVERIFY(!render(query, &message));
    QVERIFY2(message.endsWith(QStringLiteral(" bwsize.laynr = 3, wwin.evnr = 0")), qPrintable(message));
    const QList<bcallTyp> replies = sentOf(sent, 'r', 6);
    QCOMPARE(replies.size(), 2);
    QCOMPARE(at<quint32>(replies.at(1), 0), 96u);
    QCOMPARE(quint8(replies.at(1).bytes[12]), quint8(3));
    // The view's wish from its header and window area, not the size it happens to have.
    const QSize wish = view()->sizeHint();
    QVERIFY(wish.isValid());
    QCOMPARE(at<double>(replies.at(0), 16), m_login->context()->pixelToMmX(wish.width()));
    QCOMPARE(at<double>(replies.at(0), 24), m_login->context()->pixelToMmY(wish.height()));
}

// A burst of element records holds painting back; show-all paints once.
void TstNetworkAppViewDefault::burstOfRecordsSuspendsPainting()
{
    NetworkAppViewDefault *programView = view();
    QTRY_VERIFY(programView->updatesEnabled());
    QVERIFY(!programView->isDialogOpen());
    QVERIFY(render(formWindow(40)));
    QVERIFY(render(EditRecords::showAll()));
    QString message;
    QByteArray state = blank('g', 3);
    render(state, &message);
    QVERIFY(programView->updatesEnabled());

    const int disabledBefore = m_login->fixture.log().count(QStringLiteral("PaintEvents DISABLED by bcgfeld"));
    const int enabledBefore = m_login->fixture.log().count(QStringLiteral("PaintEvents ENABLE!"));
    QByteArray field = blank('g', 11);
    setField<qint32>(field, 220, 40);
    for (int i = 0; i < 1000; ++i)
        render(field, &message);
    QVERIFY(!programView->updatesEnabled());
    QVERIFY(programView->reactivateTimer()->isActive());
    QVERIFY(render(EditRecords::showAll()));
    QVERIFY(programView->updatesEnabled());
    QVERIFY(!programView->reactivateTimer()->isActive());
    // The whole burst held painting back once and show-all let it go once.
    QTRY_COMPARE(m_login->fixture.log().count(QStringLiteral("PaintEvents ENABLE!")), enabledBefore + 1);
    QCOMPARE(m_login->fixture.log().count(QStringLiteral("PaintEvents DISABLED by bcgfeld")), disabledBefore + 1);

    // Without show-all the timer lifts the suspension.
    render(field, &message);
    QVERIFY(!programView->updatesEnabled());
    QTRY_VERIFY(programView->updatesEnabled());
    programView->processRemoveWidget(40, false);
}

void TstNetworkAppViewDefault::placementStaysOnTheScreen()
{
    NetworkAppViewDefault *programView = view();
    const QSize screen = m_login->context()->getScreenPixelSize().isEmpty()
                             ? QGuiApplication::primaryScreen()->size()
                             : m_login->context()->getScreenPixelSize();
    const QPoint before = programView->pos();
    const QSize size = programView->size();
    // The corner moved from is reported once the view rests, as any move is.
    const QSize least = programView->minimumSize();
    programView->setMinimumSize(200, 150);
    const QSize fits(200, 150);
    programView->placeFromRecord(QPoint(0, 0), fits);
    QCOMPARE(programView->pos(), QPoint(1, 1));
    QCOMPARE(programView->size(), fits);
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    programView->processWindowResized(false);
    QCOMPARE(sentOf(sent, 'e', 3).size(), 1);
    programView->setMinimumSize(least);
    programView->placeFromRecord(QPoint(screen.width() - 50, 20), QSize(200, 150));
    QCOMPARE(programView->x(), screen.width() - 210);
    // Wider than the screen: at the left edge, not beyond it.
    programView->placeFromRecord(QPoint(30, 30), QSize(screen.width() + 300, 150));
    QCOMPARE(programView->pos(), QPoint(0, 30));
    programView->placeFromRecord(before, size);
}

void TstNetworkAppViewDefault::keysGoToTheServerWhileKeyHandlingIsDisabled()
{
    NetworkAppViewDefault *programView = view();
    QByteArray toggle = blank('f', 10);
    toggle[8] = 0x40;
    QVERIFY(render(toggle));
    QVERIFY(programView->isKeyHandlingDisabled());
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    QTest::keyClick(programView, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    // The modifier keys go out as presses of their own before the letter.
    QList<bcallTyp> events;
    for (const bcallTyp &event : sentOf(sent, 'e', 2)) {
        if (at<quint32>(event, 20) == quint32(Qt::Key_A))
            events.append(event);
    }
    QCOMPARE(events.size(), 1);
    QCOMPARE(quint8(events.first().bytes[40]), quint8(3));
    QCOMPARE(quint8(events.first().bytes[18]), quint8(7));
    QCOMPARE(at<quint32>(events.first(), 20), quint32(Qt::Key_A));
    QCOMPARE(QString::fromLatin1(events.first().bytes + 112), QStringLiteral("Ctrl+Shift+a"));
    QVERIFY(render(toggle));
    QVERIFY(!programView->isKeyHandlingDisabled());
}

void TstNetworkAppViewDefault::headerButtons()
{
    NetworkAppViewDefault *programView = view();
    QSignalSpy sent(m_login->app.get(), &NetworkApp::sendPackage);
    bcallTyp button;
    button.setHeader(368, 'e', 2);
    quint32 evsub = 7;
    std::memcpy(button.bytes + 12, &evsub, sizeof evsub);
    quint32 window = 55;
    std::memcpy(button.bytes + 8, &window, sizeof window);
    programView->processMainHeaderButtonTriggered(button);
    const QList<bcallTyp> events = sentOf(sent, 'e', 2);
    QCOMPARE(events.size(), 1);
    QCOMPARE(at<quint32>(events.first(), 8), 0u);
    QCOMPARE(quint8(events.first().bytes[18]), quint8(10));

    // The close button asks the instance to end the view; here only the request is looked at.
    disconnect(programView, &NetworkAppViewBase::removeWindow, m_login->app.get(), nullptr);
    QSignalSpy removal(programView, &NetworkAppViewBase::removeWindow);
    evsub = 102;
    std::memcpy(button.bytes + 12, &evsub, sizeof evsub);
    programView->processMainHeaderButtonTriggered(button);
    QCOMPARE(removal.count(), 1);
    QCOMPARE(removal.first().at(0).toUInt(), programView->widgetId());

    // The maximise button restores a maximised view and maximises a normal one.
    const QRect geometry = programView->geometry();
    evsub = 101;
    std::memcpy(button.bytes + 12, &evsub, sizeof evsub);
    programView->processMainHeaderButtonTriggered(button);
    QVERIFY(programView->isMaximized());
    programView->processMainHeaderButtonTriggered(button);
    QVERIFY(!programView->isMaximized());
    programView->setGeometry(geometry);
    QCOMPARE(sentOf(sent, 'e', 2).size(), 1);
}

// The program tab and the layouts reach a view through the window interfaces: it names its
// window, blocks its windows with itself, shows its titles and draws its frame inside its edge.
void TstNetworkAppViewDefault::viewAnswersAsAWindow()
{
    NetworkAppViewDefault *programView = view();
    QObject *object = programView;
    auto *embeddable = qobject_cast<EmbeddableWindowInterface *>(object);
    QVERIFY(embeddable);
    QVERIFY(qobject_cast<WindowWithHeaderBarInterface *>(object));
    QCOMPARE(embeddable->windowId(), programView->widgetId());
    QCOMPARE(embeddable->windowWidget(), static_cast<QWidget *>(programView));
    QCOMPARE(embeddable->widgetType(), int(krsGlobals::ApplicationViewWidget));
    QVERIFY(!embeddable->isEmbeddable());
    QCOMPARE(embeddable->isDialog(), !programView->isEmbedded());
    QVERIFY(embeddable->isClosable());
    QVERIFY(embeddable->focusManager());

    QVERIFY(render(formWindow(30)));
    auto *window = dynamic_cast<AbstractWindowBase *>(programView->windows().value(30));
    QVERIFY(window);
    // The wait cursor of a long batch leaves the windows and the view together.
    programView->setWindowCursor(Qt::WaitCursor);
    QCOMPARE(programView->windows().value(30)->cursor().shape(), Qt::WaitCursor);
    programView->unsetWindowCursor();
    QCOMPARE(programView->windows().value(30)->cursor().shape(), Qt::ArrowCursor);
    embeddable->setBlocked(true);
    QVERIFY(embeddable->appViewFlag());
    QVERIFY(window->appViewFlag());
    embeddable->setBlocked(false);
    QVERIFY(!window->appViewFlag());

    programView->updateTitelTexts(QStringLiteral("Neuer Titel"), QStringLiteral("Hinweis"));
    QCOMPARE(programView->titelText(), QStringLiteral("Neuer Titel"));
    QCOMPARE(programView->titelTooltip(), QStringLiteral("Hinweis"));

    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    frame.setValue<double>(80, 2.0);
    frame.setValue<double>(96, 10.0);
    pattern.setValue<double>(72, 3.0);
    pattern.setValue<double>(88, 20.0);
    programView->adjustRenderRecords(frame, pattern);
    QCOMPARE(frame.value<double>(80), 3.0);
    QCOMPARE(frame.value<double>(88), 1.0);
    QCOMPARE(frame.value<double>(96), 8.0);
    QCOMPARE(frame.value<double>(104), -2.0);
    QCOMPARE(pattern.value<double>(72), 4.0);
    QCOMPARE(pattern.value<double>(88), 18.0);
    programView->processRemoveWidget(30, false);
}

// Each window's layout names the other window's layout as its scroll partner: show-all hands
// each to the other window, and scrolling one scrolls the other.
void TstNetworkAppViewDefault::layoutsCoupledAcrossWindowsScrollTogether()
{
    NetworkAppViewDefault *programView = view();
    programView->resize(900, 600);
    m_login->session->sendRecords(coupledForm(70, 71) + coupledForm(71, 70) + QList<QByteArray>{EditRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(programView->windows().contains(71), 30000);
    GLayout *layouts[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto *form = programView->windows().value(70 + uint(i))->findChild<FrameWidget *>();
        QVERIFY(form);
        QTRY_VERIFY_WITH_TIMEOUT(form->layoutElement(1), 30000);
        layouts[i] = form->layoutElement(1);
    }
    QScrollBar *first = layouts[0]->scrollArea()->verticalScrollBar();
    QScrollBar *second = layouts[1]->scrollArea()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(first->maximum() > 100 && second->maximum() > 100, 30000);
    first->setValue(60);
    QTRY_COMPARE_WITH_TIMEOUT(second->value(), 60, 30000);
    second->setValue(25);
    QTRY_COMPARE_WITH_TIMEOUT(first->value(), 25, 30000);
    QVERIFY(!m_login->fixture.log().contains(QStringLiteral("Scroll-Kopplung")));
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.isEmpty() ? QString() : m_login->issues.first().getText()));
}

KRS_TEST_MAIN(TstNetworkAppViewDefault)
#include "tst_networkappviewdefault.moc"
