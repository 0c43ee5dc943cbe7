#include "krstest.h"

#include "clientrecords.h"
#include "connectionrig.h"
#include "contextfixture.h"
#include "craftedimages.h"
#include "demoscript.h"
#include "testrecords.h"
#include "testserverdemo.h"

#include "model/colormodel.h"
#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"
#include "records/fieldtextrecord.h"
#include "records/shaperecords.h"
#include "records/zwqfvlist.h"
#include "records/zwqglayout.h"
#include "records/zwqrecords.h"
#include "service/network/recordfactory.h"
#include "utilitys/krsglobals.h"
#include "view/elements/colorfieldgroup.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gbild.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/glinie.h"
#include "view/elements/graf.h"
#include "view/elements/gtext.h"
#include "view/forms/formcontext.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/forms/innerlayoutbase.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/forms/innertablayout.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/tabbaritem.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QBuffer>
#include <QCompleter>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTextCodec>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using Builder = std::function<std::unique_ptr<ZWQobject>()>;

std::unique_ptr<ZWQobject> layout(qint32 layevnr, qint32 parent, quint8 function = 0)
{
    auto record = std::make_unique<ZWQglayout>();
    record->setValue<quint8>(8, function);
    record->setValue<quint8>(9, 3);
    record->setValue<qint32>(32, layevnr);
    record->setValue<qint32>(56, parent);
    record->setValue<double>(80, 42.5);
    record->setValue<double>(88, 17.25);
    return record;
}

std::unique_ptr<ZWQobject> layoutCommand(quint64 function, qint32 layevnr, qint32 argument = 0)
{
    auto record = std::make_unique<ZWQbcgcmd>();
    record->setValue<quint64>(8, function);
    record->setValue<qint32>(16, layevnr);
    record->setValue<qint32>(24, argument);
    return record;
}

std::unique_ptr<ZWQobject> elementCommand(quint8 function, qint32 layevnr)
{
    auto record = std::make_unique<ZWQbcgcmdelem>();
    record->setValue<quint8>(8, function);
    record->setValue<qint32>(16, layevnr);
    return record;
}

std::unique_ptr<ZWQobject> windowRecord(quint8 function)
{
    auto record = std::make_unique<ZWQbcwwin>();
    record->setValue<quint32>(48, 7);
    record->setValue<quint8>(53, function);
    return record;
}

std::unique_ptr<ZWQobject> sizeRequest(quint8 layout)
{
    auto record = std::make_unique<ZWQbcbwsize>();
    record->setValue<quint32>(8, 7);
    record->setValue<quint8>(12, layout);
    return record;
}

std::unique_ptr<ZWQobject> rectangle(qint32 evsub, qint32 parent)
{
    auto record = std::make_unique<ZWQbcgrect>();
    record->setValue<qint32>(40 + 8, evsub);
    record->setValue<qint32>(40 + 16, parent);
    return record;
}

std::unique_ptr<GBild> image(qint32 evsub, qint32 parent, const QString &name)
{
    auto record = std::make_unique<GBild>(nullptr, 0);
    record->setValue<qint32>(32 + 8, evsub);
    record->setValue<qint32>(32 + 16, parent);
    record->setText(0, 0, name);
    return record;
}

template <typename T>
T read(const bcallTyp &record, int offset)
{
    T value{};
    std::memcpy(&value, record.bytes + offset, sizeof value);
    return value;
}

QByteArray png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An input field of ten characters in layout 1, its caption given as by the login page.
std::unique_ptr<GFeld> inputField(GlobalContext *context, qint32 evsub)
{
    QByteArray bytes(832, '\0');
    const quint32 lenc = 832;
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = 'g';
    bytes[5] = 11;
    for (const int offset : {184, 196}) {
        const qint32 values[3] = {1, 10, 'X'};
        std::memcpy(bytes.data() + offset, values, sizeof values);
    }
    bytes[208 + 7] = 1;
    const qint32 block[3] = {evsub, 7, 1};
    std::memcpy(bytes.data() + 208 + 8, block, sizeof block);
    auto field = std::make_unique<GFeld>(bytes.constData(), context, 1);
    field->setCaption(QStringLiteral("Name"));
    return field;
}

// An active button of layout 1 in window 7 that may take the keyboard focus.
std::unique_ptr<GKnopf> focusableButton(qint32 evsub)
{
    auto button = std::make_unique<GKnopf>(nullptr, 0);
    button->setValue<quint8>(27, 3);
    button->setValue<quint8>(47, 1);
    button->setValue<qint32>(48, evsub);
    button->setValue<qint32>(52, 7);
    button->setValue<qint32>(56, 1);
    button->setValue<double>(80, 30.0);
    button->setValue<double>(88, 7.0);
    button->setCaption(QStringLiteral("Anmelden"));
    return button;
}

std::unique_ptr<ZWQobject> buttonState(qint32 evsub, quint8 state)
{
    auto record = std::make_unique<ZWQbcgknopfsta>();
    record->setValue<quint8>(8, state);
    record->setValue<quint8>(9, 2);
    record->setValue<qint32>(20, evsub);
    return record;
}

// Hands the records to the form one after the other; true when it took all of them.
bool feed(FrameWidget &form, std::initializer_list<ZWQobject *> records)
{
    QString message;
    for (ZWQobject *record : records) {
        if (!form.processIncomingData(record, message))
            return false;
    }
    return true;
}

// A layout record of the kind and size modes.
std::unique_ptr<ZWQobject> sizedLayout(qint32 layevnr, qint32 parent, quint8 kind, quint8 grox,
                                       quint8 groy)
{
    auto record = layout(layevnr, parent);
    record->setValue<quint8>(9, kind);
    record->setValue<quint8>(12, grox);
    record->setValue<quint8>(13, groy);
    return record;
}

// A horizontal scroll bar record (g/24) of the layout; make 0 asks for none.
std::unique_ptr<ZWQobject> scrollBar(qint32 parent, quint8 make)
{
    auto record = std::make_unique<ZWQbcgscroll>();
    record->setValue<quint8>(8, make);
    record->setValue<quint8>(9, 1);
    record->setValue<double>(32, 100.0);
    record->setValue<qint32>(56, parent);
    return record;
}

// A rectangle record that changes the rectangle evsub of the layout.
std::unique_ptr<ZWQobject> changedRectangle(qint32 evsub, qint32 parent, double width)
{
    auto record = rectangle(evsub, parent);
    record->setValue<quint8>(10, 1);
    record->setValue<double>(40 + 40, width);
    record->setValue<double>(40 + 48, 5.0);
    return record;
}

// A root layout whose elements keep 2, 1, 3 and 4 mm from its left, top, right and bottom edge.
std::unique_ptr<ZWQobject> spacedRoot(qint32 layevnr)
{
    auto root = layout(layevnr, 0);
    root->setValue<quint8>(27, 0x01); // its own distances, not the design's
    const double distances[4] = {2.0, 1.0, 3.0, 4.0};
    for (int i = 0; i < 4; ++i)
        root->setValue<double>(96 + 8 * i, distances[i]);
    return root;
}

std::unique_ptr<ZWQobject> sizedRectangle(qint32 evsub, qint32 parent, double width, double height)
{
    auto record = rectangle(evsub, parent);
    record->setValue<double>(40 + 40, width);
    record->setValue<double>(40 + 48, height);
    return record;
}

} // namespace

Q_DECLARE_METATYPE(Builder)

class TstFormDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void records_data();
    void records();
    void missingLayoutStopsTheCommand();
    void deleteCommandsOrder();
    void layoutCommandsOnTheLayout();
    void serverSearchCase_data();
    void serverSearchCase();
    void mainLayoutTakesLayoutZero();
    void clearedRootStaysTheMainLayout_data();
    void clearedRootStaysTheMainLayout();
    void layoutNumberZeroIsRefused();
    void nestingIsBounded();
    void elementCountIsBounded();
    void clearedElementsLeaveRoomForAsManyNew();
    void pendingFontReduction();
    void fontReductionReachesItsLayout();
    void windowFunctions();
    void windowOptionFollowsTheWindowRecord_data();
    void windowOptionFollowsTheWindowRecord();
    void fixedSizeFollowsThePlacementFlags_data();
    void fixedSizeFollowsThePlacementFlags();
    void sizeReply_data();
    void sizeReply();
    void reactiveRepaintAfterLayoutCommand();
    void scrollPositionSurvivesClearing();
    void scrollPositionStaysWhenTheRangeChanges();
    void rootLayoutScrollsBackAfterClearing();
    void firstEnsureVisibleWins();
    void picturesFromTheFileFolder_data();
    void picturesFromTheFileFolder();
    void failedPictureIsNotRequestedAgain();
    void unreadablePictureReportsToTheServer();
    void eventsAreLogged();
    void eventTextIsLoggedInItsEncoding_data();
    void eventTextIsLoggedInItsEncoding();
    void formIsDrawnAndTakesInput();
    void keyboardWalksTheForm();
    void elementsFindTheirLayout_data();
    void elementsFindTheirLayout();
    void tabPagesNameTheirHost();
    void commandsForATabPageActOnItsContent();
    void changeRecords_data();
    void changeRecords();
    void changeRecordUpdatesInPlace();
    void changedChildResizesItsField();
    void hidingTheFocusedFieldMovesTheFocus();
    void sizeModesFollowTheParent_data();
    void sizeModesFollowTheParent();
    void layoutRecordComplaints();
    void tabHostSizeModes_data();
    void tabHostSizeModes();
    void elementCommandsReachTheLayout();
    void rangeDeleteRemovesElements_data();
    void rangeDeleteRemovesElements();
    void cursorCommandsReachTheLayout();
    void coupledLayoutsScrollTogether();
    void tabWalksThePagesInTheirOrder();
    void tabsJoinTheHeaderFocusOrder();
    void serverRemovesTheClickedTabPage();
    void colourFieldsJoinTheBlueOne_data();
    void colourFieldsJoinTheBlueOne();
    void formAsksForTheSizeItsWindowWishes();
    void firstElementGivesTheLeastSize_data();
    void firstElementGivesTheLeastSize();
    void sizeModelsRenewTheLeastSize_data();
    void sizeModelsRenewTheLeastSize();
    void newColoursReachTheElementsOnTheForm_data();
    void newColoursReachTheElementsOnTheForm();
    void suggestionListOpensAtTheField();
    void innerLayoutWarningsReachTheWindow();
    void blockedFormTakesNoClicks();
    void replacedButtonIsANewElement();
    void buttonIconsAreAskedOfTheContainer();
    void clearedFormIsReleasedInSlices();
    void clearedRootLetsGoOfItsLayoutsAtOnce();
    void clearedRootKeepsOnlyWhatIsItsOwn();
    void clearedRootPutsItsLayoutsAsideBeforeItPaints_data();
    void clearedRootPutsItsLayoutsAsideBeforeItPaints();
    void droppedLayoutsTakeTheirHeaderButtonsAlong_data();
    void droppedLayoutsTakeTheirHeaderButtonsAlong();
    void windowTitleIsUtf8();
    void partsOfARefusedGraphicGoNowhere();
    void fieldTextRepaintsTheField();
    void pageNumbersNameNoLayout_data();
    void pageNumbersNameNoLayout();
    void messagesDescribeTheElement();
    void layoutsWithoutParentGoIntoTheRoot();
    void svgPicturesAddedByFunctionOne();
    void savedEnsureVisibleIsTheLayouts();
    void fixedHeightNamesTheLastVisibleElement();
    void linesAreAppliedOnlyAsNewOnes();
    void formFitsTheViewportBesideItsScrollBar();
    void aFurtherRecordOfANumberIsAFurtherElement_data();
    void aFurtherRecordOfANumberIsAFurtherElement();
    void suspendedFormPassesItOnToItsLayouts();
    void sizeModeWarningNamesTheParentFound();
    void pictureTakesItsRoomInTheLayout_data();
    void pictureTakesItsRoomInTheLayout();
    void buttonStateIsTheOneItsRecordsGave_data();
    void buttonStateIsTheOneItsRecordsGave();

private:
    std::unique_ptr<ContextFixture> m_fixture;
    QString m_files;
};

void TstFormDispatch::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    QString detail;
    QCOMPARE(m_fixture->context()->path(m_files, GlobalContext::FileFolder, detail),
             int(GlobalContext::PathOk));
}

void TstFormDispatch::records_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<bool>("taken");
    // The message: empty, or a client text number whose long text starts it, then the end.
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<QString>("ending");

    GlobalContext *context = m_fixture->context();
    const QString noLayout9 = context->msgNoLayout(QStringLiteral("wwin"), 7, 9,
                                                   QStringLiteral("fvlist"), -1);

    QTest::newRow("w/1 function 3") << Builder([] { return windowRecord(3); }) << true << 0 << "";
    QTest::newRow("w/1 function 9") << Builder([] { return windowRecord(9); }) << false << -1
                                    << "wwin.wwin.fkt = 9";
    QTest::newRow("g/1 nothing") << Builder([] { return layoutCommand(0, 0); }) << true << 0 << "";
    QTest::newRow("g/1 window bit") << Builder([] { return layoutCommand(0x1, 0); }) << true << 0
                                    << "";
    QTest::newRow("g/1 undefined layout bit")
        << Builder([] { return layoutCommand(0x80, 1); }) << true << 278
        << " gcmd.layevnr = 1, gcmd.winevnr = 7, gcmd.fkt = ";
    QTest::newRow("g/1 hide missing layout")
        << Builder([] { return layoutCommand(0x20, 9); }) << false << 270
        << " gcmd.layevnr = 9, gcmd.winevnr = 7, gcmd.fkt = BCG_CMD_FKT_LHI";
    QTest::newRow("g/1 clear missing layout")
        << Builder([] { return layoutCommand(0x100, 9); }) << true << 270
        << " gcmd.layevnr = 9, gcmd.winevnr = 7, gcmd.fkt = BCG_CMD_FKT_DLE";
    QTest::newRow("g/1 select and show missing")
        << Builder([] { return layoutCommand(0x50, 9); }) << false << 270
        << " gcmd.layevnr = 9, gcmd.winevnr = 7, gcmd.fkt = BCG_CMD_FKT_LSE | BCG_CMD_FKT_LSH";
    QTest::newRow("g/25 function 8") << Builder([] { return elementCommand(8, 1); }) << true << 0
                                     << "";
    QTest::newRow("g/25 function 0") << Builder([] { return elementCommand(0, 1); }) << false << -1
                                     << "bcgcmdelem.fkt = 0";
    QTest::newRow("g/25 function 10") << Builder([] { return elementCommand(10, 1); }) << false
                                      << -1 << "bcgcmdelem.fkt = 10";
    QTest::newRow("g/25 missing layout")
        << Builder([] { return elementCommand(7, 9); }) << false << 270
        << " gcmdelem.layevnr = 9, gcmdelem.winevnr = 7, gcmdelem.fkt = BCG_CME_FKT_TIM";
    QTest::newRow("g/25 function 10, missing layout")
        << Builder([] { return elementCommand(10, 9); }) << false << 270
        << " gcmdelem.layevnr = 9, gcmdelem.winevnr = 7, gcmdelem.fkt = 10";
    QTest::newRow("g/25 repeated search, missing layout")
        << Builder([] { return elementCommand(9, 9); }) << false << 270
        << " gcmdelem.layevnr = 9, gcmdelem.winevnr = 7, gcmdelem.fkt = 9";
    QTest::newRow("g/5 slider record") << Builder([] { return std::make_unique<ZWQbcgregler>(); })
                                       << false << 0 << "";
    QTest::newRow("g/7") << Builder([] { return std::make_unique<ZWQbcgrectmod>(); }) << false << 0
                         << "";
    QTest::newRow("f/3") << Builder([] { return std::make_unique<ZWQbcfmelde>(); }) << false << 0
                         << "";
    QTest::newRow("f/12 missing layout")
        << Builder([] {
               auto list = std::make_unique<ZWQbcfvlist>();
               list->setValue<qint32>(16, 9);
               return list;
           })
        << false << -1 << noLayout9;
    QTest::newRow("s/8 of kind 7")
        << Builder([] {
               auto data = std::make_unique<ZWQbcsdata>();
               data->setValue<quint8>(18, 7);
               return data;
           })
        << false << 0 << "";
    QTest::newRow("s/8 for an unknown picture")
        << Builder([] {
               auto data = std::make_unique<ZWQbcsdata>();
               data->setValue<quint8>(18, 8);
               data->setValue<qint32>(12, 4);
               return data;
           })
        << false << -1
        << context->msgUnknownElement(QStringLiteral("wwin"), 7, QStringLiteral("gsvg"), 4,
                                      QStringLiteral(" sdata.typ = 8 sdata.fkt = 0"));
    QTest::newRow("w/3 layout 0")
        << Builder([] { return std::make_unique<ZWQbcwcur>(); }) << false << 289
        << " wwin.wwin.evnr = 7, wcur.curfkt = 0, wcur.selfkt = 0.";
    QTest::newRow("g/28 before g/27")
        << Builder([] {
               auto part = std::make_unique<ZWQbcgrafel>();
               part->setValue<quint8>(8, 0x1c);
               part->setValue<qint32>(12, 3);
               return part;
           })
        << false << -1
        << context->msgNoLayout(QStringLiteral("wwin"), 7, 0, QStringLiteral("grafel.fkt:1c id:3"),
                                -1);
    QTest::newRow("g/3 unknown button")
        << Builder([] {
               auto state = std::make_unique<ZWQbcgknopfsta>();
               state->setValue<quint8>(8, 3);
               state->setValue<quint8>(9, 2);
               state->setValue<qint32>(20, 77);
               return state;
           })
        << false << -1
        << context->msgUnknownElement(QStringLiteral("wwin"), 7, QStringLiteral("gknopf"), 77,
                                      QStringLiteral(" gknopfsta.typ = 2 gknopfsta.sta = 3"));
    QTest::newRow("g/4 in a known layout") << Builder([] { return rectangle(3, 1); }) << true << 0
                                           << "";
    QTest::newRow("g/4 in a missing layout")
        << Builder([] { return rectangle(3, 9); }) << false << -1
        << context->msgNoLayout(QStringLiteral("wwin"), 7, 9, QStringLiteral("bcgrect"), 3);
    QTest::newRow("second layout 2")
        << Builder([] { return layout(2, 1); }) << false << 251
        << " bcglayout.layevnr = 2, bcglayout.gpos.parlayevnr = 1, wwin.evnr = 7.";
    QTest::newRow("g/24 scroll bar") << Builder([] { return scrollBar(2, 1); }) << true << 0 << "";
    QTest::newRow("g/24 asking for no scroll bar")
        << Builder([] { return scrollBar(2, 0); }) << false << 0 << "";
    QTest::newRow("g/24 in a missing layout")
        << Builder([] { return scrollBar(9, 1); }) << false << -1
        << context->msgNoLayout(QStringLiteral("wwin"), 7, 9, QStringLiteral("bcgscroll"), -1);
    QTest::newRow("c/1") << Builder([] { return std::make_unique<ZWQbccprog>(); }) << false << -1
                         << context->msgGroupNotProcessed(QStringLiteral("WWin"), 7);
}

void TstFormDispatch::records()
{
    QFETCH(Builder, build);
    QFETCH(bool, taken);
    QFETCH(int, textNumber);
    QFETCH(QString, ending);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    const auto record = build();
    QCOMPARE(form.processIncomingData(record.get(), message), taken);
    if (textNumber == 0) {
        QCOMPARE(message, QString());
    } else if (textNumber > 0) {
        QVERIFY2(message.startsWith(m_fixture->context()->trl(textNumber)), qPrintable(message));
        QVERIFY2(message.endsWith(ending), qPrintable(message));
    } else {
        QVERIFY2(message.endsWith(ending), qPrintable(message));
    }
    // Whatever the answer, the form it had stays.
    QVERIFY(form.hasLayout(1));
}

void TstFormDispatch::missingLayoutStopsTheCommand()
{
    // Hiding a missing layout refuses the record before the form is cleared.
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    auto root = layout(1, 0);
    auto command = layoutCommand(0x20 | 0x08, 9);
    QVERIFY(form.processIncomingData(root.get(), message));
    QVERIFY(!form.processIncomingData(command.get(), message));
    QVERIFY(form.hasLayout(1));
}

void TstFormDispatch::deleteCommandsOrder()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), rectangle(5, 2).get(),
                        rectangle(6, 2).get(), rectangle(5, 1).get()}));
    // One element of layout 2 by its evsub.
    auto one = layoutCommand(0x200, 2, 5);
    QVERIFY(form.processIncomingData(one.get(), message));
    QVERIFY(!form.hasElement(2, 4, 5));
    QVERIFY(form.hasElement(2, 4, 6));
    QVERIFY(form.hasElement(1, 4, 5));
    // The layout goes, with what it held; the root stays.
    auto whole = layoutCommand(0x400, 2);
    QVERIFY(form.processIncomingData(whole.get(), message));
    QVERIFY(!form.hasLayout(2));
    QVERIFY(form.hasElement(1, 4, 5));
    // Deleting the root layout clears the form; it can be filled again.
    auto root = layoutCommand(0x400, 1);
    QVERIFY(form.processIncomingData(root.get(), message));
    QVERIFY(form.layoutOrder().isEmpty());
    auto again = layout(3, 0);
    QVERIFY(form.processIncomingData(again.get(), message));
    QCOMPARE(form.rootLayoutNumber(), 3);
}

void TstFormDispatch::layoutCommandsOnTheLayout()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), layout(4, 1).get()}));
    auto hide = layoutCommand(0x20, 2);
    QVERIFY(form.processIncomingData(hide.get(), message));
    QVERIFY(form.isLayoutHidden(2));
    QVERIFY(form.layoutElement(2)->QWidget::isHidden());
    auto show = layoutCommand(0x40, 2);
    QVERIFY(form.processIncomingData(show.get(), message));
    QVERIFY(!form.isLayoutHidden(2));
    QVERIFY(!form.layoutElement(2)->QWidget::isHidden());
    // Showing the root layout brings it into view and the window to the front.
    QSignalSpy important(&form, &FrameWidget::makeImportantWindow);
    auto showRoot = layoutCommand(0x40, 1);
    QVERIFY(form.processIncomingData(showRoot.get(), message));
    QCOMPARE(important.count(), 1);
    auto select = layoutCommand(0x10, 4);
    QVERIFY(form.processIncomingData(select.get(), message));
    QCOMPARE(form.mainLayoutNumber(), 4);
    // Clearing the window empties the form.
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(form.layoutOrder().isEmpty());
    QCOMPARE(form.mainLayoutNumber(), 0);
}

void TstFormDispatch::serverSearchCase_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<qint32>("hit"); // 0: none
    // "BETA" only in capitals: function 6 searches case-sensitively, 5 does not.
    QTest::newRow("function 5 ignores case") << 5 << 11;
    QTest::newRow("function 6 minds case") << 6 << 12;
}

// g/25 functions 5 and 6 search the layout's texts; 6 tells capitals from small letters.
void TstFormDispatch::serverSearchCase()
{
    QFETCH(int, function);
    QFETCH(qint32, hit);
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    std::vector<std::unique_ptr<GText>> texts;
    const QStringList contents{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("BETA")};
    for (int i = 0; i < contents.size(); ++i) {
        auto text = std::make_unique<GText>(m_fixture->context(), 1);
        bc_gpos *block = text->gpos();
        block->evsub = 10 + i;
        block->parevnr = 7;
        block->parlayevnr = 2;
        block->width = 30;
        block->height = 5;
        text->setTextContent(contents.at(i));
        texts.push_back(std::move(text));
    }
    QVERIFY(feed(form, {texts.at(0).get(), texts.at(1).get(), texts.at(2).get()}));
    auto search = std::make_unique<ZWQbcgcmdelem>();
    search->setValue<quint8>(8, quint8(function));
    search->setValue<qint32>(16, 2);
    search->setText(0, 0, QStringLiteral("BETA"));
    QString message;
    QVERIFY(form.processIncomingData(search.get(), message));
    auto *inner = dynamic_cast<InnerLayoutBase *>(form.layoutElement(2)->innerLayout());
    QVERIFY(inner);
    QVERIFY(inner->searchHitElement());
    QCOMPARE(inner->searchHitElement()->gpos()->evsub, hit);
}

void TstFormDispatch::mainLayoutTakesLayoutZero()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    // Without a main layout, 0 is looked up like any number: there is none.
    auto root = layout(1, 0);
    QVERIFY(form.processIncomingData(root.get(), message));
    auto early = rectangle(3, 0);
    QVERIFY(!form.processIncomingData(early.get(), message));
    auto main = layout(5, 1, 0x02);
    QVERIFY(form.processIncomingData(main.get(), message));
    QCOMPARE(form.mainLayoutNumber(), 5);
    auto late = rectangle(3, 0);
    QVERIFY(form.processIncomingData(late.get(), message));
    QVERIFY(form.hasElement(5, 4, 3));
}

void TstFormDispatch::clearedRootStaysTheMainLayout_data()
{
    QTest::addColumn<qint32>("main");
    QTest::newRow("the root is the main layout") << 1;
    QTest::newRow("a layout in the root is the main layout") << 2;
}

// Clearing the root's elements keeps the root: as the main layout it still takes the records that
// name no layout. A main layout inside it goes with it, and such records then find none.
void TstFormDispatch::clearedRootStaysTheMainLayout()
{
    QFETCH(qint32, main);
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0, main == 1 ? 0x02 : 0).get(), layout(2, 1, main == 2 ? 0x02 : 0).get(),
                        rectangle(3, 0).get()}));
    QVERIFY(form.hasElement(main, 4, 3));
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QVERIFY(!form.hasElement(main, 4, 3));
    auto unnamed = rectangle(4, 0);
    QCOMPARE(form.processIncomingData(unnamed.get(), message), main == 1);
    QCOMPARE(form.hasElement(1, 4, 4), main == 1);
    // A main layout of that number sent again takes them once more.
    QVERIFY(feed(form, {layout(2, 1, 0x02).get(), rectangle(5, 0).get()}));
    QVERIFY(form.hasElement(2, 4, 5));
}

// 0 names the main layout and a top-level layout's parent: a layout numbered 0 under the root
// made the root its own descendant, so every walk up a layout's parents went round in a circle
// (deleting the window's contents ran the stack out; bounded by the nesting limit, a layout put
// into it was refused as nested too deep).
void TstFormDispatch::layoutNumberZeroIsRefused()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    auto zero = layout(0, 1);
    QVERIFY(!form.processIncomingData(zero.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(334)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" glayout.layevnr = 0, glayout.gpos.parlayevnr = 1, wwin.evnr = 7.")),
             qPrintable(message));
    QCOMPARE(form.layoutOrder(), (QList<qint32>{1, 2}));
    auto rectangleInZero = rectangle(3, 0);
    QVERIFY(!form.processIncomingData(rectangleInZero.get(), message));
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(form.layoutOrder().isEmpty());
}

// Layouts nest as deep as the form allows and no deeper: a deeper one is refused with a message
// that names the limit, the layout and the window; the walks of a full-depth form (clearing it,
// the focus managers, fitting and painting it) stay within the stack.
void TstFormDispatch::nestingIsBounded()
{
    const int deepest = FrameWidget::MaxLayoutDepth;
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    for (qint32 number = 1; number <= deepest; ++number) {
        auto level = layout(number, number - 1);
        QVERIFY2(form.processIncomingData(level.get(), message), qPrintable(message));
    }
    auto tooDeep = layout(deepest + 1, deepest);
    QVERIFY(!form.processIncomingData(tooDeep.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(335)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" %1 glayout.layevnr = %2, glayout.gpos.parlayevnr = %1, wwin.evnr = 7.")
                                  .arg(deepest)
                                  .arg(deepest + 1)),
             qPrintable(message));
    QVERIFY(!form.hasLayout(deepest + 1));
    // A sibling on the deepest level is still welcome, and so are elements there.
    auto sibling = layout(500, deepest - 1);
    QVERIFY2(form.processIncomingData(sibling.get(), message), qPrintable(message));
    auto element = rectangle(3, deepest);
    QVERIFY2(form.processIncomingData(element.get(), message), qPrintable(message));
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.repaintContent();
    form.grab();
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(form.layoutOrder().isEmpty());
}

// A form holds a bounded number of elements and layouts; placing that many stays quick, and the
// one past the bound is refused with a message naming the bound, the element and the window.
// Changing a placed element, or placing one after another went, is still taken.
void TstFormDispatch::elementCountIsBounded()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get()}));
    const int room = FrameWidget::MaxFormElements - 1; // the root layout counts
    QElapsedTimer clock;
    clock.start();
    for (qint32 evsub = 1; evsub <= room; ++evsub) {
        auto next = rectangle(evsub, 1);
        if (!form.processIncomingData(next.get(), message))
            QFAIL(qPrintable(QStringLiteral("element %1: %2").arg(evsub).arg(message)));
    }
    qInfo("%d elements placed in %lld ms", room, clock.elapsed());
    auto oneMore = rectangle(room + 1, 1);
    QVERIFY(!form.processIncomingData(oneMore.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(336)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" %1 %2 gpos.evsub = %3, gpos.parlayevnr = 1, wwin.evnr = 7.")
                                  .arg(FrameWidget::MaxFormElements)
                                  .arg(krsGlobals::commandName('g', 4))
                                  .arg(room + 1)),
             qPrintable(message));
    QVERIFY(!form.hasElement(1, 4, room + 1));
    auto anotherLayout = layout(2, 1);
    QVERIFY(!form.processIncomingData(anotherLayout.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(336)), qPrintable(message));
    QVERIFY(!form.hasLayout(2));
    auto changed = changedRectangle(5, 1, 20.0);
    QVERIFY2(form.processIncomingData(changed.get(), message), qPrintable(message));
    auto drop = layoutCommand(0x200, 1, 7);
    QVERIFY(form.processIncomingData(drop.get(), message));
    QVERIFY(!form.hasElement(1, 4, 7));
    QVERIFY2(form.processIncomingData(oneMore.get(), message), qPrintable(message));
    QVERIFY(form.hasElement(1, 4, room + 1));
}

// The elements a clearing takes, from the cleared layout and from the layouts in it, no longer
// count toward the form's bound: after a layout's and then the root's elements are cleared, the
// form takes as many new ones as an empty form.
void TstFormDispatch::clearedElementsLeaveRoomForAsManyNew()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    // Into the first layout, and every other one into the second if there is one, until the
    // form is full or enough are placed.
    const auto fill = [&form, &message](qint32 layevnr, qint32 inner, int most) {
        int placed = 0;
        for (qint32 evsub = 1; placed < most; ++evsub) {
            auto next = rectangle(evsub, (evsub % 2 != 0 || inner == 0) ? layevnr : inner);
            if (!form.processIncomingData(next.get(), message))
                break;
            ++placed;
        }
        return placed;
    };
    const int unbounded = FrameWidget::MaxFormElements + 1;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), layout(3, 2).get()}));
    QCOMPARE(fill(2, 3, unbounded), FrameWidget::MaxFormElements - 3);
    // A layout's elements: its own and those of the layout in it.
    QVERIFY(feed(form, {layoutCommand(0x100, 2).get()}));
    QVERIFY(!form.hasLayout(3));
    QVERIFY(feed(form, {layout(4, 2).get()}));
    QCOMPARE(fill(2, 4, 200), 200);
    // The root's elements: the layouts in it with theirs.
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QVERIFY(!form.hasLayout(2));
    QCOMPARE(fill(1, 0, unbounded), FrameWidget::MaxFormElements - 1);
    QVERIFY2(message.startsWith(m_fixture->context()->trl(336)), qPrintable(message));
}

void TstFormDispatch::pendingFontReduction()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    QString message;
    auto reduction = std::make_unique<ZWQbcglaybr>();
    reduction->setValue<qint32>(12, 30);
    QVERIFY(form.processIncomingData(reduction.get(), message));
    QCOMPARE(form.pendingFontReductions(), 1);
    // Still missing at the repaint: a warning, and the record is dropped.
    form.repaintContent();
    QCOMPARE(form.pendingFontReductions(), 0);
    QCOMPARE(issues.count(), 1);
    const auto issue = issues.at(0).at(0).value<InteractionModel>();
    QVERIFY(issue.getText().endsWith(QStringLiteral(" glaybr.layevnr = 30, glaybr.evnr = 7.")));
}

void TstFormDispatch::fontReductionReachesItsLayout()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    const auto reduction = [](qint32 layevnr) {
        auto record = std::make_unique<ZWQbcglaybr>();
        record->setValue<qint32>(12, layevnr);
        record->setValue<double>(24, 3.0);
        record->setValue<double>(32, 4.5);
        return record;
    };
    const auto received = [this](qint32 layevnr) {
        return m_fixture->log().count(
            QStringLiteral("Layout empfangen glaybr: bcglayout.layevnr = %1 ").arg(layevnr));
    };
    // A layout the form has takes the record at once.
    const int before = received(1);
    QVERIFY(feed(form, {reduction(1).get()}));
    QCOMPARE(received(1), before + 1);
    QCOMPARE(form.pendingFontReductions(), 0);
    // One for a layout that comes later waits for the next repaint.
    const int early = received(2);
    QVERIFY(feed(form, {reduction(2).get(), layout(2, 1).get()}));
    QCOMPARE(form.pendingFontReductions(), 1);
    QCOMPARE(received(2), early);
    form.repaintContent();
    QCOMPARE(form.pendingFontReductions(), 0);
    QCOMPARE(received(2), early + 1);
}

void TstFormDispatch::windowFunctions()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy shown(&form, &FrameWidget::showWindow);
    QSignalSpy important(&form, &FrameWidget::makeImportantWindow);
    QSignalSpy hidden(&form, &FrameWidget::hideWindow);
    QSignalSpy closing(&form, &FrameWidget::notifyToCloseWindow);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    QString message;

    auto open = windowRecord(1);
    open->setValue<double>(32, 50.0);
    QVERIFY(form.processIncomingData(open.get(), message));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(important.count(), 1);
    QVERIFY(form.hasFixedWidth());
    QVERIFY(!form.hasFixedHeight());
    QCOMPARE(form.windowRecord()[53], char(1));
    // Function 1 routes the form's own field events out.
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    emit form.sendFeldEvent(event);
    QCOMPARE(events.count(), 1);

    auto hide = windowRecord(4);
    QVERIFY(form.processIncomingData(hide.get(), message));
    QCOMPARE(hidden.count(), 1);

    // Function 7 cuts that route and asks to close the window for good.
    auto close = windowRecord(7);
    QVERIFY(form.processIncomingData(close.get(), message));
    QCOMPARE(closing.count(), 1);
    QCOMPARE(closing.at(0).at(1).toBool(), true);
    emit form.sendFeldEvent(event);
    QCOMPARE(events.count(), 1);

    // Function 8 clears the form.
    auto root = layout(1, 0);
    QVERIFY(form.processIncomingData(root.get(), message));
    auto clear = windowRecord(8);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(!form.hasLayout(1));
}

void TstFormDispatch::windowOptionFollowsTheWindowRecord_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("taken");

    QTest::newRow("1 opens") << 1 << true;
    QTest::newRow("5 sizes the viewport") << 5 << true;
    QTest::newRow("6 takes the window part") << 6 << true;
    QTest::newRow("8 clears the form") << 8 << true;
    QTest::newRow("3 does nothing") << 3 << false;
    QTest::newRow("4 hides") << 4 << false;
}

// Bit 0x02 of byte 63 of the window record, inverted, is the element focus manager's window
// option; the functions that take the window's settings hand it over, the others leave it.
void TstFormDispatch::windowOptionFollowsTheWindowRecord()
{
    QFETCH(int, function);
    QFETCH(bool, taken);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(form.elementFocusManager()->windowOption());
    auto without = windowRecord(6);
    without->setValue<quint8>(63, 0x02);
    QVERIFY(feed(form, {without.get()}));
    QVERIFY(!form.elementFocusManager()->windowOption());
    auto record = windowRecord(quint8(function));
    record->setValue<quint8>(63, 0x01);
    QVERIFY(feed(form, {record.get()}));
    QCOMPARE(form.elementFocusManager()->windowOption(), taken);
}

void TstFormDispatch::fixedSizeFollowsThePlacementFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("fixedWidth");
    QTest::addColumn<bool>("fixedHeight");

    QTest::newRow("neither") << 0x00 << false << false;
    QTest::newRow("bit 3, fixed width") << 0x08 << true << false;
    QTest::newRow("bit 4, fixed height") << 0x10 << false << true;
    QTest::newRow("both") << 0x18 << true << true;
}

// The window block's placement flags tell the window layout which way the form keeps its size:
// across for its width, down for its height, as for every other window.
void TstFormDispatch::fixedSizeFollowsThePlacementFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, fixedWidth);
    QFETCH(bool, fixedHeight);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto record = windowRecord(6);
    record->setValue<quint8>(48 + 14, quint8(flags));
    QVERIFY(feed(form, {record.get()}));
    QCOMPARE(form.isFixedSize(Qt::Horizontal), fixedWidth);
    QCOMPARE(form.isFixedSize(Qt::Vertical), fixedHeight);
}

void TstFormDispatch::sizeReply_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("reason"); // the start of the message; the text number's for a digit
    QTest::addColumn<bool>("laidOut");

    QTest::newRow("the window") << 0 << true << QString() << true;
    QTest::newRow("a layout of the form") << 2 << false
                                          << "Die Größen des Layouts werden noch nicht richtig berechnet. bwsize.laynr = 2, wwin.evnr = 7"
                                          << true;
    QTest::newRow("an unknown layout") << 9 << false << "219" << true;
    QTest::newRow("the window of a form without layouts") << 0 << true << QString() << false;
}

// The server waits for the answer to its size question: it is always sent. A layout of the form
// answers with the size it asks for (not with the size its record gave), in millimetres.
void TstFormDispatch::sizeReply()
{
    QFETCH(int, layout);
    QFETCH(bool, taken);
    QFETCH(QString, reason);
    QFETCH(bool, laidOut);

    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QString message;
    auto window = windowRecord(6);
    window->setValue<double>(88, 100.0);
    window->setValue<double>(96, 75.0);
    auto root = ::layout(1, 0);
    auto inner = ::layout(2, 1);
    auto wide = sizedRectangle(5, 2, 60.0, 30.0);
    if (laidOut)
        QVERIFY(feed(form, {root.get(), inner.get(), wide.get()}));
    else
        QVERIFY(feed(form, {window.get()}));
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    auto request = sizeRequest(quint8(layout));
    QCOMPARE(form.processIncomingData(request.get(), message), taken);
    if (reason.isEmpty())
        QCOMPARE(message, QString());
    else if (reason.at(0).isDigit())
        QVERIFY2(message.startsWith(context->trl(reason.toInt())), qPrintable(message));
    else
        QCOMPARE(message, reason);
    QCOMPARE(events.count(), 1);
    const bcallTyp reply = events.at(0).at(0).value<bcallTyp>();
    QCOMPARE(reply.lenc(), 96u);
    QCOMPARE(reply.header().cmgr, 'r');
    QCOMPARE(int(reply.header().cmd), 6);
    QCOMPARE(read<quint32>(reply, 8), 7u);
    QCOMPARE(int(read<quint8>(reply, 12)), layout);
    if (layout == 2) {
        const QSize hint = form.layoutElement(2)->sizeHint();
        QVERIFY(hint.width() > 0 && hint.height() > 0);
        QCOMPARE(read<double>(reply, 64), context->pixelToMmX(hint.width()));
        QCOMPARE(read<double>(reply, 72), context->pixelToMmY(hint.height()));
        QVERIFY(read<double>(reply, 64) != 42.5);
    }
    // A form not yet shown has the size its window wishes; its viewport still has the size the
    // toolkit gives a widget before laying it out, which is no size of the form's.
    if (!laidOut) {
        QCOMPARE(read<double>(reply, 16), 100.0);
        QCOMPARE(read<double>(reply, 24), 75.0);
    }
    for (int i = 80; i < 96; ++i)
        QCOMPARE(int(reply.bytes[i]), 0);
    for (int i = 96; i < 128; ++i)
        QCOMPARE(int(reply.bytes[i]), 0);
}

void TstFormDispatch::reactiveRepaintAfterLayoutCommand()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    auto command = layoutCommand(0, 0);
    QVERIFY(form.processIncomingData(command.get(), message));
    QVERIFY(!form.updatesEnabled());
    QVERIFY(form.needsRepaint());
    // The reactive timer lets the updates run again without a repaint request.
    QTRY_VERIFY_WITH_TIMEOUT(form.updatesEnabled(), 30000);
    // A repaint request does so at once.
    QVERIFY(form.processIncomingData(command.get(), message));
    QVERIFY(!form.updatesEnabled());
    form.repaintContent();
    QVERIFY(form.updatesEnabled());
}

void TstFormDispatch::scrollPositionSurvivesClearing()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QScrollBar *bar = form.verticalScrollBar();
    bar->setRange(0, 500);
    bar->setValue(120);
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    bar->setValue(300);
    // A second clearing before the range changed keeps the first position.
    QVERIFY(form.processIncomingData(clear.get(), message));
    bar->setRange(0, 400);
    QCOMPARE(bar->value(), 120);
    // Once used, the saved position is spent: the next clearing saves anew.
    bar->setValue(200);
    QVERIFY(form.processIncomingData(clear.get(), message));
    bar->setRange(0, 450);
    QCOMPARE(bar->value(), 200);
}

void TstFormDispatch::scrollPositionStaysWhenTheRangeChanges()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QScrollBar *vertical = form.verticalScrollBar();
    QScrollBar *horizontal = form.horizontalScrollBar();
    vertical->setRange(0, 500);
    horizontal->setRange(0, 500);
    vertical->setValue(120);
    horizontal->setValue(80);
    // A resized window or a growing form changes the ranges; nothing was cleared.
    vertical->setRange(0, 600);
    horizontal->setRange(0, 300);
    QCOMPARE(vertical->value(), 120);
    QCOMPARE(horizontal->value(), 80);
}

void TstFormDispatch::rootLayoutScrollsBackAfterClearing()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto root = sizedLayout(1, 0, 3, 1, 1);
    root->setValue<quint8>(37, 0x02); // scrolls vertically
    const auto fill = [&form] {
        for (qint32 evsub = 10; evsub < 14; ++evsub) {
            if (!feed(form, {sizedRectangle(evsub, 1, 20.0, 60.0).get()}))
                return false;
        }
        return true;
    };
    QVERIFY(feed(form, {root.get()}));
    QVERIFY(fill());
    form.resize(200, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QScrollBar *bar = form.layoutElement(1)->scrollArea()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->maximum() > 0, 30000);
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    QVERIFY(before > 0);
    // The server empties the root layout; a person pages up in what is left before the
    // server fills it again.
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() / 5));
    QVERIFY(bar->value() < before);
    QVERIFY(fill());
    form.repaintContent();
    // The refilled layout shows where it stood when it was cleared.
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), before, 10000);
}

void TstFormDispatch::firstEnsureVisibleWins()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    form.resize(200, 200);
    form.showContent();
    QSignalSpy important(&form, &FrameWidget::makeImportantWindow);
    form.saveMakeEnsureVisible(QPoint(10, 900), 2);
    form.saveMakeEnsureVisible(QPoint(10, 20), 1);
    form.collectUpdateGeometry();
    QCOMPARE(important.count(), 1);
    // The request was used: a further refresh does nothing.
    form.collectUpdateGeometry();
    QCOMPARE(important.count(), 1);
    // A layout that had to open first saves its request for the next refresh.
    emit form.layoutElement(2)->saveMakeEnsureVisible(QPoint(10, 30), 2);
    QCOMPARE(important.count(), 1);
    form.collectUpdateGeometry();
    QCOMPARE(important.count(), 2);
}

void TstFormDispatch::picturesFromTheFileFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("requested");

    QTest::newRow("tilde is a folder") << "bilder~logo.png" << "bilder/logo.png" << png(6, 4)
                                       << true << false;
    QTest::newRow("missing file is fetched") << "fehlt.png" << "" << QByteArray() << false << true;
    QTest::newRow("absolute path") << "/etc/passwd" << "" << QByteArray() << false << false;
    QTest::newRow("climbing out") << "..~..~secret.png" << "" << QByteArray() << false << false;
    QTest::newRow("backslash") << "a\\b.png" << "" << QByteArray() << false << false;
    QTest::newRow("decompression bomb") << "bombe.png" << "bombe.png"
                                        << CraftedImages::pngBomb(20000, 20000) << false << false;
    QTest::newRow("not a picture format") << "text.png" << "text.png"
                                          << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")
                                          << false << false;
}

void TstFormDispatch::picturesFromTheFileFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(QByteArray, contents);
    QFETCH(bool, shown);
    QFETCH(bool, requested);

    if (!file.isEmpty())
        QVERIFY(writeFile(m_files + QLatin1Char('/') + file, contents));
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    QString message;
    auto root = layout(1, 0);
    QVERIFY(form.processIncomingData(root.get(), message));
    auto picture = image(4, 1, name);
    QVERIFY(form.processIncomingData(picture.get(), message));
    QCOMPARE(!form.picture(1, 4).isNull(), shown);
    QCOMPARE(form.pictureRequestsIssued(), requested ? 1 : 0);
    // A request goes out as c/5 naming the server's file.
    int requests = 0;
    for (const QList<QVariant> &arguments : events) {
        const bcallTyp record = arguments.at(0).value<bcallTyp>();
        if (record.header().cmgr == 'c' && record.header().cmd == 5) {
            ++requests;
            QCOMPARE(krsGlobals::readTextField(record.bytes + 48, 256), name);
            QVERIFY(krsGlobals::readTextField(record.bytes + 328, 256).startsWith(m_files + '/'));
        }
    }
    QCOMPARE(requests, requested ? 1 : 0);
}

void TstFormDispatch::failedPictureIsNotRequestedAgain()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    auto root = layout(1, 0);
    QVERIFY(form.processIncomingData(root.get(), message));
    auto picture = image(4, 1, QStringLiteral("kommt-nie.png"));
    QVERIFY(form.processIncomingData(picture.get(), message));
    QCOMPARE(form.pictureRequestsIssued(), 1);
    TransferTask task(1, m_files + QStringLiteral("/kommt-nie.png"),
                      QStringLiteral("kommt-nie.png"), 7, 18, -1, 4, 1);
    form.pictureRequestFailed(task);
    QCOMPARE(form.pictureRequestsFinished(), 1);
    QCOMPARE(form.failedPictures(), QStringList{QStringLiteral("kommt-nie.png")});
    auto again = image(5, 1, QStringLiteral("kommt-nie.png"));
    QVERIFY(form.processIncomingData(again.get(), message));
    QCOMPARE(form.pictureRequestsIssued(), 1);
}

void TstFormDispatch::unreadablePictureReportsToTheServer()
{
    const QString local = m_files + QStringLiteral("/kaputt.png");
    QVERIFY(writeFile(local, QByteArray("\x89PNG\r\n\x1a\nkaputt", 14)));
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    QString message;
    auto root = layout(1, 0);
    QVERIFY(form.processIncomingData(root.get(), message));
    auto picture = image(4, 1, QStringLiteral("kaputt.png"));
    QVERIFY(form.processIncomingData(picture.get(), message));
    events.clear();
    TransferTask task(1, local, QStringLiteral("kaputt.png"), 7, 18, -1, 4, 1);
    form.pictureRequestFinished(task);
    QCOMPARE(events.count(), 1);
    const bcallTyp error = events.at(0).at(0).value<bcallTyp>();
    QCOMPARE(error.lenc(), 528u);
    QCOMPARE(error.header().cmgr, 'e');
    QCOMPARE(int(error.header().cmd), 1);
    QCOMPARE(read<qint32>(error, 8), 1);
    QCOMPARE(int(error.bytes[12]), 6);
    const QString text = krsGlobals::readTextField(error.bytes + 16, 512);
    QVERIFY2(text.startsWith(m_fixture->context()->trl(176) + QLatin1Char(' ') + local + ": "),
             qPrintable(text));
    QVERIFY(form.picture(1, 4).isNull());
}

void TstFormDispatch::eventsAreLogged()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    const int before = m_fixture->log().count(QStringLiteral("gelement send eevent"));
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    const qint32 evsub = 31;
    std::memcpy(event.bytes + 12, &evsub, sizeof evsub);
    krsGlobals::writeTextField(QStringLiteral("Eingabe"), event.bytes + 112, 256);
    form.processFeldEvent(event, true, QStringLiteral("Feld 31"));
    bcallTyp data;
    data.setHeader(16384, 'e', 8);
    form.processFeldEvent(data);
    QCOMPARE(events.count(), 2);
    const QString log = m_fixture->log();
    QVERIFY2(log.contains(QStringLiteral("gelement send eevent: evnr = 0, evsub = 31 mstat = Release (Feld 31) , parlayevnr = 0, evtyp = 0, evfkt = 0, text = 'Eingabe'")),
             qPrintable(log));
    // The data record went out without a line of its own.
    QCOMPARE(log.count(QStringLiteral("gelement send eevent")), before + 1);
}

void TstFormDispatch::eventTextIsLoggedInItsEncoding_data()
{
    QTest::addColumn<bool>("utf8");
    QTest::newRow("server code page") << false;
    QTest::newRow("UTF-8") << true;
}

// The log shows the typed text as the header's encoding flag says the record carries it.
void TstFormDispatch::eventTextIsLoggedInItsEncoding()
{
    QFETCH(bool, utf8);
    // A code page in which UTF-8 bytes read as other characters.
    QTextCodec *const codec = krsGlobals::serverCodec();
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
    const auto restore = qScopeGuard([codec] {
        if (codec)
            krsGlobals::setServerCodec(codec->name());
    });
    FrameWidget form(7, 1, m_fixture->context(), 1);
    bcallTyp event;
    event.setHeader(368, 'e', 2);
    const QString typed = QStringLiteral("Anna M\u00fcller \u00e4\u00df");
    if (utf8) {
        event.bytes[6] = 1;
        krsGlobals::writeTextFieldUtf8(typed, event.bytes + 112, 256);
    } else {
        krsGlobals::writeTextField(typed, event.bytes + 112, 256);
    }
    const QString line = QStringLiteral("text = '") + typed + QLatin1Char('\'');
    const int before = m_fixture->log().count(line);
    form.processFeldEvent(event, true, QString());
    const QString log = m_fixture->log();
    QVERIFY2(log.count(line) == before + 1, qPrintable(log));
}

void TstFormDispatch::formIsDrawnAndTakesInput()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    auto root = layout(1, 0);
    root->setValue<quint8>(12, 1);
    root->setValue<quint8>(13, 1);
    auto field = inputField(context, 5);
    auto shape = rectangle(6, 1);
    QVERIFY(feed(form, {root.get(), field.get(), shape.get()}));
    // The form made its own elements: the caller's records stay the caller's.
    GLayout *drawn = form.layoutElement(1);
    QVERIFY(drawn);
    auto *shown = dynamic_cast<GFeld *>(drawn->findElement(11, 5));
    QVERIFY(shown);
    QVERIFY(shown != field.get());
    QVERIFY(drawn->findElement(4, 6));
    auto focus = std::make_unique<ZWQbcgfeldtx>();
    focus->setValue<quint8>(8, 2);
    focus->setValue<qint32>(16, 1);
    focus->setValue<qint32>(20, 5);
    QString message;
    QVERIFY(form.processIncomingData(focus.get(), message));

    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(shown->inputWidget() && shown->inputWidget()->isVisible(), 30000);

    // A person types a name and leaves the field: the value goes out as the field's event.
    shown->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(shown->inputWidget(), QStringLiteral("Anna"));
    shown->clearFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!events.isEmpty(), 30000);
    bool valueSent = false;
    for (const QList<QVariant> &arguments : qAsConst(events)) {
        const bcallTyp event = arguments.at(0).value<bcallTyp>();
        if (event.header().cmgr == 'e' && read<qint32>(event, 12) == 5 && event.bytes[16] == 12
            && event.bytes[18] == 2) {
            QCOMPARE(krsGlobals::readTextField(event.bytes + 112, 256), QStringLiteral("Anna"));
            valueSent = true;
        }
    }
    QVERIFY(valueSent);
    // Clearing the form releases what it drew.
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(!form.layoutElement(1));
}

void TstFormDispatch::keyboardWalksTheForm()
{
    GlobalContext *context = m_fixture->context();
    context->loadModels(); // the key model: which key moves on, which activates
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    // The form's window sits beside a widget Qt's own Tab chain would pick. As the server sends
    // it: the window record, which asks to be shown while the window is in no layout yet, the
    // form, the field the cursor starts in, then the layout that takes the window, and show-all.
    QWidget area;
    auto *outside = new QLineEdit(&area); // owned by the area
    auto *rows = new QVBoxLayout(&area); // owned by the area
    const QByteArray windowRecord = TestRecords::window(7, 9, 0x03, 0x04, "Formular", {});
    ZWQbcwwin package(windowRecord.constData());
    auto *form = new FrameWidget(7, 1, context, 1); // owned by the window
    InteractiveWindow window(form, &package, nullptr, nullptr);
    window.makeVisible();
    auto root = layout(1, 0);
    root->setValue<quint8>(12, 1);
    root->setValue<quint8>(13, 1);
    auto first = inputField(context, 5);
    auto second = inputField(context, 6);
    auto button = focusableButton(1);
    QVERIFY(feed(*form, {root.get(), first.get(), second.get(), button.get()}));
    auto focus = std::make_unique<ZWQbcgfeldtx>();
    focus->setValue<quint8>(8, 2);
    focus->setValue<qint32>(16, 1);
    focus->setValue<qint32>(20, 5);
    QVERIFY(feed(*form, {focus.get()}));
    int clicks = 0;
    connect(form, &FrameWidget::sendEvent, this, [&clicks](const bcallTyp &event) {
        if (event.header().cmgr == 'e' && read<qint32>(event, 12) == 1 && event.bytes[18] == 11)
            ++clicks;
    });

    window.setParentWidget(&area);
    rows->addWidget(&window);
    rows->addWidget(outside);
    window.setLayoutIds(1, krsGlobals::HorizontalLayout);
    window.makeVisible();
    area.resize(320, 240);
    area.show();
    QApplication::setActiveWindow(&area);
    QVERIFY(QTest::qWaitForWindowActive(&area));
    GLayout *drawn = form->layoutElement(1);
    QVERIFY(drawn);
    auto *firstShown = dynamic_cast<GFeld *>(drawn->findElement(11, 5));
    auto *secondShown = dynamic_cast<GFeld *>(drawn->findElement(11, 6));
    QVERIFY(firstShown && secondShown);
    // The field the server named has the keyboard as soon as the window shows.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), firstShown->inputWidget(), 30000);

    // Tab goes from field to field through the form's own order, then to the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), secondShown->inputWidget(), 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != secondShown->inputWidget(), 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(clicks, 1);

    // A disabled button cannot be pressed by a key any more than by the mouse.
    auto disabled = buttonState(1, 3);
    QVERIFY(feed(*form, {disabled.get()}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(clicks, 1);
    auto usable = buttonState(1, 0);
    QVERIFY(feed(*form, {usable.get()}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(clicks, 2);
}

void TstFormDispatch::elementsFindTheirLayout_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("block");

    // Each element record keeps its position block at its own offset.
    QTest::newRow("g/4 rectangle") << 4 << 96 << 40;
    QTest::newRow("g/6 frame") << 6 << 112 << 56;
    QTest::newRow("g/8 symbol") << 8 << 104 << 48;
    QTest::newRow("g/10 text") << 10 << 2392 << 32;
    QTest::newRow("g/13 text list") << 13 << 8520 << 16;
    QTest::newRow("g/14 status field") << 14 << 304 << 24;
    QTest::newRow("g/17 chart") << 17 << 1760 << 168;
    QTest::newRow("g/19 clock") << 19 << 136 << 48;
    QTest::newRow("g/21 svg") << 21 << 104 << 24;
    QTest::newRow("g/22 line") << 22 << 16112 << 56;
    QTest::newRow("g/23 icon") << 23 << 104 << 16;
    QTest::newRow("g/26 path") << 26 << 14456 << 64;
}

void TstFormDispatch::elementsFindTheirLayout()
{
    QFETCH(int, number);
    QFETCH(int, size);
    QFETCH(int, block);

    QByteArray bytes(size, '\0');
    const quint32 lenc = quint32(size);
    std::memcpy(bytes.data(), &lenc, sizeof lenc);
    bytes[4] = 'g';
    bytes[5] = char(number);
    bytes[block + 7] = 1; // active
    const qint32 position[3] = {9, 7, 2}; // evsub, window, layout
    std::memcpy(bytes.data() + block + 8, position, sizeof position);
    RecordFactory factory(m_fixture->context(), 1);
    int error = -1;
    std::unique_ptr<ZWQobject> element(factory.createPackage(bytes.constData(), &error));
    QVERIFY(element);
    QCOMPARE(error, 0);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto root = layout(1, 0);
    auto inner = layout(2, 1);
    QVERIFY(feed(form, {root.get(), inner.get()}));
    QString message;
    QVERIFY2(form.processIncomingData(element.get(), message), qPrintable(message));
    QVERIFY(form.hasElement(2, quint8(number), 9));
    QVERIFY(!form.hasElement(1, quint8(number), 9));
}

void TstFormDispatch::tabPagesNameTheirHost()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    const auto ofKind = [](qint32 layevnr, qint32 parent, quint8 kind, const QString &title = QString()) {
        auto record = layout(layevnr, parent);
        record->setValue<quint8>(9, kind);
        static_cast<ZWQglayout *>(record.get())->setText(0, 0, title);
        return record;
    };
    auto root = ofKind(1, 0, 3);
    auto host = ofKind(4, 1, 9);
    auto first = ofKind(41, 4, 11, QStringLiteral("Notizen"));
    auto firstContent = ofKind(410, 41, 3);
    auto second = ofKind(42, 4, 11, QStringLiteral("Termin"));
    auto secondContent = ofKind(420, 42, 3);
    QVERIFY(feed(form, {root.get(), host.get(), first.get(), firstContent.get(), second.get(),
                        secondContent.get()}));
    // The announcements are pages of the host, not layouts of their own; their contents are.
    QVERIFY(!form.hasLayout(41));
    QVERIFY(!form.hasLayout(42));
    QVERIFY(form.hasLayout(410));
    QVERIFY(form.hasLayout(420));
    GLayout *drawnHost = form.layoutElement(4);
    QVERIFY(drawnHost);
    auto *tabs = dynamic_cast<InnerTabLayout *>(drawnHost->innerLayout());
    QVERIFY(tabs);
    QCOMPARE(tabs->announcedPages().size(), 2);
    QVERIFY(tabs->hasTabPage(41));
    QVERIFY(tabs->hasTabPage(42));
    QVERIFY(!tabs->canTakeTabContent(41));

    // A page number leads layouts to its host, never an element: the element has no layout.
    QString message;
    auto field = inputField(m_fixture->context(), 5);
    field->setValue<qint32>(208 + 16, 41);
    QVERIFY(!form.processIncomingData(field.get(), message));
    QCOMPARE(message, m_fixture->context()->msgNoLayout(QStringLiteral("wwin"), 7, 41, field->describe(), 5));
    QVERIFY(!form.hasElement(4, 11, 5));
    QVERIFY(!form.hasElement(41, 11, 5));

    // A layout placed straight into the host, or into a page that already has its content, goes
    // into the root layout with the reason.
    auto straight = ofKind(43, 4, 3);
    QVERIFY(!form.processIncomingData(straight.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(266)), qPrintable(message));
    QVERIFY(form.hasLayout(43));
    auto again = ofKind(44, 41, 3);
    QVERIFY(!form.processIncomingData(again.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(267)), qPrintable(message));
    QVERIFY(form.hasLayout(44));

    // Announcing a known page again only selects it.
    QVERIFY(form.processIncomingData(first.get(), message));
    QCOMPARE(tabs->announcedPages().size(), 2);

    // The end of the pages hands layout 0 back to the host; it names the host itself, not a
    // page.
    auto other = ofKind(5, 1, 3);
    auto main = layoutCommand(0x10, 5);
    QVERIFY(feed(form, {other.get(), main.get()}));
    QCOMPARE(form.mainLayoutNumber(), 5);
    auto endOnPage = ofKind(49, 41, 12);
    QVERIFY(!form.processIncomingData(endOnPage.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(258)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" glayout.layevnr = 49 glayout.gpos.parlayevnr = 41, wwin.evnr = 7.")),
             qPrintable(message));
    QCOMPARE(form.mainLayoutNumber(), 5);
    auto end = ofKind(49, 4, 12);
    message.clear();
    QVERIFY(form.processIncomingData(end.get(), message));
    QCOMPARE(message, QString());
    QCOMPARE(form.mainLayoutNumber(), 4);
    QVERIFY(!form.hasLayout(49));
}

// A layout or element command that names a tab page acts on the layout the page shows, not on
// the host of all pages: deleting one page's elements leaves the other page alone.
void TstFormDispatch::commandsForATabPageActOnItsContent()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    const auto ofKind = [](qint32 layevnr, qint32 parent, quint8 kind) {
        auto record = layout(layevnr, parent);
        record->setValue<quint8>(9, kind);
        return record;
    };
    QVERIFY(feed(form, {ofKind(1, 0, 3).get(), ofKind(4, 1, 9).get(), ofKind(41, 4, 11).get(),
                        ofKind(410, 41, 3).get(), rectangle(5, 410).get(), ofKind(42, 4, 11).get(),
                        ofKind(420, 42, 3).get(), rectangle(6, 420).get()}));
    QString message;
    auto clearFirst = layoutCommand(0x100, 41);
    QVERIFY(form.processIncomingData(clearFirst.get(), message));
    QVERIFY(!form.hasElement(410, 4, 5));
    QVERIFY(form.hasLayout(410));
    QVERIFY(form.hasLayout(420));
    QVERIFY(form.hasElement(420, 4, 6));
    auto hideSecond = layoutCommand(0x20, 42);
    QVERIFY(form.processIncomingData(hideSecond.get(), message));
    QVERIFY(form.isLayoutHidden(420));
    QVERIFY(!form.isLayoutHidden(4));
    auto scrollSecond = elementCommand(8, 42);
    QVERIFY2(form.processIncomingData(scrollSecond.get(), message), qPrintable(message));
    // Emptying the host takes its pages along: their numbers lead nowhere any more.
    auto clearHost = layoutCommand(0x100, 4);
    QVERIFY(form.processIncomingData(clearHost.get(), message));
    QVERIFY(!form.hasLayout(420));
    auto hideGone = layoutCommand(0x20, 42);
    QVERIFY(!form.processIncomingData(hideGone.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(270)), qPrintable(message));
}

void TstFormDispatch::changeRecords_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<QString>("ending");

    GlobalContext *context = m_fixture->context();
    QTest::newRow("rectangle changed in place")
        << Builder([] { return changedRectangle(3, 2, 25.0); }) << true << 0 << "";
    QTest::newRow("rectangle change, no such rectangle")
        << Builder([] { return changedRectangle(4, 2, 25.0); }) << false << 244
        << " grect(evsub =4, parevnr = 0), gpos.parlayevnr = 2, gpos.parevnr = 0";
    QTest::newRow("rectangle change, no such layout")
        << Builder([] { return changedRectangle(3, 9, 25.0); }) << false << -1
        << context->msgNoLayout(QStringLiteral("wwin"), 7, 9, QStringLiteral("bcgrect"), 3);
    QTest::newRow("field change, no such field")
        << Builder([context] {
               std::unique_ptr<ZWQobject> field = inputField(context, 9);
               field->setValue<quint8>(8, 2);
               return field;
           })
        << false << 244 << ", gpos.parlayevnr = 1, gpos.parevnr = 7";
    QTest::newRow("picture change, no such picture")
        << Builder([] {
               std::unique_ptr<ZWQobject> picture = image(9, 1, QStringLiteral("neu.png"));
               picture->setValue<quint8>(8, 2);
               return picture;
           })
        << false << 244 << ", gpos.parlayevnr = 1, gpos.parevnr = 0";
    QTest::newRow("button change, no such button")
        << Builder([] {
               std::unique_ptr<ZWQobject> button = focusableButton(9);
               button->setValue<quint8>(8, 3);
               return button;
           })
        << false << 244 << ", gpos.parlayevnr = 1, gpos.parevnr = 7";
    QTest::newRow("layout change of the root layout")
        << Builder([] { return layout(1, 0, 0x04); }) << true << 0 << "";
    QTest::newRow("layout change of a child its parent holds")
        << Builder([] { return layout(2, 1, 0x04); }) << true << 0 << "";
    QTest::newRow("layout change naming a parent that does not hold it")
        << Builder([] { return layout(2, 9, 0x04); }) << false << 0 << "";
    QTest::newRow("layout change of an unknown layout")
        << Builder([] { return layout(8, 1, 0x04); }) << false << 0 << "";
}

void TstFormDispatch::changeRecords()
{
    QFETCH(Builder, build);
    QFETCH(bool, taken);
    QFETCH(int, textNumber);
    QFETCH(QString, ending);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    QString message;
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), rectangle(3, 2).get()}));
    const auto record = build();
    QCOMPARE(form.processIncomingData(record.get(), message), taken);
    if (textNumber == 0) {
        QCOMPARE(message, QString());
    } else {
        if (textNumber > 0)
            QVERIFY2(message.startsWith(m_fixture->context()->trl(textNumber)), qPrintable(message));
        QVERIFY2(message.endsWith(ending), qPrintable(message));
    }
    // A refused change adds nothing.
    QCOMPARE(form.hasElement(1, 11, 9) || form.hasElement(1, 15, 9) || form.hasButton(9), false);
    QVERIFY(!form.hasElement(2, 4, 4));
    QVERIFY(!form.hasLayout(8));
}

void TstFormDispatch::changeRecordUpdatesInPlace()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), rectangle(3, 2).get()}));
    GLayout *layout = form.layoutElement(2);
    QVERIFY(layout);
    GElement *shown = layout->findElement(4, 3);
    QVERIFY(shown);
    QVERIFY(feed(form, {changedRectangle(3, 2, 25.0).get()}));
    // The same element object takes the new size; no second one appears.
    QCOMPARE(layout->findElement(4, 3), shown);
    QCOMPARE(shown->gpos()->width, 25.0);
    QCOMPARE(layout->innerLayout()->elementCount(false), 1);
    // A changed root layout keeps its elements and takes the new record (here its background
    // colour).
    auto root = ::layout(1, 0, 0x04);
    root->setValue<qint8>(24, 5);
    QVERIFY(feed(form, {root.get()}));
    QCOMPARE(int(form.layoutElement(1)->record().value<qint8>(24)), 5);
    QVERIFY(form.hasLayout(2));
    QCOMPARE(form.layoutElement(2), layout);
}

void TstFormDispatch::changedChildResizesItsField()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto field = inputField(m_fixture->context(), 5);
    // A rectangle attached to field 5, in the field's row.
    const auto attached = [](double width) {
        auto rect = changedRectangle(6, 1, width);
        rect->setValue<quint8>(40 + 0, 2);
        rect->setValue<quint8>(40 + 2, 11);
        rect->setValue<qint32>(40 + 20, 5);
        return rect;
    };
    auto first = attached(10.0);
    first->setValue<quint8>(10, 0);
    QVERIFY(feed(form, {layout(1, 0).get(), field.get(), first.get()}));
    GElement *shownField = form.layoutElement(1)->findElement(11, 5);
    QVERIFY(shownField);
    const double before = shownField->gpos()->width;
    QVERIFY(feed(form, {attached(30.0).get()}));
    QCOMPARE(form.layoutElement(1)->findElement(4, 6)->gpos()->width, 30.0);
    // The field's block holds its row of attached elements: it grows with the rectangle.
    QCOMPARE(shownField->gpos()->width, before + 20.0);
}

void TstFormDispatch::hidingTheFocusedFieldMovesTheFocus()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto root = layout(1, 0);
    auto first = inputField(m_fixture->context(), 5);
    auto second = inputField(m_fixture->context(), 6);
    QVERIFY(feed(form, {root.get(), first.get(), second.get()}));
    form.resize(400, 300);
    form.showContent();
    FrameFocusManager *focus = form.layoutElement(1)->formContext()->elementFocusManager;
    QVERIFY(focus);
    GElement *shownFirst = form.layoutElement(1)->findElement(11, 5);
    GElement *shownSecond = form.layoutElement(1)->findElement(11, 6);
    QVERIFY(shownFirst && shownSecond);
    focus->setCurrentElement(shownFirst, 1, true);
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(shownFirst));
    // The change hides the field that has the focus: the focus moves on first.
    auto hidden = inputField(m_fixture->context(), 5);
    hidden->setValue<quint8>(8, 2);
    hidden->setValue<quint8>(23, 1);
    QVERIFY(feed(form, {hidden.get()}));
    QVERIFY(shownFirst->isHidden());
    QCOMPARE(focus->currentElement(), static_cast<FrameFocusInterface *>(shownSecond));
}

void TstFormDispatch::sizeModesFollowTheParent_data()
{
    QTest::addColumn<int>("parentGrox");
    QTest::addColumn<int>("parentGroy");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("grox");
    QTest::addColumn<int>("groy");
    QTest::addColumn<int>("groxAfter");
    QTest::addColumn<int>("groyAfter");
    QTest::addColumn<int>("warning");

    // Filling (1) inside a parent that wraps its content (2) becomes wrapping.
    QTest::newRow("width fills a wrapping parent") << 2 << 0 << 3 << 1 << 0 << 2 << 0 << 259;
    QTest::newRow("height fills a wrapping parent") << 0 << 2 << 3 << 0 << 1 << 0 << 2 << 260;
    QTest::newRow("both") << 2 << 2 << 3 << 1 << 1 << 2 << 2 << 259;
    QTest::newRow("horizontal flow keeps its width") << 2 << 0 << 2 << 1 << 0 << 1 << 0 << 0;
    QTest::newRow("vertical flow keeps its height") << 0 << 2 << 4 << 0 << 1 << 0 << 1 << 0;
    QTest::newRow("parent fills too") << 1 << 1 << 3 << 1 << 1 << 1 << 1 << 0;
    QTest::newRow("parent grows with its parent") << 3 << 3 << 3 << 1 << 1 << 1 << 1 << 0;
}

void TstFormDispatch::sizeModesFollowTheParent()
{
    QFETCH(int, parentGrox);
    QFETCH(int, parentGroy);
    QFETCH(int, kind);
    QFETCH(int, grox);
    QFETCH(int, groy);
    QFETCH(int, groxAfter);
    QFETCH(int, groyAfter);
    QFETCH(int, warning);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    auto parent = sizedLayout(2, 1, 3, quint8(parentGrox), quint8(parentGroy));
    QVERIFY(feed(form, {parent.get()}));
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    auto child = sizedLayout(3, 2, quint8(kind), quint8(grox), quint8(groy));
    QVERIFY(feed(form, {child.get()}));
    GLayout *placed = form.layoutElement(3);
    QVERIFY(placed);
    QCOMPARE(int(placed->record().value<quint8>(12)), groxAfter);
    QCOMPARE(int(placed->record().value<quint8>(13)), groyAfter);
    QStringList texts;
    for (const QList<QVariant> &arguments : issues)
        texts << arguments.at(0).value<InteractionModel>().getText();
    const QString where = QStringLiteral(
        " glayout.layevnr = 3 glayout.gpos.parlayevnr = 2 glayout.gpos.parevnr = 0");
    for (const int number : {259, 260}) {
        const bool expected = (number == warning) || (warning == 259 && groyAfter != groy && number == 260);
        QCOMPARE(texts.contains(m_fixture->context()->trl(number) + where), expected);
    }
}

void TstFormDispatch::layoutRecordComplaints()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    GlobalContext *context = m_fixture->context();
    QVERIFY(feed(form, {layout(1, 0).get()}));
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    // A horizontal flow without a column count cannot wrap its content's width.
    auto flow = sizedLayout(3, 1, 2, 2, 0);
    QVERIFY(feed(form, {flow.get()}));
    QCOMPARE(issues.count(), 1);
    InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.title(), context->tr(264));
    QVERIFY2(issue.getText().startsWith(context->trl(264)), qPrintable(issue.getText()));
    QVERIFY2(issue.getText().endsWith(
                 QStringLiteral(". glayout.layevnr = 3, wwin.evnr = 0, glayout.gpos.parlayevnr = 1. ")
                 + context->trl(265) + QStringLiteral(" grox = BCG_LAY_GRO_FIP , groy = BCG_LAY_GRO_MAN.")),
             qPrintable(issue.getText()));
    // An absolute grid without a cell size gets cells of 1 mm.
    auto grid = layout(4, 1);
    grid->setValue<quint8>(9, 14);
    grid->setValue<double>(40 + 40, 0.0);
    QVERIFY(feed(form, {grid.get()}));
    QCOMPARE(issues.count(), 2);
    issue = issues.at(1).at(0).value<InteractionModel>();
    QCOMPARE(issue.getText(), context->trl(268)
                 + QStringLiteral(" glayout.layevnr = 4, wwin.evnr = 0, glayout.gpos.parlayevnr = 1, glayout.typ = 14"));
    QVERIFY(form.hasLayout(4));
    // A change record of the grid is checked as a new one is.
    auto changedGrid = layout(4, 1, 0x04);
    changedGrid->setValue<quint8>(9, 14);
    changedGrid->setValue<double>(40 + 48, 0.0);
    QVERIFY(feed(form, {changedGrid.get()}));
    QCOMPARE(issues.count(), 3);
    issue = issues.at(2).at(0).value<InteractionModel>();
    QCOMPARE(issue.getText(), context->trl(268)
                 + QStringLiteral(" glayout.layevnr = 4, wwin.evnr = 0, glayout.gpos.parlayevnr = 1, glayout.typ = 14"));
    // A kind the client does not know is named as the record gave it, with the window and the
    // parent the record named.
    auto unknown = layout(5, 1);
    unknown->setValue<quint8>(9, 8);
    unknown->setValue<qint32>(52, 99);
    QVERIFY(feed(form, {unknown.get()}));
    QCOMPARE(issues.count(), 4);
    issue = issues.at(3).at(0).value<InteractionModel>();
    QVERIFY2(issue.getText().endsWith(QStringLiteral(" glayout.layevnr = 5, wwin.evnr = 99, glayout.gpos.parlayevnr = 1, glayout.typ = 8")),
             qPrintable(issue.getText()));
}

void TstFormDispatch::tabHostSizeModes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("grox");
    QTest::addColumn<int>("groy");
    QTest::addColumn<int>("takenGrox");
    QTest::addColumn<int>("takenGroy");
    // What the complaint names after the layout kind, empty when there is none.
    QTest::addColumn<QString>("complaint");

    QTest::newRow("bar above, fills the width, content height") << 9 << 1 << 0 << 1 << 1
        << " bcglayout.groy = BCG_LAY_GRO_MAN";
    QTest::newRow("bar beside, fills the width, content height") << 10 << 1 << 0 << 1 << 1
        << " bcglayout.groy = BCG_LAY_GRO_MAN";
    QTest::newRow("wraps its content") << 9 << 2 << 1 << 3 << 1
        << " bcglayout.grox = BCG_LAY_GRO_WRC";
    QTest::newRow("wraps both") << 9 << 2 << 2 << 3 << 1
        << " bcglayout.grox = BCG_LAY_GRO_WRC bcglayout.groy = BCG_LAY_GRO_WRC";
    QTest::newRow("fills both") << 9 << 1 << 1 << 1 << 1 << "";
}

// A tab host's height always follows the room it is given: other size modes are mended and
// reported as a warning, which the form hands on to the message queue while it goes on with
// the host's pages.
void TstFormDispatch::tabHostSizeModes()
{
    QFETCH(int, kind);
    QFETCH(int, grox);
    QFETCH(int, groy);
    QFETCH(int, takenGrox);
    QFETCH(int, takenGroy);
    QFETCH(QString, complaint);

    GlobalContext *context = m_fixture->context();
    FrameWidget form(7, 1, context, 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    auto root = layout(1, 0);
    auto host = sizedLayout(4, 1, quint8(kind), quint8(grox), quint8(groy));
    auto page = sizedLayout(41, 4, 11, 0, 0);
    auto content = layout(410, 41);
    QVERIFY(feed(form, {root.get(), host.get(), page.get(), content.get()}));

    GLayout *drawn = form.layoutElement(4);
    QVERIFY(drawn);
    QCOMPARE(int(drawn->record().value<quint8>(12)), takenGrox);
    QCOMPARE(int(drawn->record().value<quint8>(13)), takenGroy);
    auto *tabs = dynamic_cast<InnerTabLayout *>(drawn->innerLayout());
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 1);
    QVERIFY(form.hasLayout(410));
    QVERIFY(!QApplication::activeModalWidget());
    if (complaint.isEmpty()) {
        QCOMPARE(issues.count(), 0);
        return;
    }
    QCOMPARE(issues.count(), 1);
    const InteractionModel issue = issues.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), int(krsGlobals::Warning));
    QCOMPARE(issue.title(), context->tr(264));
    QCOMPARE(issue.getText(),
             context->trl(264) + QLatin1Char(' ') + krsGlobals::layoutTypeName(kind)
                 + QLatin1Char('.') + complaint
                 + QStringLiteral(". glayout.layevnr = 4, wwin.evnr = 0, glayout.gpos.parlayevnr = 1. ")
                 + context->trl(265) + QStringLiteral(" grox = %1 , groy = %2.")
                                          .arg(krsGlobals::layoutGrowModeName(takenGrox),
                                               krsGlobals::layoutGrowModeName(takenGroy)));
}

void TstFormDispatch::elementCommandsReachTheLayout()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    GLayout *target = form.layoutElement(2);
    QVERIFY(target);
    auto start = elementCommand(7, 2);
    start->setValue<qint32>(24, 50);
    QVERIFY(feed(form, {start.get()}));
    QVERIFY(target->isLayoutTimerActive());
    auto stop = elementCommand(7, 2);
    QVERIFY(feed(form, {stop.get()}));
    QVERIFY(!target->isLayoutTimerActive());

    // Scrolling: a vertically scrolling layout of ten rectangles, moved by two rows.
    auto scrolling = layout(3, 1);
    scrolling->setValue<quint8>(13, 1);
    scrolling->setValue<quint8>(37, 0x02);
    QVERIFY(feed(form, {scrolling.get()}));
    for (int i = 0; i < 10; ++i) {
        auto rect = rectangle(30 + i, 3);
        rect->setValue<double>(40 + 40, 20.0);
        rect->setValue<double>(40 + 48, 10.0);
        QVERIFY(feed(form, {rect.get()}));
    }
    GLayout *scrolled = form.layoutElement(3);
    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    scrolled->reorderElements(QSize(200, 100), 0, false);
    QScrollBar *bar = scrolled->scrollArea()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    auto down = elementCommand(2, 3);
    down->setValue<qint32>(24, 2);
    QVERIFY(feed(form, {down.get()}));
    QVERIFY(bar->value() > 0);
    auto top = elementCommand(4, 3);
    QVERIFY(feed(form, {top.get()}));
    QCOMPARE(bar->value(), 0);
}

void TstFormDispatch::rangeDeleteRemovesElements_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("left");

    QTest::newRow("the middle two") << 1 << 2 << QList<int>{10, 13};
    QTest::newRow("all four") << 0 << 3 << QList<int>{};
    QTest::newRow("one") << 3 << 3 << QList<int>{10, 11, 12};
    QTest::newRow("end before start") << 2 << 1 << QList<int>{10, 11, 12, 13};
    QTest::newRow("beyond the last") << 2 << 4 << QList<int>{10, 11, 12, 13};
    QTest::newRow("negative start") << -1 << 2 << QList<int>{10, 11, 12, 13};
}

void TstFormDispatch::rangeDeleteRemovesElements()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, left);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto field = inputField(m_fixture->context(), 12);
    field->setValue<qint32>(208 + 16, 2);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), rectangle(10, 2).get(),
                        rectangle(11, 2).get(), field.get(), rectangle(13, 2).get()}));
    QVERIFY(form.hasField(12, 2));
    QString message;
    auto first = layoutCommand(0x800, 2, from);
    auto second = layoutCommand(0x1000, 2, to);
    QVERIFY(form.processIncomingData(first.get(), message));
    QVERIFY(form.processIncomingData(second.get(), message));
    GLayout *drawn = form.layoutElement(2);
    for (const int evsub : {10, 11, 12, 13}) {
        const quint8 type = evsub == 12 ? 11 : 4;
        const bool kept = left.contains(evsub);
        QCOMPARE(form.hasElement(2, type, evsub), kept);
        QCOMPARE(drawn->findElement(type, evsub) != nullptr, kept);
    }
    // A field that went no longer reports its input.
    QCOMPARE(form.feldManager()->feld(12) != nullptr, left.contains(12));
    QVERIFY(form.hasLayout(1));
}

void TstFormDispatch::cursorCommandsReachTheLayout()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto grid = layout(3, 1);
    grid->setValue<quint8>(9, 14);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get(), grid.get()}));
    QString message;
    // A linear layout has no cursor: its own reason, then the record's numbers.
    auto linear = std::make_unique<ZWQbcwcur>();
    linear->setValue<qint32>(8, 7);
    linear->setValue<qint32>(12, 2);
    linear->setValue<quint8>(16, 1);
    QVERIFY(!form.processIncomingData(linear.get(), message));
    QVERIFY2(message.startsWith(m_fixture->context()->trl(288)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(" wcur.evnr = 7, wcur.layevnr = 2.")),
             qPrintable(message));
    // The absolute grid takes the cursor.
    auto cursor = std::make_unique<ZWQbcwcur>();
    cursor->setValue<qint32>(8, 7);
    cursor->setValue<qint32>(12, 3);
    cursor->setValue<quint8>(16, 1);
    message.clear();
    QVERIFY2(form.processIncomingData(cursor.get(), message), qPrintable(message));
    auto *absolute = dynamic_cast<InnerAbsGridLayout *>(form.layoutElement(3)->innerLayout());
    QVERIFY(absolute);
    QVERIFY(absolute->isCursorModeOn());
    // A layout the form does not have.
    auto missing = std::make_unique<ZWQbcwcur>();
    missing->setValue<qint32>(12, 9);
    QVERIFY(!form.processIncomingData(missing.get(), message));
    QCOMPARE(message, m_fixture->context()->msgNoLayout(QStringLiteral("wwin"), 7, 9,
                                                        QStringLiteral("bcwcur"), -1));
}

void TstFormDispatch::tabWalksThePagesInTheirOrder()
{
    GlobalContext *context = m_fixture->context();
    context->loadModels(); // the key model: which key moves on
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    QWidget window;
    auto *form = new FrameWidget(7, 1, context, 1, &window); // owned by the window
    auto *rows = new QVBoxLayout(&window); // owned by the window
    rows->addWidget(form);
    const auto ofKind = [](qint32 layevnr, qint32 parent, quint8 kind, const QString &title = QString()) {
        auto record = layout(layevnr, parent);
        record->setValue<quint8>(9, kind);
        record->setValue<quint8>(12, 1);
        static_cast<ZWQglayout *>(record.get())->setText(0, 0, title);
        return record;
    };
    const auto fieldIn = [context](qint32 evsub, qint32 layevnr) {
        auto field = inputField(context, evsub);
        field->setValue<qint32>(208 + 16, layevnr);
        return field;
    };
    // Two fields above a tab host; each of its pages holds one field. The pages lie at the top
    // of their own page area, higher than the second field above the host.
    auto root = ofKind(1, 0, 3);
    auto fields = ofKind(2, 1, 3);
    auto name = fieldIn(5, 2);
    auto echo = fieldIn(6, 2);
    auto host = ofKind(4, 1, 9);
    auto notes = ofKind(41, 4, 11, QStringLiteral("Notizen"));
    notes->setValue<quint8>(17, 0x10); // the current page
    auto notesContent = ofKind(410, 41, 3);
    auto note = fieldIn(7, 410);
    auto date = ofKind(42, 4, 11, QStringLiteral("Termin"));
    auto dateContent = ofKind(420, 42, 3);
    auto day = fieldIn(8, 420);
    QVERIFY(feed(*form, {root.get(), fields.get(), name.get(), echo.get(), host.get(), notes.get(),
                         notesContent.get(), note.get(), date.get(), dateContent.get(), day.get()}));
    auto focus = std::make_unique<ZWQbcgfeldtx>();
    focus->setValue<quint8>(8, 2);
    focus->setValue<qint32>(16, 2);
    focus->setValue<qint32>(20, 5);
    QVERIFY(feed(*form, {focus.get()}));

    window.resize(400, 400);
    window.show();
    form->showContent();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    GLayout *hostShown = form->layoutElement(4);
    QVERIFY(hostShown);
    auto *tabs = dynamic_cast<InnerTabLayout *>(hostShown->innerLayout());
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), 0);
    const auto shown = [form](qint32 layevnr, qint32 evsub) -> QWidget * {
        GLayout *owner = form->layoutElement(layevnr);
        auto *field = owner ? dynamic_cast<GFeld *>(owner->findElement(11, evsub)) : nullptr;
        return field ? field->inputWidget() : nullptr;
    };
    QVERIFY(shown(2, 5) && shown(2, 6) && shown(410, 7) && shown(420, 8));
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), shown(2, 5), 30000);

    // Tab stays above the host until its fields are done, then walks the pages in their order:
    // the current page first, and the next page comes to the front with its field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), shown(2, 6), 30000);
    QCOMPARE(tabs->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), shown(410, 7), 30000);
    QCOMPARE(tabs->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), shown(420, 8), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 1, 30000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), shown(410, 7), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->currentIndex(), 0, 30000);
}

// The tabs of a tab host stand in the form's header focus order in their page order, after
// the host's header buttons; the walk reaches each, and activating one shows its page.
void TstFormDispatch::tabsJoinTheHeaderFocusOrder()
{
    GlobalContext *context = m_fixture->context();
    context->loadModels();
    QWidget window;
    auto *form = new FrameWidget(7, 1, context, 1, &window); // owned by the window
    auto *rows = new QVBoxLayout(&window); // owned by the window
    rows->addWidget(form);
    const auto ofKind = [](qint32 layevnr, qint32 parent, quint8 kind, const QString &title = QString()) {
        auto record = layout(layevnr, parent);
        record->setValue<quint8>(9, kind);
        record->setValue<quint8>(12, 1);
        static_cast<ZWQglayout *>(record.get())->setText(0, 0, title);
        return record;
    };
    auto root = ofKind(1, 0, 3);
    auto host = ofKind(4, 1, 9);
    host->setValue<quint8>(11, 0x04);  // a header
    host->setValue<quint8>(36, 0x01);  // with the collapse button
    auto notes = ofKind(41, 4, 11, QStringLiteral("Notizen"));
    auto notesContent = ofKind(410, 41, 3);
    auto date = ofKind(42, 4, 11, QStringLiteral("Termin"));
    auto dateContent = ofKind(420, 42, 3);
    QVERIFY(feed(*form, {root.get(), host.get(), notes.get(), notesContent.get(), date.get(),
                         dateContent.get()}));
    GLayout *hostShown = form->layoutElement(4);
    QVERIFY(hostShown);
    auto *tabs = dynamic_cast<InnerTabLayout *>(hostShown->innerLayout());
    QVERIFY(tabs);
    FrameFocusManager *header = form->headerFocusManager();
    QVERIFY(header);
    TabBarItem *first = tabs->tabItemAt(0);
    TabBarItem *second = tabs->tabItemAt(1);
    QVERIFY(first && second);
    header->sortElements();
    const QList<FrameFocusInterface *> order = header->elements();
    const int firstPlace = order.indexOf(first);
    const int secondPlace = order.indexOf(second);
    QVERIFY(firstPlace >= 0);
    QCOMPARE(secondPlace, firstPlace + 1);
    // The host answers for its tabs.
    QCOMPARE(first->positionBlock().parlayevnr, 4);
    QCOMPARE(second->positionBlock().parlayevnr, 4);

    window.resize(400, 300);
    window.show();
    form->showContent();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    header->setCurrentElement(first, 1, true);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    // Tab goes on to the next page's tab, Shift+Tab back.
    header->handleKeyFunction(FocusManager::KeyNext, nullptr);
    QCOMPARE(header->currentElement(), static_cast<FrameFocusInterface *>(second));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
    QCOMPARE(tabs->currentIndex(), 0);
    // Activating the focused tab shows its page.
    QVERIFY(hostShown->processKeyFunction(21, second));
    QCOMPARE(tabs->currentIndex(), 1);
    header->handleKeyFunction(FocusManager::KeyPrevious, nullptr);
    QCOMPARE(header->currentElement(), static_cast<FrameFocusInterface *>(first));
}

// The server answers a click on a tab by removing that tab's page; the next click on another
// tab must not reach the removed tab (it once read freed memory and ended the client).
void TstFormDispatch::serverRemovesTheClickedTabPage()
{
    const QByteArray text = R"(
on e/2 i32@12=1 u8@18=99            # the test's start: a form with two tab pages
  send g/9 288                      # layout 1: the root
    u8 9 = 3
    u8 12 = 1
    i32 32 = 1
    i32 48 = 1
    i32 52 = 7
  send g/9 288                      # layout 4: the tabs
    u8 9 = 9
    u8 12 = 1
    u8 13 = 1
    i32 32 = 4
    i32 48 = 4
    i32 52 = 7
    i32 56 = 1
  send g/9 288                      # page 41, the current one
    u8 9 = 11
    u8 17 = 0x10
    i32 32 = 41
    i32 48 = 41
    i32 52 = 7
    i32 56 = 4
    text 160 128 = "Notizen"
  send g/9 288                      # its content
    u8 9 = 3
    u8 12 = 1
    i32 32 = 410
    i32 48 = 410
    i32 52 = 7
    i32 56 = 41
  send g/9 288                      # page 42
    u8 9 = 11
    i32 32 = 42
    i32 48 = 42
    i32 52 = 7
    i32 56 = 4
    text 160 128 = "Termin"
  send g/9 288                      # its content
    u8 9 = 3
    u8 12 = 1
    i32 32 = 420
    i32 48 = 420
    i32 52 = 7
    i32 56 = 42
on e/2 i32@12=42 u8@16=13 u8@18=8   # the tab "Termin" chosen: its page goes
  send g/1 32
    u32 8 = 0x400
    i32 16 = 420
)";
    QString error;
    const auto script = DemoScript::parse(text, &error);
    QVERIFY2(script, qPrintable(error));
    ConnectionRig connection;
    TestServerDemo demo(connection.server, *script);
    connection.start();
    QVERIFY(connection.waitForSession());
    QVERIFY(connection.waitForState(Communicator::Connected));

    GlobalContext *context = m_fixture->context();
    context->loadModels();
    QWidget window;
    auto *form = new FrameWidget(7, 1, context, 1, &window); // owned by the window
    auto *rows = new QVBoxLayout(&window); // owned by the window
    rows->addWidget(form);
    const auto toServer = [&connection](const bcallTyp &event) {
        connection.post([event](Communicator &c) { c.sendPackage(event); });
    };
    connect(form, &FrameWidget::sendEvent, form, toServer);
    connect(form, &FrameWidget::sendFeldEvent, form, toServer);
    int fed = 0;
    // Hands what the server sent so far to the form, as the program's dispatch does.
    const auto take = [&](int expected) {
        if (!QTest::qWaitFor([&] { return connection.dispatcher.count() >= expected; }, 20000))
            return false;
        const QList<QByteArray> records = connection.dispatcher.records();
        for (; fed < records.size(); ++fed) {
            auto record = ClientRecords::make(context, records.at(fed));
            QString message;
            if (!record || !form->processIncomingData(record.get(), message))
                return false;
        }
        return true;
    };
    bcallTyp start = bcallTyp();
    QByteArray startRecord = TestRecords::record('e', 2, 368);
    TestRecords::setField<qint32>(startRecord, 12, 1);
    startRecord[18] = char(99);
    std::memcpy(start.bytes, startRecord.constData(), size_t(startRecord.size()));
    toServer(start);
    QVERIFY(take(6));

    window.resize(400, 300);
    window.show();
    form->showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *tabs = dynamic_cast<InnerTabLayout *>(form->layoutElement(4)->innerLayout());
    QVERIFY(tabs);
    FrameFocusManager *header = form->headerFocusManager();
    TabBarItem *date = tabs->tabItemAt(1);
    QVERIFY(date);
    QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, date->rect().center());
    QCOMPARE(header->currentElement(), static_cast<FrameFocusInterface *>(date));
    // The server's answer takes the page, its tab with it.
    QVERIFY(take(7));
    QCOMPARE(TestRecords::groupOf(connection.dispatcher.records().last()), 'g');
    QCOMPARE(tabs->count(), 1);
    QVERIFY(!form->hasLayout(420));
    // The removed tab goes at the next turn of the event loop; the other tab then takes the
    // click, which once released the removed tab first.
    const FrameFocusInterface *removed = date;
    const QPointer<TabBarItem> removedTab = date;
    QTRY_VERIFY_WITH_TIMEOUT(removedTab.isNull(), 30000);
    TabBarItem *notes = tabs->tabItemAt(0);
    QVERIFY(notes);
    QTest::mouseClick(notes, Qt::LeftButton, Qt::NoModifier, notes->rect().center());
    QCOMPARE(header->currentElement(), static_cast<FrameFocusInterface *>(notes));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(!header->elements().contains(const_cast<FrameFocusInterface *>(removed)));
}

void TstFormDispatch::coupledLayoutsScrollTogether()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    // Layouts 2 and 3 scroll vertically together; layout 4 names a partner the form lacks,
    // layout 5 one in window 8.
    const auto coupled = [](qint32 layevnr, qint32 partner, qint32 window) {
        auto record = layout(layevnr, 1);
        record->setValue<quint8>(13, 1);
        record->setValue<quint8>(37, 0x08);
        record->setValue<qint32>(40 + 8, partner);
        record->setValue<qint32>(40 + 12, window);
        return record;
    };
    QVERIFY(feed(form, {layout(1, 0).get(), coupled(2, 3, 7).get(), coupled(3, 2, 7).get(),
                        coupled(4, 9, 7).get(), coupled(5, 2, 8).get()}));
    for (const qint32 layevnr : {2, 3}) {
        for (int i = 0; i < 10; ++i) {
            auto rect = rectangle(10 * layevnr + i, layevnr);
            rect->setValue<double>(40 + 40, 20.0);
            rect->setValue<double>(40 + 48, 10.0);
            QVERIFY(feed(form, {rect.get()}));
        }
    }
    QList<QObject *> others;
    form.repaintContent(&others);
    QCOMPARE(others, QList<QObject *>{form.layoutElement(5)});
    QStringList texts;
    for (const QList<QVariant> &arguments : issues)
        texts << arguments.at(0).value<InteractionModel>().getText();
    QVERIFY(texts.contains(m_fixture->context()->trl(277)
                           + QStringLiteral(" targetLayevnr  = 9, glayout.layevnr = 4, wwin.evnr = 7.")));

    form.resize(400, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const qint32 layevnr : {2, 3})
        form.layoutElement(layevnr)->reorderElements(QSize(200, 100), 0, false);
    QScrollBar *first = form.layoutElement(2)->scrollArea()->verticalScrollBar();
    QScrollBar *second = form.layoutElement(3)->scrollArea()->verticalScrollBar();
    QVERIFY(first->maximum() > 60 && second->maximum() > 60);
    first->setValue(60);
    QCOMPARE(second->value(), 60);
    second->setValue(20);
    QCOMPARE(first->value(), 20);

    // The other window hands its layout in; its partner here is layout 2.
    FrameWidget partnerForm(8, 1, m_fixture->context(), 1);
    auto foreign = coupled(6, 2, 7);
    QVERIFY(feed(partnerForm, {foreign.get()}));
    QSignalSpy foreignIssues(&form, &FrameWidget::showIssue);
    form.connectScrollLayout(partnerForm.layoutElement(6));
    QCOMPARE(foreignIssues.count(), 0);
    auto lost = coupled(7, 9, 7);
    QVERIFY(feed(partnerForm, {lost.get()}));
    form.connectScrollLayout(partnerForm.layoutElement(7));
    QCOMPARE(foreignIssues.count(), 1);
}

void TstFormDispatch::colourFieldsJoinTheBlueOne_data()
{
    QTest::addColumn<int>("redKind");
    QTest::addColumn<int>("greenKind"); // 0: no such field
    QTest::addColumn<bool>("redJoins");
    QTest::addColumn<bool>("greenJoins");
    QTest::addColumn<QStringList>("warnings"); // what the blue field's message ends with

    QTest::newRow("red and green") << int(GFeld::RedKind) << int(GFeld::GreenKind) << true << true
                                   << QStringList();
    QTest::newRow("green missing")
        << int(GFeld::RedKind) << 0 << true << false
        << QStringList{QStringLiteral("gfeld.gpos.evsub(FA3) = 12, gfeld.gpos.evsub (FA2) = 11")};
    QTest::newRow("red of the wrong kind")
        << 0x7f << int(GFeld::GreenKind) << false << true
        << QStringList{QStringLiteral("gfeld.gpos.evsub(FA3) = 12, gfeld.gpos.evsub = 10 typ 20 erwartet, 127 erhalten.")};
    QTest::newRow("green where red belongs")
        << int(GFeld::GreenKind) << int(GFeld::GreenKind) << false << true
        << QStringList{QStringLiteral("gfeld.gpos.evsub(FA3) = 12, gfeld.gpos.evsub = 10 typ 20 erwartet, 21 erhalten.")};
}

// The blue field of a colour takes the red and green fields placed just before it into its
// group; what is missing or of the wrong kind is reported, and the form goes on.
void TstFormDispatch::colourFieldsJoinTheBlueOne()
{
    QFETCH(int, redKind);
    QFETCH(int, greenKind);
    QFETCH(bool, redJoins);
    QFETCH(bool, greenJoins);
    QFETCH(QStringList, warnings);

    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    const auto colourField = [this](qint32 evsub, int kind) {
        auto field = inputField(m_fixture->context(), evsub);
        field->setValue<quint8>(GFeld::KindByte, quint8(kind));
        return field;
    };
    QVERIFY(feed(form, {colourField(10, redKind).get()}));
    if (greenKind != 0)
        QVERIFY(feed(form, {colourField(11, greenKind).get()}));
    // The blue field is placed; what its group lacks is the server's to hear.
    QString message;
    auto placedBlue = colourField(12, GFeld::BlueKind);
    QVERIFY(form.processIncomingData(placedBlue.get(), message));

    GLayout *shown = form.layoutElement(1);
    auto *blue = dynamic_cast<GFeld *>(shown->findElement(11, 12));
    auto *red = dynamic_cast<GFeld *>(shown->findElement(11, 10));
    QVERIFY(blue && red && blue->colorGroup());
    QCOMPARE(red->colorGroup() == blue->colorGroup(), redJoins);
    QCOMPARE(blue->colorGroup()->red == red, redJoins);
    if (greenKind != 0) {
        auto *green = dynamic_cast<GFeld *>(shown->findElement(11, 11));
        QVERIFY(green);
        QCOMPARE(green->colorGroup() == blue->colorGroup(), greenJoins);
        QCOMPARE(blue->colorGroup()->green == green, greenJoins);
    } else {
        QVERIFY(!blue->colorGroup()->green);
    }
    QCOMPARE(issues.count(), 0);
    if (warnings.isEmpty()) {
        QCOMPARE(message, QString());
    } else {
        const int number = warnings.first().contains(QStringLiteral("erwartet")) ? 280 : 281;
        QCOMPARE(message, m_fixture->context()->trl(number) + warnings.first());
    }

    // A change of the blue field keeps its group as it is, and reports nothing again.
    auto change = colourField(12, GFeld::BlueKind);
    change->setValue<quint8>(8, 2);
    message.clear();
    QVERIFY(form.processIncomingData(change.get(), message));
    QCOMPARE(message, QString());
    QCOMPARE(issues.count(), 0);
    QCOMPARE(red->colorGroup() == blue->colorGroup(), redJoins);
}

void TstFormDispatch::formAsksForTheSizeItsWindowWishes()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    QWidget holder;
    auto *form = new FrameWidget(7, 1, context, 1, &holder); // owned by the holder
    auto *rows = new QVBoxLayout(&holder); // owned by the holder
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(form);
    // A dialog that wishes to be 90 x 40 mm; its layout takes the size of its content.
    auto window = windowRecord(6);
    window->setValue<quint8>(56, 0x20);
    window->setValue<double>(88, 90.0);
    window->setValue<double>(96, 40.0);
    auto root = layout(1, 0);
    root->setValue<quint8>(12, 2);
    root->setValue<quint8>(13, 2);
    auto field = inputField(context, 5);
    QVERIFY(feed(*form, {window.get(), root.get(), field.get()}));
    QVERIFY(form->isDialog());

    // Whatever holds the form gives it at least the wished size, and otherwise the size of its
    // root layout, not a size of the scroll area's own.
    const QSize wished = context->mmToPixelSize(90.0, 40.0);
    QCOMPARE(form->minimumSizeHint(), wished);
    const QSize hint = form->sizeHint();
    GLayout *drawn = form->layoutElement(1);
    QVERIFY(drawn);
    QCOMPARE(hint, drawn->pixelRect().size());
    QVERIFY(hint.width() > 0 && hint.height() > 0);
    holder.adjustSize();
    QVERIFY(form->width() >= wished.width());
    QVERIFY(form->height() >= wished.height());
}

void TstFormDispatch::firstElementGivesTheLeastSize_data()
{
    QTest::addColumn<double>("wishedWidth"); // millimetres, 0: none
    QTest::addColumn<double>("wishedHeight");
    QTest::addColumn<bool>("withTabs");

    QTest::newRow("no wish") << 0.0 << 0.0 << false;
    QTest::newRow("no wish, tabs") << 0.0 << 0.0 << true;
    QTest::newRow("width wished, tabs") << 90.0 << 0.0 << true;
    QTest::newRow("both wished, tabs") << 90.0 << 40.0 << true;
}

// The first element placed tells how large the form must be at least, where the window record
// wishes no size of its own; a horizontal tab host keeps room for its bar. Clearing the form
// forgets both.
void TstFormDispatch::firstElementGivesTheLeastSize()
{
    QFETCH(double, wishedWidth);
    QFETCH(double, wishedHeight);
    QFETCH(bool, withTabs);

    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto window = windowRecord(6);
    window->setValue<double>(88, wishedWidth);
    window->setValue<double>(96, wishedHeight);
    auto root = spacedRoot(1);
    auto first = sizedRectangle(20, 1, 30.0, 12.0);
    auto second = sizedRectangle(21, 1, 60.0, 30.0);
    QVERIFY(feed(form, {window.get(), root.get(), first.get(), second.get()}));
    int reserve = 0;
    if (withTabs) {
        auto tabs = sizedLayout(2, 1, 9, 1, 1);
        QVERIFY(feed(form, {tabs.get()}));
        GLayout *host = form.layoutElement(2);
        QVERIFY(host);
        reserve = host->minimumSizeHint().height();
        QVERIFY(reserve > 0);
    }

    // 30 x 12 mm, widened by 2 + 3 mm and heightened by 1 + 4 mm, and 2 pixels each way.
    const QSize least(120 + 20 + 2, 48 + 20 + 2);
    const QSize expected(wishedWidth > 0.0 ? context->mmToPixelX(wishedWidth) : least.width(),
                         wishedHeight > 0.0 ? context->mmToPixelY(wishedHeight) : least.height() + reserve);
    QCOMPARE(form.minimumSizeHint(), expected);

    // A cleared form is sized again by the first element of its new content.
    auto clear = windowRecord(8);
    clear->setValue<double>(88, wishedWidth);
    clear->setValue<double>(96, wishedHeight);
    auto again = spacedRoot(3);
    auto small = sizedRectangle(30, 3, 20.0, 8.0);
    QVERIFY(feed(form, {clear.get(), again.get(), small.get()}));
    QVERIFY(!form.layoutElement(2));
    const QSize cleared(wishedWidth > 0.0 ? expected.width() : 80 + 20 + 2,
                        wishedHeight > 0.0 ? expected.height() : 32 + 20 + 2);
    QCOMPARE(form.minimumSizeHint(), cleared);
}

void TstFormDispatch::sizeModelsRenewTheLeastSize_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("renewed");

    QTest::newRow("client configuration") << int(GlobalContext::ClientConfiguration) << true;
    QTest::newRow("design") << int(GlobalContext::ElementDesign) << true;
    QTest::newRow("fonts") << int(GlobalContext::Fonts) << true;
    QTest::newRow("buttons") << int(GlobalContext::Buttons) << true;
    QTest::newRow("colours") << int(GlobalContext::Colors) << false;
    QTest::newRow("icons") << int(GlobalContext::IconSet) << false;
}

// A model that changes sizes makes the least size of the form the one its root layout needs
// now, and tells whoever holds the form.
void TstFormDispatch::sizeModelsRenewTheLeastSize()
{
    QFETCH(int, model);
    QFETCH(bool, renewed);

    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto root = spacedRoot(1);
    auto first = sizedRectangle(20, 1, 10.0, 4.0);
    auto wide = sizedRectangle(21, 1, 80.0, 20.0);
    QVERIFY(feed(form, {root.get(), first.get(), wide.get()}));
    const QSize before = form.minimumSizeHint();
    QCOMPARE(before, QSize(40 + 22, 16 + 22));
    // The first element grows to 30 x 12 mm; the least size follows only a size model.
    auto grown = sizedRectangle(20, 1, 30.0, 12.0);
    grown->setValue<quint8>(10, 1); // a change record
    QVERIFY(feed(form, {grown.get()}));
    QCOMPARE(form.minimumSizeHint(), before);
    const QSize needed(120 + 22, 48 + 22);

    QSignalSpy resized(&form, &FrameWidget::sizeChanged);
    form.processModelUpdate(GlobalContext::ContextModelType(model), GlobalContext::ModelInstalled);
    QCOMPARE(resized.count(), renewed ? 1 : 0);
    QCOMPARE(form.minimumSizeHint(), renewed ? needed : before);
}

void TstFormDispatch::newColoursReachTheElementsOnTheForm_data()
{
    QTest::addColumn<bool>("byCommand"); // the server's refresh bit of g/1 instead of the model

    QTest::newRow("colour model") << false;
    QTest::newRow("g/1 refresh") << true;
}

// A rectangle in design colour -7 is on the form; colour -7 becomes red. The rectangle already
// there turns red as a new one does, whether the model's arrival or the server's refresh
// command tells the form.
void TstFormDispatch::newColoursReachTheElementsOnTheForm()
{
    QFETCH(bool, byCommand);

    GlobalContext *context = m_fixture->context();
    const ColorModel before = context->colorModel();
    FrameWidget form(7, 1, context, 1);
    auto root = layout(1, 0);
    auto shown = sizedRectangle(20, 1, 10.0, 4.0);
    shown->setValue<qint8>(PatternRecord::ColorIndex, -7);
    QVERIFY(feed(form, {root.get(), shown.get()}));
    const auto colourOf = [&form](qint32 evsub) {
        auto *drawn = dynamic_cast<ZWQobject *>(form.layoutElement(1)->findElement(4, evsub));
        return drawn ? QColor::fromRgbF(drawn->value<float>(PatternRecord::Color),
                                        drawn->value<float>(PatternRecord::Color + 4),
                                        drawn->value<float>(PatternRecord::Color + 8))
                     : QColor();
    };
    const QColor red(255, 0, 0);
    QVERIFY(colourOf(20).isValid() && colourOf(20) != red);

    auto changed = std::make_unique<ColorModel>(before);
    const int entry = 104 + 12 * 6; // colour -7
    changed->setValue<float>(entry, 1.0f);
    changed->setValue<float>(entry + 4, 0.0f);
    changed->setValue<float>(entry + 8, 0.0f);
    QSignalSpy installed(context, &GlobalContext::notifyModelReceived);
    // Told by the command only, the form does not hear of the model.
    if (byCommand)
        QObject::disconnect(context, &GlobalContext::notifyModelReceived, &form, nullptr);
    context->setModel(GlobalContext::Colors, changed.get(), true);
    QCOMPARE(installed.count(), 1);
    if (byCommand) {
        QCOMPARE(colourOf(20), QColor::fromRgbF(before.value<float>(entry), before.value<float>(entry + 4),
                                                before.value<float>(entry + 8)));
        QString message;
        auto refresh = layoutCommand(0x1000000, 0);
        QVERIFY(form.processIncomingData(refresh.get(), message));
    }
    QCOMPARE(colourOf(20), red);
    auto later = sizedRectangle(21, 1, 10.0, 4.0);
    later->setValue<qint8>(PatternRecord::ColorIndex, -7);
    QVERIFY(feed(form, {later.get()}));
    QCOMPARE(colourOf(21), red);

    auto restored = std::make_unique<ColorModel>(before);
    context->setModel(GlobalContext::Colors, restored.get(), true);
}

KRS_TEST_MAIN(TstFormDispatch)
#include "tst_formdispatch.moc"

void TstFormDispatch::suggestionListOpensAtTheField()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto field = inputField(context, 5);
    QVERIFY(feed(form, {layout(1, 0).get(), field.get()}));
    auto *shown = dynamic_cast<GFeld *>(form.layoutElement(1)->findElement(11, 5));
    QVERIFY(shown);
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(shown->inputWidget() && shown->inputWidget()->isVisible(), 30000);

    // Two proposals of six characters each for field 5 of layout 1.
    QByteArray bytes(4120, '\0');
    ZWQbcfvlist header;
    std::memcpy(bytes.data(), header.getPackage(), 8);
    bytes[9] = 6;
    const quint16 count = 2;
    std::memcpy(bytes.data() + 10, &count, sizeof count);
    const qint32 where[2] = {1, 5};
    std::memcpy(bytes.data() + 16, where, sizeof where);
    std::memcpy(bytes.data() + 24, "Anna  Berta ", 12);
    const ZWQfvlist list(bytes.constData());
    QString message;
    QVERIFY(form.processIncomingData(const_cast<ZWQfvlist *>(&list), message));
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(message, QString());
    QCOMPARE(shown->completer() ? shown->completer()->model()->rowCount() : 0, 2);
    QCOMPARE(shown->completer()->model()->index(1, 0).data().toString(), QStringLiteral("Berta"));
    QTRY_VERIFY_WITH_TIMEOUT(shown->completer()->popup()->isVisible(), 30000);

    // A list for a field the layout does not hold is refused with the field it named.
    bytes[20] = 9;
    const ZWQfvlist stray(bytes.constData());
    QVERIFY(!form.processIncomingData(const_cast<ZWQfvlist *>(&stray), message));
    QVERIFY2(message.endsWith(QStringLiteral(" fvlist.typ = 0 fvlist.inh = 'Anna  Berta'")),
             qPrintable(message));
}

void TstFormDispatch::innerLayoutWarningsReachTheWindow()
{
    GlobalContext *context = m_fixture->context();
    FrameWidget form(7, 1, context, 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    QVERIFY(feed(form, {layout(1, 0).get(), layout(2, 1).get()}));
    issues.clear();
    // A rectangle attached to a rectangle that layout 2 does not hold.
    auto orphan = rectangle(3, 2);
    orphan->setValue<quint8>(40, bc_gpos::ChildPosition);
    orphan->setValue<quint8>(40 + 2, 4);
    orphan->setValue<qint32>(40 + 20, 99);
    QVERIFY(feed(form, {orphan.get()}));
    bool warned = false;
    for (const QList<QVariant> &arguments : qAsConst(issues))
        warned = warned || arguments.at(0).value<InteractionModel>().ptxNr() == 276;
    QVERIFY2(warned, qPrintable(QString::number(issues.size())));
}

void TstFormDispatch::blockedFormTakesNoClicks()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    auto root = layout(1, 0);
    root->setValue<quint8>(12, 1);
    root->setValue<quint8>(13, 1);
    auto active = sizedRectangle(3, 2, 20.0, 10.0);
    active->setValue<quint8>(40 + 7, bc_gpos::ActiveFlag);
    QVERIFY(feed(form, {root.get(), layout(2, 1).get(), active.get()}));
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    GLayout *inner = form.layoutElement(2);
    QVERIFY(inner);
    GElement *shown = inner->findElement(4, 3);
    QVERIFY(shown);
    QWidget *area = inner->innerLayout()->layoutWidget();
    QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && !shown->pixelRect().isEmpty(), 30000);
    const auto clicks = [&events] {
        int count = 0;
        for (const QList<QVariant> &arguments : qAsConst(events)) {
            const bcallTyp event = arguments.at(0).value<bcallTyp>();
            count += event.header().cmgr == 'e' && read<qint32>(event, 12) == 3;
        }
        return count;
    };
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, shown->pixelRect().center());
    QCOMPARE(clicks(), 1);

    // While the window is blocked a click on a layout of the form reaches nobody.
    form.setBlocked(true);
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, shown->pixelRect().center());
    QCOMPARE(clicks(), 1);
    form.setBlocked(false);
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, shown->pixelRect().center());
    QCOMPARE(clicks(), 2);
}

void TstFormDispatch::replacedButtonIsANewElement()
{
    GlobalContext *context = m_fixture->context();
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    QString message;
    // Replacing a button the layout does not hold places nothing.
    auto stray = focusableButton(4);
    stray->setValue<quint8>(8, 2);
    QVERIFY(!form.processIncomingData(stray.get(), message));
    QVERIFY(!form.hasButton(4));
    QVERIFY(!form.layoutElement(1)->findElement(2, 4));

    // A held button gives way: the new one is added after the layout's other elements.
    auto first = focusableButton(5);
    auto other = focusableButton(6);
    QVERIFY(feed(form, {first.get(), other.get()}));
    const auto order = [&form] {
        QList<qint32> numbers;
        const auto *inner = dynamic_cast<const InnerLayoutBase *>(form.layoutElement(1)->innerLayout());
        for (const GElement *element : inner->elements())
            numbers.append(element->gpos()->evsub);
        return numbers;
    };
    QCOMPARE(order(), QList<qint32>({5, 6}));
    auto replacement = focusableButton(5);
    replacement->setValue<quint8>(8, 2);
    replacement->setCaption(QStringLiteral("Abmelden"));
    QVERIFY(form.processIncomingData(replacement.get(), message));
    QCOMPARE(order(), QList<qint32>({6, 5}));
    QCOMPARE(form.buttonCaption(5), QStringLiteral("Abmelden"));
    // The server's later state records still find it.
    QVERIFY(feed(form, {buttonState(5, 3).get()}));
    QCOMPARE(form.buttonState(5), 3);

    // A replacement in a layout the form does not have names the button.
    auto lost = focusableButton(5);
    lost->setValue<quint8>(8, 2);
    lost->setValue<qint32>(56, 9);
    QVERIFY(!form.processIncomingData(lost.get(), message));
    QCOMPARE(message, context->msgNoLayout(QStringLiteral("WWin"), 7, 9, QStringLiteral("gknopf"), 5));
}

void TstFormDispatch::buttonIconsAreAskedOfTheContainer()
{
    GlobalContext *context = m_fixture->context();
    context->loadModels();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    IconContainer *icons = context->getIconContainer();
    QVERIFY(icons);
    QSignalSpy asked(icons, &IconContainer::notifyNeedIcon);
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    const QString name = QStringLiteral("knopf_gruen_%1").arg(QCoreApplication::applicationPid());
    for (int round = 0; round < 2; ++round) {
        auto button = focusableButton(5);
        button->setValue<quint8>(14, GKnopf::IconImage);
        button->setIconName(0, name);
        button->setIconName(2, name + QStringLiteral("_grau"));
        QVERIFY(feed(form, {button.get()}));
    }
    // Each name once, however often the button arrives.
    QStringList names;
    for (const QList<QVariant> &arguments : qAsConst(asked))
        names.append(arguments.at(0).toString());
    names.sort();
    QCOMPARE(names, QStringList({name, name + QStringLiteral("_grau")}));
    QCOMPARE(icons->iconState(name), IconContainer::Requested);

    // The icon arrives: the button on the form shows it.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    auto *entry = new IconCacheEntry(name + QStringLiteral(".png"), picture); // the cache's
    entry->setSize(16);
    icons->insertIcon(entry);
    QCoreApplication::processEvents();
    auto *drawn = dynamic_cast<GKnopf *>(form.layoutElement(1)->findElement(2, 5));
    QVERIFY(drawn);
    const QImage shown = drawn->image();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::green));
}

void TstFormDispatch::clearedFormIsReleasedInSlices()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    std::vector<std::unique_ptr<ZWQobject>> records;
    records.push_back(layout(1, 0));
    for (qint32 layevnr = 2; layevnr <= 301; ++layevnr) {
        records.push_back(layout(layevnr, 1));
        records.push_back(sizedRectangle(layevnr, layevnr, 10.0, 4.0));
    }
    QString message;
    for (const auto &record : records)
        QVERIFY2(form.processIncomingData(record.get(), message), qPrintable(message));
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QPointer<GLayout> oldRoot = form.layoutElement(1);
    QPointer<GLayout> oldLast = form.layoutElement(301);

    // The form is empty at once; what it drew goes over the next turns of the event loop.
    auto clear = layoutCommand(0x08, 0);
    QVERIFY(form.processIncomingData(clear.get(), message));
    QVERIFY(!form.hasLayout(1));
    QVERIFY(!form.hasLayout(301));
    QVERIFY(!form.layoutElement(1));
    QVERIFY(form.pendingReleases() > 0);
    QVERIFY(oldRoot);
    QVERIFY(!form.rect().intersects(QRect(oldRoot->mapTo(&form, QPoint(0, 0)), oldRoot->QWidget::size())));
    // The window's updates come on again while the old form waits; its widgets stay out of the
    // painting.
    form.reactiveRepaint();
    QVERIFY(form.updatesEnabled());
    QVERIFY(!oldRoot->updatesEnabled());
    QVERIFY(!oldLast->updatesEnabled());
    // A new form is built at once beside the old one still going.
    QVERIFY(feed(form, {layout(1, 0).get(), rectangle(5, 1).get()}));
    QVERIFY(form.layoutElement(1) && form.layoutElement(1) != oldRoot.data());
    QTRY_COMPARE_WITH_TIMEOUT(form.pendingReleases(), 0, 30000);
    QVERIFY(!oldRoot);
    QVERIFY(!oldLast);
    QVERIFY(form.hasElement(1, 4, 5));

    // The server's clearing of the root's elements releases its sub-layouts too.
    QVERIFY(feed(form, {layout(2, 1).get(), rectangle(6, 2).get()}));
    QPointer<GLayout> sub = form.layoutElement(2);
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QVERIFY(!form.hasLayout(2));
    QVERIFY(form.hasLayout(1));
    QVERIFY(!form.hasElement(1, 4, 5));
    QTRY_VERIFY_WITH_TIMEOUT(!sub, 30000);
}

namespace {

// Counts the events of one type that the widgets it watches receive.
class EventCount : public QObject
{
public:
    explicit EventCount(QEvent::Type type) : m_type(type) {}
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        if (event->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

// A layout with a header that shows the collapse button, open.
std::unique_ptr<ZWQobject> headedLayout(qint32 layevnr, qint32 parent)
{
    auto record = layout(layevnr, parent);
    record->setValue<quint8>(11, 0x04);
    record->setValue<quint8>(17, 0x01);
    return record;
}

} // namespace

void TstFormDispatch::clearedRootLetsGoOfItsLayoutsAtOnce()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    for (qint32 layevnr = 2; layevnr <= 101; ++layevnr) {
        QVERIFY(feed(form, {layout(layevnr, 1).get(), layout(1000 + layevnr, layevnr).get(),
                            sizedRectangle(layevnr, 1000 + layevnr, 10.0, 4.0).get()}));
    }
    auto field = inputField(context, 5);
    field->setValue<qint32>(208 + 16, 1050);
    QVERIFY(feed(form, {field.get()}));
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<FrameFocusInterface *> members = form.elementFocusManager()->elements();
    QVERIFY(std::any_of(members.cbegin(), members.cend(), [](const FrameFocusInterface *member) {
        return member->elementType() == FrameFocusManager::InputFieldType;
    }));
    EventCount changes(QEvent::ParentChange);
    std::vector<QPointer<GLayout>> subLayouts;
    for (qint32 layevnr = 2; layevnr <= 101; ++layevnr) {
        subLayouts.emplace_back(form.layoutElement(layevnr));
        subLayouts.back()->installEventFilter(&changes);
        form.layoutElement(1000 + layevnr)->installEventFilter(&changes);
    }

    // The root lets go of its layouts without detaching them from the window one by one, which
    // cost the whole window each time; none of them stays in the form or its focus order, and
    // all go over the next turns of the event loop.
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QCOMPARE(changes.count, 0);
    QVERIFY(form.hasLayout(1));
    QVERIFY(!form.hasLayout(2));
    QVERIFY(!form.hasLayout(1101));
    QCOMPARE(form.elementFocusManager()->elementCount(), 0);
    QVERIFY(form.pendingReleases() > 0);
    form.reactiveRepaint();
    for (const QPointer<GLayout> &sub : subLayouts) {
        QVERIFY(sub);
        QVERIFY(!form.rect().intersects(QRect(sub->mapTo(&form, QPoint(0, 0)), sub->QWidget::size())));
        QVERIFY(!sub->updatesEnabled());
    }
    // The root takes new layouts of the same numbers at once.
    QVERIFY(feed(form, {layout(2, 1).get(), rectangle(6, 2).get()}));
    QVERIFY(form.hasElement(2, 4, 6));
    QTRY_COMPARE_WITH_TIMEOUT(form.pendingReleases(), 0, 30000);
    for (const QPointer<GLayout> &sub : subLayouts)
        QVERIFY(!sub);
    QVERIFY(form.layoutElement(2));
    QVERIFY(form.hasElement(2, 4, 6));
}

void TstFormDispatch::clearedRootKeepsOnlyWhatIsItsOwn()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    // A root with a header of its own and a field; a layout in it, and one in that, each with
    // a header and a field.
    auto rootField = inputField(context, 5);
    auto middleField = inputField(context, 6);
    middleField->setValue<qint32>(208 + 16, 2);
    auto innerField = inputField(context, 7);
    innerField->setValue<qint32>(208 + 16, 3);
    QVERIFY(feed(form, {headedLayout(1, 0).get(), rootField.get(), headedLayout(2, 1).get(),
                        middleField.get(), headedLayout(3, 2).get(), innerField.get()}));
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    FrameFocusManager *header = form.headerFocusManager();
    FrameFocusManager *elements = form.elementFocusManager();
    QPointer<GLayout> root = form.layoutElement(1);
    QPointer<GLayout> middle = form.layoutElement(2);
    QPointer<GLayout> inner = form.layoutElement(3);
    QVERIFY(root && middle && inner && root->collapseButton());
    QCOMPARE(header->elementCount(), 3);
    QCOMPARE(elements->elementCount(), 3);
    QCOMPARE(form.feldManager()->fieldCount(), 3);
    QVERIFY(elements->layout(2) && header->layout(3));
    elements->setCurrentElement(elements->elements().constLast(), 1, false);

    // Everything in the root goes with its fields and focus members; the root, its header and
    // its place in both focus managers stay.
    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    QVERIFY(form.hasLayout(1));
    QVERIFY(!form.hasLayout(2));
    QVERIFY(!form.hasLayout(3));
    QCOMPARE(form.layoutElement(1), root.data());
    QCOMPARE(header->elements(), QList<FrameFocusInterface *>{root->collapseButton()});
    QCOMPARE(header->layout(1), root.data());
    QVERIFY(!header->layout(2) && !header->layout(3));
    QCOMPARE(elements->elementCount(), 0);
    QVERIFY(!elements->currentElement());
    QVERIFY(elements->layout(1));
    QVERIFY(!elements->layout(2) && !elements->layout(3));
    QCOMPARE(form.feldManager()->fieldCount(), 0);

    // The same numbers come again and find their way into the focus order.
    auto newField = inputField(context, 8);
    newField->setValue<qint32>(208 + 16, 2);
    QVERIFY(feed(form, {headedLayout(2, 1).get(), newField.get()}));
    QVERIFY(form.layoutElement(2) && form.layoutElement(2) != middle.data());
    QCOMPARE(header->elementCount(), 2);
    QVERIFY(header->elements().contains(root->collapseButton()));
    QVERIFY(header->elements().contains(form.layoutElement(2)->collapseButton()));
    QVERIFY(elements->layout(2));
    QCOMPARE(form.feldManager()->fieldCount(), 1);
    form.repaintContent();
    QVERIFY(elements->focusFirst());
    QCOMPARE(elements->currentElement()->elementType(), FrameFocusManager::InputFieldType);
    QTRY_VERIFY_WITH_TIMEOUT(!middle && !inner, 30000);
    QVERIFY(root);
    QCOMPARE(header->elementCount(), 2);
}

void TstFormDispatch::clearedRootPutsItsLayoutsAsideBeforeItPaints_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("a form, which paints again when told") << false;
    QTest::newRow("a dialog, which paints meanwhile") << true;
}

void TstFormDispatch::clearedRootPutsItsLayoutsAsideBeforeItPaints()
{
    QFETCH(bool, dialog);
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    if (dialog) {
        auto window = windowRecord(6);
        window->setValue<quint8>(56, 0x20);
        QVERIFY(feed(form, {window.get()}));
        QVERIFY(form.isDialog());
    }
    QVERIFY(feed(form, {layout(1, 0).get()}));
    constexpr qint32 count = 50;
    for (qint32 layevnr = 2; layevnr < 2 + count; ++layevnr)
        QVERIFY(feed(form, {layout(layevnr, 1).get(), sizedRectangle(layevnr, layevnr, 10.0, 4.0).get()}));
    form.resize(320, 200);
    form.show();
    form.showContent();
    form.repaintContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    EventCount moves(QEvent::Move);
    std::vector<QPointer<GLayout>> subLayouts;
    for (qint32 layevnr = 2; layevnr < 2 + count; ++layevnr) {
        subLayouts.emplace_back(form.layoutElement(layevnr));
        subLayouts.back()->installEventFilter(&moves);
    }
    GLayout *first = subLayouts.front();
    const QPoint middle = first->mapTo(&form, first->rect().center());
    QVERIFY(form.rect().contains(middle));
    const auto outOfSight = [&form](const GLayout *sub) {
        return !form.rect().intersects(QRect(sub->mapTo(&form, QPoint(0, 0)), sub->QWidget::size()))
            && !sub->updatesEnabled();
    };

    QVERIFY(feed(form, {layoutCommand(0x100, 1).get()}));
    if (dialog) {
        // The dialog may paint at any time: nothing of the old layouts is left to see.
        QCOMPARE(moves.count, count);
        for (const QPointer<GLayout> &sub : subLayouts)
            QVERIFY(outOfSight(sub));
    } else {
        // Each move costs the window a step of its own: the command moves none of them. Where
        // they still stand, the pointer no longer reaches them.
        QCOMPARE(moves.count, 0);
        QWidget *hit = form.childAt(middle);
        QVERIFY(hit != first && !first->isAncestorOf(hit));
        // Before the window paints again, all of them are out of its sight.
        form.repaintContent();
        QCOMPARE(moves.count, count);
        for (const QPointer<GLayout> &sub : subLayouts)
            QVERIFY(outOfSight(sub));
    }
    QTRY_COMPARE_WITH_TIMEOUT(form.pendingReleases(), 0, 30000);
    for (const QPointer<GLayout> &sub : subLayouts)
        QVERIFY(!sub);
}

void TstFormDispatch::droppedLayoutsTakeTheirHeaderButtonsAlong_data()
{
    QTest::addColumn<quint64>("function");
    QTest::addColumn<qint32>("layevnr");
    QTest::newRow("the root's elements cleared") << quint64(0x100) << 1;
    QTest::newRow("the layout deleted") << quint64(0x400) << 2;
}

void TstFormDispatch::droppedLayoutsTakeTheirHeaderButtonsAlong()
{
    QFETCH(quint64, function);
    QFETCH(qint32, layevnr);
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    // A layout with a collapsible header, and one in it with a header of its own; a second
    // layout of the root keeps its header when only the first goes.
    QVERIFY(feed(form, {layout(1, 0).get(), headedLayout(2, 1).get(), headedLayout(3, 2).get(),
                        rectangle(5, 3).get()}));
    if (function == 0x400)
        QVERIFY(feed(form, {headedLayout(4, 1).get()}));
    FrameFocusManager *header = form.headerFocusManager();
    QPointer<GLayout> dropped = form.layoutElement(2);
    QPointer<GLayout> inner = form.layoutElement(3);
    QVERIFY(dropped && inner && dropped->collapseButton() && inner->collapseButton());
    const QList<FrameFocusInterface *> before = header->elements();
    QVERIFY(before.contains(dropped->collapseButton()));
    QVERIFY(before.contains(inner->collapseButton()));
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    header->setCurrentElement(inner->collapseButton(), 1, false);

    // The buttons leave the header's focus order with their layouts, before these are deleted.
    QVERIFY(feed(form, {layoutCommand(function, layevnr).get()}));
    QVERIFY(!form.hasLayout(2));
    const QList<FrameFocusInterface *> after = header->elements();
    QVERIFY(!after.contains(dropped->collapseButton()));
    QVERIFY(!after.contains(inner->collapseButton()));
    QVERIFY(!header->currentElement());
    QCOMPARE(after.size(), function == 0x400 ? 1 : 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dropped && !inner, 30000);
    // Walking the header's focus order touches only what is still there.
    header->focusFirst();
    header->handleKeyFunction(FocusManager::KeyNext, nullptr);
    header->handleKeyFunction(FocusManager::KeyPrevious, nullptr);
    QVERIFY(!header->currentElement() || header->elements().contains(header->currentElement()));
}

namespace {

// The regions a widget was asked to paint.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        Q_UNUSED(watched)
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

std::unique_ptr<ZWQobject> svgPicture(quint8 function, qint32 evsub, qint32 parent)
{
    auto record = std::make_unique<ZWQbcgsvg>();
    record->setValue<quint8>(8, function);
    record->setValue<qint32>(24 + 8, evsub);
    record->setValue<qint32>(24 + 12, 7);
    record->setValue<qint32>(24 + 16, parent);
    record->setValue<double>(24 + 40, 20.0);
    record->setValue<double>(24 + 48, 10.0);
    return record;
}

std::unique_ptr<ZWQobject> svgBytes(qint32 evsub)
{
    auto record = std::make_unique<ZWQbcsdata>();
    record->setValue<qint32>(12, evsub);
    record->setValue<quint8>(18, 8);
    return record;
}

// The element the record factory makes of the record, as the connection hands it on.
std::unique_ptr<ZWQobject> asElement(GlobalContext *context, const ZWQobject &record)
{
    RecordFactory factory(context, 1);
    int error = 0;
    return std::unique_ptr<ZWQobject>(factory.createPackage(record.getPackage(), &error));
}

} // namespace

// The title a window record carries is UTF-8, whatever code page the server's other texts use.
void TstFormDispatch::windowTitleIsUtf8()
{
    // Without a code page of its own the server's texts are Latin-1.
    const QByteArray codec = krsGlobals::serverCodec() ? krsGlobals::serverCodec()->name()
                                                        : QByteArray("ISO-8859-1");
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
    const auto restore = qScopeGuard([codec] { krsGlobals::setServerCodec(codec); });
    GlobalContext *context = m_fixture->context();
    InteractiveWindowHeader header(7, context, true, nullptr);
    FrameWidget form(7, 1, context, 1);
    form.setHeaderBar(&header);
    auto viewport = windowRecord(5);
    const QByteArray title = QStringLiteral("Übersicht").toUtf8();
    std::memcpy(viewport->getPackage() + 48 + 72, title.constData(), size_t(title.size()));
    QString message;
    QVERIFY(form.processIncomingData(viewport.get(), message));
    QCOMPARE(header.titelText(), QStringLiteral("Übersicht"));
    form.setHeaderBar(nullptr);
}

// A composite graphic the form refuses is the current one all the same: the parts that follow
// are taken into no graphic the form shows, not drawn into the graphic before it.
void TstFormDispatch::partsOfARefusedGraphicGoNowhere()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    const auto graphic = [](qint32 evsub, qint32 parent) {
        auto record = std::make_unique<ZWQbcgraf>();
        record->setValue<qint32>(16 + 8, evsub);
        record->setValue<qint32>(16 + 16, parent);
        return record;
    };
    const auto part = [] {
        auto record = std::make_unique<ZWQbcgrafel>();
        record->setValue<quint8>(9, 2);
        record->setValue<quint16>(10, 1);
        return record;
    };
    QVERIFY(feed(form, {layout(1, 0).get(), graphic(5, 1).get(), part().get()}));
    auto *shown = dynamic_cast<Graf *>(form.layoutElement(1)->findElement(27, 5));
    QVERIFY(shown);
    QCOMPARE(shown->elementCount(), 1);
    QString message;
    auto stray = graphic(6, 9);
    QVERIFY(!form.processIncomingData(stray.get(), message));
    auto late = part();
    QVERIFY(form.processIncomingData(late.get(), message));
    QCOMPARE(shown->elementCount(), 1);
}

// A field text that leaves the field's size as it was repaints the field's rectangle, where
// its texts are drawn.
void TstFormDispatch::fieldTextRepaintsTheField()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto field = inputField(context, 5);
    QVERIFY(feed(form, {layout(1, 0).get(), field.get()}));
    auto *shown = dynamic_cast<GFeld *>(form.layoutElement(1)->findElement(11, 5));
    QVERIFY(shown);
    // Watched before the form is shown: its first paint may come while the window is exposed.
    QWidget *area = form.layoutElement(1)->innerLayout()->layoutWidget();
    PaintedRegion region(area);
    form.resize(320, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.layoutElement(1)->innerLayout()->layoutWidget(), area);
    QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && !shown->pixelRect().isEmpty()
                                 && region.painted.intersects(shown->pixelRect()),
                             30000);
    // What was asked to paint is painted; nothing else paints the field by itself.
    const auto flush = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    flush();
    region.painted = QRegion();
    flush();
    QVERIFY(!region.painted.intersects(shown->pixelRect()));
    auto text = std::make_unique<ZWQbcgfeldtx>();
    text->setValue<qint32>(16, 1);
    text->setValue<qint32>(20, 5);
    text->setText(FieldTextRecord::ShortText, 0, QStringLiteral("Hinweis"));
    text->setText(FieldTextRecord::Content, 0, QStringLiteral("Neu"));
    QString message;
    QVERIFY(form.processIncomingData(text.get(), message));
    flush();
    QVERIFY((QRegion(shown->pixelRect()) - region.painted).isEmpty());
}

void TstFormDispatch::pageNumbersNameNoLayout_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QString>("subject");

    QTest::newRow("g/24 scroll bar") << Builder([] { return scrollBar(41, 1); })
                                     << QStringLiteral("bcgscroll");
    QTest::newRow("f/12 suggestion list") << Builder([] {
        auto list = std::make_unique<ZWQbcfvlist>();
        list->setValue<qint32>(16, 41);
        return list;
    }) << QStringLiteral("fvlist");
    QTest::newRow("w/3 cursor") << Builder([] {
        auto cursor = std::make_unique<ZWQbcwcur>();
        cursor->setValue<qint32>(12, 41);
        return cursor;
    }) << QStringLiteral("bcwcur");
    QTest::newRow("g/18 chart values") << Builder([] {
        auto values = std::make_unique<ZWQbcgchartw>();
        values->setValue<qint32>(12, 41);
        return values;
    }) << QStringLiteral("gchartw");
}

// A tab page's number leads a layout to the page's host, and nothing else: a record that names
// a page where a layout belongs is refused as one that names no layout.
void TstFormDispatch::pageNumbersNameNoLayout()
{
    QFETCH(Builder, build);
    QFETCH(QString, subject);
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto host = layout(4, 1);
    host->setValue<quint8>(9, 9);
    auto page = layout(41, 4);
    page->setValue<quint8>(9, 11);
    QVERIFY(feed(form, {layout(1, 0).get(), host.get(), page.get(), layout(410, 41).get()}));
    // The page's content names the page, as its events do.
    QCOMPARE(form.layoutElement(410)->gpos()->parlayevnr, 41);
    const auto record = build();
    QString message;
    QVERIFY(!form.processIncomingData(record.get(), message));
    QCOMPARE(message, m_fixture->context()->msgNoLayout(QStringLiteral("wwin"), 7, 41, subject, -1));
    // A font reduction for the page waits for a layout of that number.
    auto reduction = std::make_unique<ZWQbcglaybr>();
    reduction->setValue<qint32>(12, 41);
    QVERIFY(form.processIncomingData(reduction.get(), message));
    QCOMPARE(form.pendingFontReductions(), 1);
}

// What a refusal or a placement says names the element as the element describes itself.
void TstFormDispatch::messagesDescribeTheElement()
{
    GlobalContext *context = m_fixture->context();
    FrameWidget form(7, 1, context, 1);
    QCOMPARE(form.elementFocusManager()->objectName(), QStringLiteral("gelemente FocusManager (frame7)"));
    QCOMPARE(form.headerFocusManager()->objectName(),
             QStringLiteral("glayout-headerknöpfe-Manager (frame7)"));
    auto host = layout(4, 1);
    host->setValue<quint8>(9, 9);
    QVERIFY(feed(form, {layout(1, 0).get(), host.get()}));
    QString message;

    // No such layout.
    const auto lost = asElement(context, *rectangle(3, 9));
    const auto *lostElement = dynamic_cast<const GElement *>(lost.get());
    QVERIFY(lostElement);
    QVERIFY(!form.processIncomingData(lost.get(), message));
    QCOMPARE(message, context->msgNoLayout(QStringLiteral("wwin"), 7, 9, lostElement->describe(), 3));

    // A tab host takes no rectangle: the record is taken, the form holds no such element.
    const auto refused = asElement(context, *rectangle(3, 4));
    QVERIFY(form.processIncomingData(refused.get(), message));
    QVERIFY2(message.startsWith(context->trl(261) + QLatin1Char(' ')), qPrintable(message));
    QVERIFY2(message.endsWith(dynamic_cast<const GElement *>(refused.get())->describe()
                              + QStringLiteral(", glayout.layevnr = 4, wwin.evnr = 7")),
             qPrintable(message));
    QVERIFY(!form.hasElement(4, 4, 3));

    // A change of an element the main layout does not hold names the layout it was looked for
    // in.
    QVERIFY(feed(form, {layout(6, 1, 0x02).get()}));
    auto change = changedRectangle(77, 0, 20.0);
    QVERIFY(!form.processIncomingData(change.get(), message));
    QVERIFY2(message.startsWith(context->trl(244)), qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral(", gpos.parlayevnr = 6, gpos.parevnr = 0")), qPrintable(message));

    // A field of the window header, in a window without one.
    auto headerField = inputField(context, 5);
    headerField->setValue<quint8>(15, 0x01);
    QVERIFY(!form.processIncomingData(headerField.get(), message));
    QCOMPARE(message, context->trl(283) + QStringLiteral(" wwin.wwin.evnr = 7 ") + headerField->describe());
}

// Second layouts without a parent go into the root layout with the warning, also a tab page
// without its host and a layout under a root that is a tab host.
void TstFormDispatch::layoutsWithoutParentGoIntoTheRoot()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    auto root = layout(1, 0);
    root->setValue<quint8>(9, 9);
    auto page = layout(50, 9);
    page->setValue<quint8>(9, 11);
    auto plain = layout(2, 8);
    QVERIFY(feed(form, {root.get()}));
    QString message;
    for (ZWQobject *record : {page.get(), plain.get()}) {
        issues.clear();
        QVERIFY2(form.processIncomingData(record, message), qPrintable(message));
        QCOMPARE(issues.count(), 1);
        const QString text = issues.at(0).at(0).value<InteractionModel>().getText();
        QVERIFY2(text.startsWith(m_fixture->context()->trl(254)), qPrintable(text));
    }
    QVERIFY(form.hasLayout(50));
    QVERIFY(form.hasLayout(2));
    QCOMPARE(form.layoutElement(2)->gpos()->parlayevnr, 1);
}

// Only pictures added by function 1 take picture bytes or go with function 5; adding one that
// is there again is refused with the picture's reason.
void TstFormDispatch::svgPicturesAddedByFunctionOne()
{
    GlobalContext *context = m_fixture->context();
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {layout(1, 0).get(), svgPicture(0, 6, 1).get()}));
    QVERIFY(form.hasElement(1, 21, 6));
    QString message;
    auto bytesOfOther = svgBytes(6);
    QVERIFY(!form.processIncomingData(bytesOfOther.get(), message));
    QCOMPARE(message, context->msgUnknownElement(QStringLiteral("wwin"), 7, QStringLiteral("gsvg"), 6,
                                                 QStringLiteral(" sdata.typ = 8 sdata.fkt = 0")));
    auto removeAll = svgPicture(5, 0, 1);
    QVERIFY(!form.processIncomingData(removeAll.get(), message));
    QVERIFY2(message.startsWith(context->trl(275)), qPrintable(message));
    QVERIFY(form.hasElement(1, 21, 6));

    auto added = svgPicture(1, 5, 1);
    QVERIFY2(form.processIncomingData(added.get(), message), qPrintable(message));
    QVERIFY(form.hasElement(1, 21, 5));
    message.clear();
    auto bytes = svgBytes(5);
    form.processIncomingData(bytes.get(), message);
    QVERIFY2(!message.startsWith(context->trl(214)) && !message.contains(context->trl(214)),
             qPrintable(message));
    auto again = svgPicture(1, 5, 1);
    QVERIFY(!form.processIncomingData(again.get(), message));
    QVERIFY2(message.startsWith(context->trl(272)), qPrintable(message));
    QVERIFY(form.processIncomingData(removeAll.get(), message));
    QVERIFY(!form.hasElement(1, 21, 5));
    QVERIFY(form.hasElement(1, 21, 6));
}

// A saved request to show a point of a layout is carried out by that layout, which shows the
// point in its own coordinates and has the layouts around it follow.
void TstFormDispatch::savedEnsureVisibleIsTheLayouts()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto root = sizedLayout(1, 0, 3, 1, 1);
    root->setValue<quint8>(37, 0x02); // scrolls vertically
    QVERIFY(feed(form, {root.get()}));
    for (qint32 evsub = 10; evsub < 14; ++evsub)
        QVERIFY(feed(form, {sizedRectangle(evsub, 1, 20.0, 60.0).get()}));
    QVERIFY(feed(form, {layout(2, 1).get(), sizedRectangle(20, 2, 20.0, 10.0).get()}));
    form.resize(200, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QScrollBar *bar = form.layoutElement(1)->scrollArea()->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 30000);
    QCOMPARE(bar->value(), 0);
    form.saveMakeEnsureVisible(QPoint(0, 0), 2);
    form.collectUpdateGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
}

namespace {

QStringList g_debugLines;

void keepDebugLine(QtMsgType type, const QMessageLogContext &where, const QString &text)
{
    Q_UNUSED(where)
    if (type == QtDebugMsg)
        g_debugLines.append(text);
}

} // namespace

// A form taller than the fixed viewport height says so in the debug output, with the last
// element that still shows.
void TstFormDispatch::fixedHeightNamesTheLastVisibleElement()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto root = sizedLayout(1, 0, 3, 1, 2);
    QVERIFY(feed(form, {root.get()}));
    for (qint32 evsub = 10; evsub < 14; ++evsub)
        QVERIFY(feed(form, {sizedRectangle(evsub, 1, 20.0, 30.0).get()}));
    auto viewport = windowRecord(5);
    viewport->setValue<double>(40, 20.0);
    QVERIFY(feed(form, {viewport.get()}));
    QVERIFY(form.hasFixedHeight());
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepDebugLine);
    form.checkContentFits(QSize(200, 200), true);
    qInstallMessageHandler(previous);
    QVERIFY2(g_debugLines.contains(QStringLiteral("// irgendwas passt in der höhe nicht. server bescheidsagen")),
             qPrintable(g_debugLines.join(QLatin1Char('\n'))));
    bool named = false;
    for (const QString &line : qAsConst(g_debugLines))
        named = named
            || (line.startsWith(QStringLiteral(" letztes sichtbares element: cmd = 4 evsub = 1"))
                && line.endsWith(QStringLiteral(" parlayevnr = 1")));
    QVERIFY2(named, qPrintable(g_debugLines.join(QLatin1Char('\n'))));
}

// A line record is applied, its points turned into the path it draws, only when its function
// byte is 0; one with another function is placed as it came.
void TstFormDispatch::linesAreAppliedOnlyAsNewOnes()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {layout(1, 0).get()}));
    const auto line = [](qint32 evsub, quint8 function) {
        auto record = std::make_unique<ZWQbcglinie>();
        record->setValue<quint8>(8, function);
        record->setValue<qint32>(56 + 8, evsub);
        record->setValue<qint32>(56 + 16, 1);
        record->setValue<double>(56 + 40, 20.0);
        record->setValue<double>(56 + 48, 10.0);
        record->setValue<double>(32, 1.0); // the line width in mm
        return record;
    };
    QVERIFY(feed(form, {line(3, 0).get(), line(4, 2).get()}));
    auto *applied = dynamic_cast<GLinie *>(form.layoutElement(1)->findElement(22, 3));
    auto *unapplied = dynamic_cast<GLinie *>(form.layoutElement(1)->findElement(22, 4));
    QVERIFY(applied && unapplied);
    // 1 mm is 4 pixels; an unapplied line keeps the width it starts with.
    QCOMPARE(applied->lineWidth(), 4);
    QCOMPARE(unapplied->lineWidth(), 1);
}

// A form taller than its window, its height fixed by the window record, is fitted to the part
// of the window beside the vertical scroll bar: no horizontal bar appears and nothing of the
// form lies under the vertical one.
void TstFormDispatch::formFitsTheViewportBesideItsScrollBar()
{
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    auto root = sizedLayout(1, 0, 3, 1, 1);
    auto viewport = windowRecord(5);
    viewport->setValue<double>(40, 100.0);
    QVERIFY(feed(form, {root.get(), sizedRectangle(3, 1, 20.0, 10.0).get(), viewport.get()}));
    form.resize(200, 200);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(form.verticalScrollBar()->isVisible(), 30000);
    form.repaintContent();
    form.processDelayedReorder();
    // The content takes the viewport's new width through the scroll area's own posted layout
    // requests, which a loaded machine hands on later.
    QTRY_COMPARE_WITH_TIMEOUT(form.QScrollArea::widget()->width(), form.viewport()->width(), 30000);
    QVERIFY(!form.horizontalScrollBar()->isVisible());
}

// A new record of an element number the layout holds adds a further element; with the replace
// flag of its position block it takes the place of what the layout held of that number.
void TstFormDispatch::aFurtherRecordOfANumberIsAFurtherElement_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("g/4 rectangle") << 4;
    QTest::newRow("g/11 field") << 11;
    QTest::newRow("g/15 picture") << 15;
    QTest::newRow("g/2 button") << 2;
}

void TstFormDispatch::aFurtherRecordOfANumberIsAFurtherElement()
{
    QFETCH(int, type);
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    const QString pictures[3] = {QStringLiteral("fuenf-a.png"), QStringLiteral("fuenf-b.png"),
                                 QStringLiteral("fuenf-c.png")};
    QVERIFY(writeFile(m_files + QLatin1Char('/') + pictures[0], png(40, 20)));
    QVERIFY(writeFile(m_files + QLatin1Char('/') + pictures[1], png(30, 30)));
    QVERIFY(writeFile(m_files + QLatin1Char('/') + pictures[2], png(20, 40)));
    // The records of number 5 in layout 1, active and large enough to be clicked.
    const auto record = [context, type, &pictures](int which) -> std::unique_ptr<ZWQobject> {
        std::unique_ptr<ZWQobject> made;
        int block = 40;
        switch (type) {
        case 11: {
            auto field = inputField(context, 5);
            field->setCaption(QStringLiteral("Feld %1").arg(which));
            made = std::move(field);
            block = 208;
            break;
        }
        case 15:
            made = image(5, 1, pictures[which]);
            block = 32;
            break;
        case 2: {
            auto button = focusableButton(5);
            button->setCaption(QStringLiteral("Knopf %1").arg(which));
            made = std::move(button);
            break;
        }
        default:
            made = sizedRectangle(5, 1, 20.0, 10.0);
            break;
        }
        made->setValue<quint8>(block + 7, bc_gpos::ActiveFlag);
        return made;
    };
    FrameWidget form(7, 1, context, 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    auto root = layout(1, 0);
    root->setValue<quint8>(12, 1);
    root->setValue<quint8>(13, 1);
    QVERIFY(feed(form, {root.get(), record(0).get(), record(1).get()}));
    const auto shown = [&form] {
        QList<GElement *> found;
        const auto *inner = dynamic_cast<const InnerLayoutBase *>(form.layoutElement(1)->innerLayout());
        for (GElement *element : inner->elements()) {
            if (element->gpos()->evsub == 5)
                found.append(element);
        }
        return found;
    };
    QCOMPARE(shown().size(), 2);
    const QList<GElement *> two = shown();

    // A person sees both, side by side.
    form.resize(400, 300);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *area = form.layoutElement(1)->innerLayout()->layoutWidget();
    QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && !two.at(0)->pixelRect().isEmpty()
                                 && !two.at(1)->pixelRect().isEmpty()
                                 && !two.at(0)->pixelRect().intersects(two.at(1)->pixelRect()),
                             30000);

    // Either one is the server's element 5: its input or its click goes out under the number.
    const auto sent = [&events](quint8 source, quint8 kind, const QString &text) {
        int count = 0;
        for (const QList<QVariant> &arguments : qAsConst(events)) {
            const bcallTyp event = arguments.at(0).value<bcallTyp>();
            count += event.header().cmgr == 'e' && event.header().cmd == 2
                && read<qint32>(event, 12) == 5
                && (source == 0 || quint8(event.bytes[16]) == source)
                && (kind == 0 || quint8(event.bytes[18]) == kind)
                && (text.isNull() || krsGlobals::readTextField(event.bytes + 112, 256) == text);
        }
        return count;
    };
    if (type == 11) {
        const QString typed[2] = {QStringLiteral("Anna"), QStringLiteral("Berta")};
        for (int i = 0; i < 2; ++i) {
            auto *field = dynamic_cast<GFeld *>(two.at(i));
            QVERIFY(field && field->inputWidget());
            QTRY_VERIFY_WITH_TIMEOUT(field->inputWidget()->isVisible(), 30000);
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field->inputWidget(), typed[i]);
            field->clearFocus();
            // Each field sends what was typed into it, not what the other one holds.
            QTRY_COMPARE_WITH_TIMEOUT(sent(12, 2, typed[i]), 1, 30000);
        }
        QCOMPARE(form.feldManager()->fieldCount(), 2);
    } else {
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, two.at(i)->pixelRect().center());
            QTRY_COMPARE_WITH_TIMEOUT(sent(0, 0, QString()), i + 1, 30000);
        }
    }

    // A later change or value record of the number reaches the first one the layout holds.
    QString message;
    switch (type) {
    case 11: {
        auto text = std::make_unique<ZWQbcgfeldtx>();
        text->setValue<qint32>(16, 1);
        text->setValue<qint32>(20, 5);
        text->setText(FieldTextRecord::Content, 0, QStringLiteral("Carla"));
        QVERIFY(form.processIncomingData(text.get(), message));
        QCOMPARE(dynamic_cast<GFeld *>(two.at(0))->inputText(), QStringLiteral("Carla"));
        QCOMPARE(dynamic_cast<GFeld *>(two.at(1))->inputText(), QStringLiteral("Berta"));
        break;
    }
    case 15: {
        const auto pixel = [&two](int i) {
            return dynamic_cast<GBild *>(two.at(i))->image().pixelColor(0, 0);
        };
        const QImage second = dynamic_cast<GBild *>(two.at(1))->image();
        QVERIFY(!second.isNull());
        auto changed = record(2);
        changed->setValue<quint8>(8, 2);
        QVERIFY(feed(form, {changed.get()}));
        QCOMPARE(dynamic_cast<GBild *>(two.at(0))->pictureName(), pictures[2]);
        QCOMPARE(dynamic_cast<GBild *>(two.at(1))->image(), second);
        // A picture fetched for the second one is the second one's.
        QImage fetched(30, 30, QImage::Format_RGB32);
        fetched.fill(Qt::darkRed);
        QVERIFY(fetched.save(m_files + QLatin1Char('/') + pictures[1], "PNG"));
        const QColor first = pixel(0);
        form.pictureRequestFinished(
            TransferTask(1, m_files + QLatin1Char('/') + pictures[1], pictures[1], 7, 0, 0, 5, 1));
        QCOMPARE(pixel(1), QColor(Qt::darkRed));
        QCOMPARE(pixel(0), first);
        break;
    }
    case 2:
        QVERIFY(feed(form, {buttonState(5, FrameWidget::NotUsable).get()}));
        QCOMPARE(int(dynamic_cast<GKnopf *>(two.at(0))->state()), int(FrameWidget::NotUsable));
        QCOMPARE(int(dynamic_cast<GKnopf *>(two.at(1))->state()), int(FrameWidget::Usable));
        QCOMPARE(form.buttonState(5), int(FrameWidget::NotUsable));
        break;
    default:
        QVERIFY(feed(form, {changedRectangle(5, 1, 25.0).get()}));
        QCOMPARE(two.at(0)->gpos()->width, 25.0);
        QCOMPARE(two.at(1)->gpos()->width, 20.0);
        break;
    }

    // The replace flag makes the layout give up what it holds of the number first.
    auto replacing = record(2);
    const int block = type == 11 ? 208 : type == 15 ? 32 : 40;
    replacing->setValue<quint8>(block + 6, 1);
    QVERIFY(feed(form, {replacing.get()}));
    QCOMPARE(shown().size(), 1);
    QVERIFY(!two.contains(shown().at(0)));
    QVERIFY(type == 2 ? form.hasButton(5) : form.hasElement(1, quint8(type), 5));
    if (type == 11)
        QCOMPARE(form.feldManager()->fieldCount(), 1);
    if (type == 2)
        QCOMPARE(form.buttonState(5), int(FrameWidget::Usable));
    // Deleting the number takes what the layout holds of it.
    auto drop = layoutCommand(0x200, 1, 5);
    QVERIFY(feed(form, {drop.get()}));
    QCOMPARE(shown().size(), 0);
    QVERIFY(type == 2 ? !form.hasButton(5) : !form.hasElement(1, quint8(type), 5));
    QCOMPARE(form.feldManager()->fieldCount(), 0);
}

// A form whose focus is suspended suspends its element focus manager and its layouts with
// their elements; a form hidden or shown hides or shows its root layout with it.
void TstFormDispatch::suspendedFormPassesItOnToItsLayouts()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto button = focusableButton(5);
    QVERIFY(feed(form, {layout(1, 0).get(), button.get()}));
    GLayout *root = form.layoutElement(1);
    GElement *shown = root->findElement(2, 5);
    QVERIFY(shown);
    form.setFocusSuspended(true);
    QVERIFY(form.headerFocusManager()->isSuspended());
    QVERIFY(form.elementFocusManager()->isSuspended());
    QVERIFY(root->isFocusSuspended());
    QVERIFY(shown->isFocusSuspended());
    form.setFocusSuspended(false);
    QVERIFY(!form.elementFocusManager()->isSuspended());
    QVERIFY(!shown->isFocusSuspended());

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.hide();
    QVERIFY(root->QWidget::isHidden());
    form.show();
    QVERIFY(root->isVisible());
}

// The size-mode warning of a layout that named layout 0 names the main layout it went into.
void TstFormDispatch::sizeModeWarningNamesTheParentFound()
{
    FrameWidget form(7, 1, m_fixture->context(), 1);
    auto main = sizedLayout(2, 1, 3, 2, 0);
    main->setValue<quint8>(8, 0x02);
    QVERIFY(feed(form, {layout(1, 0).get(), main.get()}));
    QSignalSpy issues(&form, &FrameWidget::showIssue);
    auto child = sizedLayout(3, 0, 3, 1, 0);
    QVERIFY(feed(form, {child.get()}));
    QCOMPARE(issues.count(), 1);
    const QString text = issues.at(0).at(0).value<InteractionModel>().getText();
    QVERIFY2(text.startsWith(m_fixture->context()->trl(259)), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" glayout.layevnr = 3 glayout.gpos.parlayevnr = 2 glayout.gpos.parevnr = 0")),
             qPrintable(text));
}


// A picture that keeps its own size, given by its record or by the picture itself, takes that
// room in its layout: the element after it starts behind it, and both are seen whole.
void TstFormDispatch::pictureTakesItsRoomInTheLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSizeF>("given");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("given size, stacked") << 3 << QSizeF(20.0, 10.0) << QSize(40, 20);
    QTest::newRow("given size, side by side") << 1 << QSizeF(20.0, 10.0) << QSize(40, 20);
    QTest::newRow("own size, stacked") << 3 << QSizeF() << QSize(20, 40);
    QTest::newRow("own size, side by side") << 1 << QSizeF() << QSize(60, 20);
}

void TstFormDispatch::pictureTakesItsRoomInTheLayout()
{
    QFETCH(int, kind);
    QFETCH(QSizeF, given);
    QFETCH(QSize, picture);
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    const QString names[2] = {QStringLiteral("raum-rot.png"), QStringLiteral("raum-blau.png")};
    const QColor colours[2] = {QColor(Qt::red), QColor(Qt::blue)};
    for (int i = 0; i < 2; ++i) {
        QImage drawn(picture, QImage::Format_RGB32);
        drawn.fill(colours[i]);
        QVERIFY(drawn.save(m_files + QLatin1Char('/') + names[i], "PNG"));
    }
    FrameWidget form(7, 1, context, 1);
    QVERIFY(feed(form, {sizedLayout(1, 0, quint8(kind), 1, 1).get()}));
    for (int i = 0; i < 2; ++i) {
        auto record = image(5 + i, 1, names[i]);
        if (given.isValid()) {
            record->setValue<double>(32 + 40, given.width());
            record->setValue<double>(32 + 48, given.height());
        }
        QVERIFY(feed(form, {record.get()}));
    }
    auto *first = dynamic_cast<GBild *>(form.layoutElement(1)->findElement(15, 5));
    auto *second = dynamic_cast<GBild *>(form.layoutElement(1)->findElement(15, 6));
    QVERIFY(first && second);
    form.resize(400, 300);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *area = form.layoutElement(1)->innerLayout()->layoutWidget();
    QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && first->hasImage() && second->hasImage()
                                 && !first->imageRect().isEmpty() && !second->imageRect().isEmpty(),
                             30000);
    const auto text = [](const QRect &rect) {
        return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    QVERIFY2(!first->pixelRect().intersects(second->pixelRect()),
             qPrintable(text(first->pixelRect()) + QStringLiteral(" overlaps ") + text(second->pixelRect())));
    // What a person sees: the first picture's far corner is not drawn over by the second.
    const QImage shown = area->grab().toImage();
    const QRect drawnFirst = first->imageRect();
    const QRect drawnSecond = second->imageRect();
    QVERIFY(area->rect().contains(drawnFirst) && area->rect().contains(drawnSecond));
    QCOMPARE(shown.pixelColor(drawnFirst.bottomRight() - QPoint(1, 1)), colours[0]);
    QCOMPARE(shown.pixelColor(drawnSecond.topLeft() + QPoint(1, 1)), colours[1]);
}

void TstFormDispatch::buttonStateIsTheOneItsRecordsGave_data()
{
    // Records of button 5, placed before button 6: "new s" places it with state s, "change s"
    // and "replace s" are its change and replace records carrying state s, "state s" a state record.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("state");

    QTest::newRow("new hidden") << QStringList{"new 4"} << 4;
    QTest::newRow("new hidden, then usable") << QStringList{"new 4", "state 0"} << 0;
    QTest::newRow("new not usable") << QStringList{"new 3"} << 3;
    QTest::newRow("new hidden, changed to usable") << QStringList{"new 4", "change 0"} << 0;
    QTest::newRow("new hidden, then not usable, then usable")
        << QStringList{"new 4", "state 3", "state 0"} << 0;
    QTest::newRow("replaced hidden, then usable")
        << QStringList{"new 0", "replace 4", "state 0"} << 0;
    QTest::newRow("replaced not usable") << QStringList{"new 0", "replace 3"} << 3;
    QTest::newRow("not usable, changed to usable") << QStringList{"new 0", "state 3", "change 0"} << 0;
}

void TstFormDispatch::buttonStateIsTheOneItsRecordsGave()
{
    QFETCH(QStringList, records);
    QFETCH(int, state);
    GlobalContext *context = m_fixture->context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.25);
    FrameWidget form(7, 1, context, 1);
    QSignalSpy events(&form, &FrameWidget::sendEvent);
    auto root = layout(1, 0);
    root->setValue<quint8>(9, 1);
    root->setValue<quint8>(12, 1);
    root->setValue<quint8>(13, 1);
    QVERIFY(feed(form, {root.get()}));
    const auto fiveAs = [](const QString &what) {
        const QStringList words = what.split(QLatin1Char(' '));
        const quint8 given = quint8(words.at(1).toUInt());
        if (words.at(0) == QLatin1String("state"))
            return buttonState(5, given);
        auto button = focusableButton(5);
        button->setValue<quint8>(47, bc_gpos::ActiveFlag);
        button->setValue<quint8>(10, given);
        if (words.at(0) == QLatin1String("change"))
            button->setValue<quint8>(8, 3);
        else if (words.at(0) == QLatin1String("replace"))
            button->setValue<quint8>(8, 2);
        return std::unique_ptr<ZWQobject>(std::move(button));
    };
    QVERIFY(feed(form, {fiveAs(records.takeFirst()).get()}));
    auto six = focusableButton(6);
    six->setValue<quint8>(47, bc_gpos::ActiveFlag);
    QVERIFY(feed(form, {six.get()}));

    form.resize(400, 300);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget *area = form.layoutElement(1)->innerLayout()->layoutWidget();
    GLayout *drawn = form.layoutElement(1);
    for (const QString &record : qAsConst(records)) {
        QVERIFY2(feed(form, {fiveAs(record).get()}), qPrintable(record));
        // As its window does after the records it hands on; a person sees each step.
        if (form.needsRepaint())
            form.repaintContent();
        QCoreApplication::processEvents();
        area->grab();
    }
    auto *five = dynamic_cast<GKnopf *>(drawn->findElement(2, 5));
    auto *other = dynamic_cast<GKnopf *>(drawn->findElement(2, 6));
    QVERIFY(five && other);
    QCOMPARE(int(five->state()), state);
    QCOMPARE(form.buttonState(5), state);

    // What a person sees: a shown button takes its room in the row, a hidden one leaves none.
    const auto text = [](const QRect &rect) {
        return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    QTRY_VERIFY_WITH_TIMEOUT(area->isVisible() && !other->pixelRect().isEmpty(), 30000);
    if (state == GKnopf::Invisible) {
        QVERIFY(five->isElementHidden());
        QTRY_VERIFY2_WITH_TIMEOUT(other->pixelRect().left() < five->pixelRect().right(),
                                  qPrintable(text(five->pixelRect()) + QStringLiteral(" ")
                                             + text(other->pixelRect())),
                                  5000);
    } else {
        QVERIFY(!five->isElementHidden());
        // It takes the keyboard in its place among the others too.
        const auto *inner = dynamic_cast<const InnerLayoutBase *>(drawn->innerLayout());
        QVERIFY(inner && inner->focusElements().contains(five));
        QCOMPARE(inner->focusElements().indexOf(five) < inner->focusElements().indexOf(other),
                 inner->elements().indexOf(five) < inner->elements().indexOf(other));
        // A replacing button is added after the layout's other elements.
        const bool fiveFirst = inner->elements().indexOf(five) < inner->elements().indexOf(other);
        QTRY_VERIFY2_WITH_TIMEOUT(!five->pixelRect().intersects(other->pixelRect())
                                      && (five->pixelRect().left() < other->pixelRect().left())
                                          == fiveFirst,
                                  qPrintable(text(five->pixelRect()) + QStringLiteral(" overlaps ")
                                             + text(other->pixelRect())),
                                  5000);
    }
    // What the server receives: a click where button 5 is shown goes out under 5 when it is usable.
    const auto clicked = [&events](qint32 evsub) {
        int count = 0;
        for (const QList<QVariant> &arguments : qAsConst(events)) {
            const bcallTyp event = arguments.at(0).value<bcallTyp>();
            count += event.header().cmgr == 'e' && event.header().cmd == 2 && read<qint32>(event, 12) == evsub;
        }
        return count;
    };
    events.clear();
    if (state != GKnopf::Invisible) {
        QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, five->pixelRect().center());
        QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, other->pixelRect().center());
        QTRY_COMPARE_WITH_TIMEOUT(clicked(6), 1, 30000);
        QCOMPARE(clicked(5), state == GKnopf::Normal ? 1 : 0);
    }
}
