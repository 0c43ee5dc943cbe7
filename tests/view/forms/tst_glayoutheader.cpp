/*
 * Checks the header of a GLayout with its collapse, search, sub-layouts and hide-mode buttons, the
 * layout timer, and scrolling by record, by command and in coupled pairs. makeLayout writes the
 * two header bytes Klapp and Kopf into the record before the GLayout is built, because they decide
 * which buttons it gets. User actions are then observed through the signals closed, sendEvent and
 * sendZwqObject, the last of which passes raw record pointers that takeEvents takes over. The
 * slots share one context and one FormContext, so a test that changes either puts it back through
 * a scope guard.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"
#include "model/designmodel.h"
#include "service/globalcontext.h"

#include "records/bceeventtyp.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "view/elements/gknopf.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/gscroll.h"
#include "view/forms/innerlayoutinterface.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/zwqeevent.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

// Lets a QVariant hold the pointer, which QSignalSpy needs for sendZwqObject. It has to stand
// outside any namespace. A QVariant does not delete the object behind a raw pointer.
Q_DECLARE_METATYPE(ZWQobject *)

namespace {

// The events a layout hands on as record objects, taken over and released here.
QList<bceeventTyp> takeEvents(QSignalSpy &spy)
{
    QList<bceeventTyp> events;
    for (const QList<QVariant> &arguments : qAsConst(spy)) {
        // The unique_ptr takes ownership before the kind is known, so a record that is not a
        // ZWQeevent is released too, though it adds nothing to the list.
        std::unique_ptr<ZWQobject> record(arguments.at(0).value<ZWQobject *>());
        auto *event = dynamic_cast<ZWQeevent *>(record.get());
        if (event)
            events.append(event->fields());
    }
    // The stored pointers now refer to released records; clearing the spy keeps a second call from
    // releasing them again and lets it return just the events that came since.
    spy.clear();
    return events;
}

} // namespace

// In the tests a Klapp of 0 gives no collapse button, 1 an open layout with one, and 2 a layout
// that starts closed. Kopf is a set of bits: 0x04 hide mode, 0x08 sub-layouts button, 0x10 search
// button, 0x02 title over the input column, 0x01 centred title.
class TstGLayoutHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedLayoutOpensByItsButton();
    void layoutWithoutHeaderCannotCollapse();
    void subLayoutsButtonFollowsTheSubLayouts();
    void hideModeOpensForItsTime();
    void searchButtonSendsTheSearch();
    void headerButtonsStandOnTheHeader();
    void titleStandsOverTheInputColumn_data();
    void titleStandsOverTheInputColumn();
    void layoutTimer();
    void scrollBarsOfRecords_data();
    void scrollBarsOfRecords();
    void scrollCommands_data();
    void scrollCommands();
    void coupledLayoutsScrollTogether();
    void coupledViewsReachTheSameEnd();
    // Last: it installs a design of its own.
    void titleWithoutCollapseButtonStartsAtTheSpacing();

private:
    // klapp and kopf go straight into the header bytes of the record; the layout returned already
    // has m_form as its form context.
    std::unique_ptr<GLayout> makeLayout(const LayoutFields &fields, quint8 klapp, quint8 kopf);

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    // Outlives the single tests, so pointers entered into its layouts have to be taken out before
    // the layouts they name are destroyed.
    FormContext m_form;
};

void TstGLayoutHeader::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<ZWQobject *>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_form.windowNumber = FormRecords::Window;
}

std::unique_ptr<GLayout> TstGLayoutHeader::makeLayout(const LayoutFields &fields, quint8 klapp,
                                                      quint8 kopf)
{
    auto record = FormRecords::layout(fields);
    // Set before the record is moved into the GLayout; after the move this function no longer has
    // it.
    record->setValue<quint8>(LayoutRecord::Klapp, klapp);
    record->setValue<quint8>(LayoutRecord::Kopf, kopf);
    auto layout = std::make_unique<GLayout>(std::move(record), m_context, 1);
    layout->checkSizeModes(nullptr);
    layout->applyLayoutPosition();
    // Gives the layout the form's window number but does not enter it in m_form.layouts; a test
    // that needs the lookup does that itself.
    layout->setFormContext(&m_form);
    return layout;
}

// Goes through a whole cycle with the mouse: closed from the record, opened by one click, closed
// by the next. Each click must turn the button's symbol or the state and send exactly one event.
void TstGLayoutHeader::closedLayoutOpensByItsButton()
{
    auto element = FormRecords::rect(m_context, 10, 40, 30);
    LayoutFields fields;
    fields.layevnr = 4;
    fields.art = 0x20 | LayoutRecord::ArtHeader;
    fields.title = QStringLiteral("Adresse");
    auto layout = makeLayout(fields, 2, 0);
    layout->addElement(element.get());
    layout->reorderElements(QSize(300, 300), 0, false);
    QVERIFY(layout->isCollapsed());
    QVERIFY(layout->collapseButton());
    // The symbol's angle shows the state: 90 degrees when closed, 180 when open.
    QCOMPARE(layout->collapseButton()->value<float>(GKnopf::SymbolRotation), 90.0f);
    QVERIFY(layout->headerHeight() > 0);
    // A closed layout shrinks to its header, although the 30 mm element is still in it.
    QCOMPARE(layout->pixelRect().height(), layout->headerHeight());
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));

    QSignalSpy closed(layout.get(), &GLayout::closed);
    QSignalSpy objects(layout.get(), &GLayout::sendZwqObject);
    // Remembered once and used for both clicks, as the button keeps its place in the header when
    // the layout opens.
    const QPoint button = layout->collapseButton()->paintRect().center();
    QTest::mouseClick(layout.get(), Qt::LeftButton, Qt::NoModifier, button);
    QVERIFY(!layout->isCollapsed());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().at(0).toInt(), 4);
    // The second argument of closed is the new state, so opening reports false.
    QCOMPARE(closed.first().at(1).toBool(), false);
    const QList<bceeventTyp> events = takeEvents(objects);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().evnr, FormRecords::Window);
    QCOMPARE(events.first().evsub, 4);
    QCOMPARE(int(events.first().evtyp), 13);
    // evtyp 13 marks an event of the layout itself, and evfkt tells what happened: 1 for opened, 2
    // for closed.
    QCOMPARE(int(events.first().evfkt), 1);
    QCOMPARE(layout->collapseButton()->value<float>(GKnopf::SymbolRotation), 180.0f);
    // The element is 30 mm = 120 pixels high, so the open layout is more than 100 pixels taller
    // than its header.
    QVERIFY(layout->pixelRect().height() > layout->headerHeight() + 100);

    // Closing again reports evfkt 2.
    QTest::mouseClick(layout.get(), Qt::LeftButton, Qt::NoModifier, button);
    QVERIFY(layout->isCollapsed());
    const QList<bceeventTyp> closing = takeEvents(objects);
    QCOMPARE(closing.size(), 1);
    QCOMPARE(int(closing.first().evfkt), 2);
    layout->clearElements();
}

// The record asks for collapsing and, with 0x1C = 0x10 | 0x08 | 0x04, for the three other buttons,
// but has no ArtHeader. The header bits alone give no buttons, and without a collapse button
// setCollapsed changes nothing and sends nothing.
void TstGLayoutHeader::layoutWithoutHeaderCannotCollapse()
{
    LayoutFields fields;
    auto layout = makeLayout(fields, 1, 0x1C);
    QVERIFY(!layout->collapseButton());
    QVERIFY(!layout->searchButton());
    QCOMPARE(layout->headerHeight(), 0);
    QSignalSpy objects(layout.get(), &GLayout::sendZwqObject);
    layout->setCollapsed(true);
    QVERIFY(!layout->isCollapsed());
    QCOMPARE(objects.count(), 0);
}

// The parent keeps a list of closed sub-layouts, fed by their closed signal. Its symbol turns to
// 90 degrees once the last one has closed and goes back to 180 when none is closed any longer; in
// between it keeps its angle.
void TstGLayoutHeader::subLayoutsButtonFollowsTheSubLayouts()
{
    std::vector<std::unique_ptr<GLayout>> subs;
    LayoutFields parentFields;
    parentFields.layevnr = 1;
    parentFields.art = 0x20 | LayoutRecord::ArtHeader;
    auto parent = makeLayout(parentFields, 0, 0x08);
    m_form.layouts.insert(1, parent.get());
    // Runs before parent and subs are destroyed. It clears m_form as well, since that lives on
    // into the next tests.
    const auto forget = qScopeGuard([&] {
        parent->clearElements();
        m_form.layouts.clear();
    });
    QVERIFY(parent->subLayoutsButton());
    for (int i = 0; i < 3; ++i) {
        LayoutFields fields;
        fields.layevnr = 2 + i;
        fields.parlayevnr = 1;
        fields.art = 0x20 | LayoutRecord::ArtHeader;
        // Number 2 starts closed, 3 and 4 start open, so the parent must learn the first state on
        // adding and not from a signal.
        subs.push_back(makeLayout(fields, i == 0 ? 2 : 1, 0));
        m_form.layouts.insert(2 + i, subs.back().get());
        parent->addElement(subs.back().get());
    }
    GKnopf *button = parent->subLayoutsButton();
    QCOMPARE(parent->closedSubLayouts(), QList<int> {2});
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 180.0f);
    subs.at(1)->setCollapsed(true);
    // The signal is emitted by hand with the sub-layout's layevnr. Two of three are closed now, so
    // the symbol stays at 180; with number 4 it turns.
    emit subs.at(1)->closed(3, true);
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 180.0f);
    subs.at(2)->setCollapsed(true);
    emit subs.at(2)->closed(4, true);
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 90.0f);
    // Reports number 2 as open while 3 and 4 remain closed: the symbol does not turn back yet.
    // Just the parent's list changes here, the sub-layout itself is not opened.
    emit subs.at(0)->closed(2, false);
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 90.0f);
    emit subs.at(1)->closed(3, false);
    emit subs.at(2)->closed(4, false);
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 180.0f);

    // The button closes every sub-layout, the parent stays open.
    QSignalSpy objects(parent.get(), &GLayout::sendZwqObject);
    parent->setSubLayoutsCollapsed(true, true);
    QVERIFY(!parent->isCollapsed());
    for (auto &sub : subs)
        QVERIFY(sub->isCollapsed());
    QCOMPARE(button->value<float>(GKnopf::SymbolRotation), 90.0f);
    // Closing the sub-layouts through the parent sends no event in the parent's own name.
    QCOMPARE(objects.count(), 0);
    for (auto &sub : subs) {
        // Opening sends a record object; the spy catches it so that takeEvents can release it.
        QSignalSpy subObjects(sub.get(), &GLayout::sendZwqObject);
        sub->setCollapsed(false);
        takeEvents(subObjects);
    }
}

// Hide mode follows the disabled state: disabling a closed layout opens it, and enabling it closes
// it again. Both changes are reported, hence two events.
void TstGLayoutHeader::hideModeOpensForItsTime()
{
    LayoutFields fields;
    fields.layevnr = 6;
    fields.art = 0x20 | LayoutRecord::ArtHeader;
    auto layout = makeLayout(fields, 2, 0x04);
    QSignalSpy objects(layout.get(), &GLayout::sendZwqObject);
    QVERIFY(layout->isCollapsed());
    layout->setDisabled(true);
    QVERIFY(layout->isHideMode());
    QVERIFY(!layout->isCollapsed());
    layout->setDisabled(false);
    QVERIFY(!layout->isHideMode());
    QVERIFY(layout->isCollapsed());
    QCOMPARE(takeEvents(objects).size(), 2);
}

// Uses the keyboard path instead of a click: key function 21 on the search button sends evfkt 9
// with the layout's number, while function 7 is not handled and answers false, so the caller can
// pass it on.
void TstGLayoutHeader::searchButtonSendsTheSearch()
{
    LayoutFields fields;
    fields.layevnr = 7;
    fields.art = 0x20 | LayoutRecord::ArtHeader;
    auto layout = makeLayout(fields, 0, 0x10);
    QVERIFY(layout->searchButton());
    QSignalSpy objects(layout.get(), &GLayout::sendZwqObject);
    // The cast picks the button's focus interface, the type by which key functions name their
    // target.
    QVERIFY(layout->processKeyFunction(21, static_cast<FrameFocusInterface *>(layout->searchButton())));
    const QList<bceeventTyp> events = takeEvents(objects);
    QCOMPARE(events.size(), 1);
    QCOMPARE(int(events.first().evfkt), 9);
    QCOMPARE(events.first().evsub, 7);
    QVERIFY(!layout->processKeyFunction(7, static_cast<FrameFocusInterface *>(layout->searchButton())));
}

// The header's buttons show their symbols on the header's own background.
void TstGLayoutHeader::headerButtonsStandOnTheHeader()
{
    auto element = FormRecords::rect(m_context, 10, 40, 30);
    LayoutFields fields;
    fields.layevnr = 8;
    fields.art = 0x20 | LayoutRecord::ArtHeader;
    fields.title = QStringLiteral("Adresse");
    auto layout = makeLayout(fields, 1, 0x10 | 0x08 | 0x04);
    layout->addElement(element.get());
    layout->reorderElements(QSize(300, 200), 0, false);
    const QList<GKnopf *> buttons {layout->collapseButton(), layout->searchButton(),
                                   layout->subLayoutsButton(), layout->hideModeButton()};
    // Buttons of a design with a background pattern.
    for (GKnopf *button : buttons) {
        QVERIFY(button);
        // The pattern is written into the button's own record, as a design would supply it.
        // Without a pattern the corners would show the header anyway and the test would prove
        // nothing.
        auto &pattern = const_cast<ZWQbcgrect &>(button->patternRecord());
        pattern.setValue<quint8>(PatternRecord::Style, 1);
        pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
        for (int i = 0; i < 3; ++i)
            pattern.setValue<float>(PatternRecord::Color + 4 * i, i == 2 ? 1.0f : 0.0f);
    }
    QImage image(layout->QWidget::size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    layout->render(&image);
    const QRect header(0, 0, image.width(), layout->headerHeight());
    // Sampled at the top right edge of the header, away from the buttons. The check against white
    // below proves that the header was painted at all.
    const QColor background = image.pixelColor(header.right() - 1, header.top());
    QVERIFY(background != QColor(Qt::white));
    for (GKnopf *button : buttons) {
        const QRect rect = button->paintRect();
        QVERIFY(header.contains(rect));
        // Two opposite corners of each button are compared, where a filled pattern would show
        // while the symbol does not reach.
        QCOMPARE(image.pixelColor(rect.topLeft()), background);
        QCOMPARE(image.pixelColor(rect.bottomRight()), background);
    }
    layout->clearElements();
}

// The title has to find the same column in both cases, though the collapse button takes room on
// the left in the second.
void TstGLayoutHeader::titleStandsOverTheInputColumn_data()
{
    QTest::addColumn<quint8>("klapp");
    QTest::newRow("without collapse button") << quint8(0);
    QTest::newRow("with collapse button") << quint8(1);
}

void TstGLayoutHeader::titleStandsOverTheInputColumn()
{
    QFETCH(quint8, klapp);
    LayoutFields fields;
    fields.layevnr = 9;
    fields.art = 0x20 | LayoutRecord::ArtHeader;
    fields.flag1 = 0x02;
    fields.title = QStringLiteral("Anschrift");
    auto layout = makeLayout(fields, klapp, 0x02);
    // The longer caption of the two decides how far right the input column lies, so the column is
    // measured on this field.
    auto street = FormRecords::field(m_context, 1, QStringLiteral("Postleitzahl und Ort"));
    auto town = FormRecords::field(m_context, 2, QStringLiteral("Ort"));
    layout->addElement(street.get());
    layout->addElement(town.get());
    layout->reorderElements(QSize(400, 300), 0, false);

    const int inputColumn = street->pixelRect().left() + street->captionWidth();
    QVERIFY(inputColumn > 20);
    // One pixel of difference is allowed for rounding between millimetres and pixels.
    QVERIFY2(qAbs(layout->titleRect().left() - inputColumn) <= 1,
             qPrintable(QStringLiteral("title at %1, input column at %2")
                            .arg(layout->titleRect().left()).arg(inputColumn)));
    if (GKnopf *collapse = layout->collapseButton())
        QVERIFY(layout->titleRect().left() > collapse->paintRect().right());
    layout->clearElements();
}

// Without a collapse button the title starts one spacing from the layout's left edge, also
// inside a frame: the frame's width does not move it further in.
void TstGLayoutHeader::titleWithoutCollapseButtonStartsAtTheSpacing()
{
    // A design whose layouts (element kind 0) have a frame 1 mm wide.
    const DesignModel original = m_context->designModel();
    DesignModel design = original;
    design.setValue<quint8>(117, 1);
    design.setValue<double>(408, 1.0);
    m_context->setModel(GlobalContext::ElementDesign, &design, true);
    // Puts the original design back even when a check returns early. The copy inside is needed
    // because setModel gets a pointer to a model that is not const, while original is const.
    const auto restore = qScopeGuard([&] {
        DesignModel kept = original;
        m_context->setModel(GlobalContext::ElementDesign, &kept, true);
    });
    // Builds a fresh layout for each question, so each is made under the changed design and with
    // its own art and kopf.
    const auto titleLeft = [this](quint8 art, quint8 kopf) {
        LayoutFields fields;
        fields.layevnr = 12;
        fields.art = art;
        fields.title = QStringLiteral("Anschrift");
        auto layout = makeLayout(fields, 0, kopf);
        auto element = FormRecords::rect(m_context, 10, 40, 30);
        layout->addElement(element.get());
        layout->reorderElements(QSize(300, 300), 0, false);
        const int left = layout->titleRect().left();
        layout->clearElements();
        return left;
    };
    const quint8 plain = 0x20 | LayoutRecord::ArtHeader;
    const quint8 framed = plain | LayoutRecord::ArtFrame;
    // A centred title starts at the frame's inside: the frame has a width.
    QVERIFY(titleLeft(framed, 0x01) > 0);
    const int unframed = titleLeft(plain, 0);
    QVERIFY(unframed > 0);
    QCOMPARE(titleLeft(framed, 0), unframed);
}

// An interval of 0 means off, both before a start and for stopping. Waiting for two events shows
// that the timer repeats; it is stopped before the first one is read.
void TstGLayoutHeader::layoutTimer()
{
    LayoutFields fields;
    fields.layevnr = 8;
    auto layout = makeLayout(fields, 0, 0);
    QSignalSpy events(layout.get(), &GLayout::sendEvent);
    layout->setLayoutTimer(0);
    QVERIFY(!layout->isLayoutTimerActive());
    layout->setLayoutTimer(10);
    QVERIFY(layout->isLayoutTimerActive());
    QTRY_VERIFY_WITH_TIMEOUT(events.count() >= 2, 30000);
    layout->setLayoutTimer(0);
    QVERIFY(!layout->isLayoutTimerActive());
    const bcallTyp buffer = events.first().at(0).value<bcallTyp>();
    bceeventTyp event;
    // The event record lies at the start of the larger buffer, so its own size is copied out.
    std::memcpy(&event, buffer.bytes, sizeof event);
    QCOMPARE(event.hdr.lenc, 368u);
    QCOMPARE(event.evnr, FormRecords::Window);
    QCOMPARE(event.evsub, 8);
    QCOMPARE(int(event.evtyp), 13);
    // Timer events share evtyp 13 with the collapse events and differ by evfkt, which is 18 here.
    QCOMPARE(int(event.evfkt), 18);
}

// asks goes into byte 8 of the scroll record; 0 there means that no bar is made, and
// createScrollBar answers false.
void TstGLayoutHeader::scrollBarsOfRecords_data()
{
    QTest::addColumn<int>("asks");
    QTest::addColumn<bool>("made");

    QTest::newRow("no scroll bar") << 0 << false;
    QTest::newRow("a scroll bar") << 1 << true;
}

void TstGLayoutHeader::scrollBarsOfRecords()
{
    QFETCH(int, asks);
    QFETCH(bool, made);

    auto layout = makeLayout(LayoutFields(), 0, 0);
    ZWQbcgscroll record;
    record.setValue<quint8>(8, quint8(asks));
    // With 1 in byte 9 the bar is horizontal.
    record.setValue<quint8>(9, 1);
    record.setValue<double>(32, 100.0);
    QCOMPARE(layout->createScrollBar(record), made);
    // Looks for the bar among the layout's descendants, which also shows that the layout has
    // become its owner.
    const QList<GScroll *> bars = layout->findChildren<GScroll *>();
    QCOMPARE(bars.size(), made ? 1 : 0);
    if (made)
        QCOMPARE(bars.first()->orientation(), Qt::Horizontal);
}

// function picks the movement: 2 moves vertically by count steps, 4 goes to a step, 3 is
// horizontal. start is the bar's value before the command and vertical the one after it.
void TstGLayoutHeader::scrollCommands_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("vertical");

    // The first element is 10 mm (40 px) high.
    QTest::newRow("down by two") << 2 << qint64(2) << 20 << 100;
    QTest::newRow("up beyond the top") << 2 << qint64(-5) << 20 << 0;
    // An absolute target: three steps of 40 pixels from the top make 120.
    QTest::newRow("to the third step") << 4 << qint64(3) << 0 << 120;
    QTest::newRow("horizontal leaves vertical") << 3 << qint64(1) << 20 << 20;
    QTest::newRow("unknown function") << 7 << qint64(1) << 20 << 20;
    // The count is 32 bits wide; the reserved bytes after it are not part of it.
    QTest::newRow("reserved bytes after the count")
        << 2 << ((qint64(0x7fff) << 32) | 2) << 20 << 100;
}

void TstGLayoutHeader::scrollCommands()
{
    QFETCH(int, function);
    QFETCH(qint64, count);
    QFETCH(int, start);
    QFETCH(int, vertical);

    std::vector<std::unique_ptr<GRect>> rects;
    for (int i = 0; i < 10; ++i)
        rects.push_back(FormRecords::rect(m_context, 10 + i, 20, 10));
    LayoutFields fields;
    fields.scroll = LayoutRecord::ScrollVertical;
    // The layout fills the height it is given, so ten rectangles of 40 pixels exceed the 100 pixel
    // view and leave something to scroll.
    fields.groy = 1;
    auto layout = makeLayout(fields, 0, 0);
    for (auto &rect : rects)
        layout->addElement(rect.get());
    layout->reorderElements(QSize(200, 100), 0, false);
    layout->show();
    QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
    QScrollBar *bar = layout->scrollArea()->verticalScrollBar();
    // Ensures that the expected values up to 120 are within reach and not cut off by the bar's
    // end.
    QVERIFY(bar->maximum() > 150);
    bar->setValue(start);
    ZWQbcgcmdelem command;
    command.setValue<quint8>(8, quint8(function));
    // Eight bytes are written at 24, so a row can also fill the reserved bytes behind the 32-bit
    // count. For -5 the lower half still reads as -5.
    command.setValue<qint64>(24, count);
    layout->scrollByCommand(command);
    QCOMPARE(bar->value(), vertical);
}

// Checks that the coupling works in both directions: a move of either bar is taken over by the
// other.
void TstGLayoutHeader::coupledLayoutsScrollTogether()
{
    std::vector<std::unique_ptr<GRect>> rects;
    for (int i = 0; i < 20; ++i)
        rects.push_back(FormRecords::rect(m_context, 10 + i, 20, 10));
    std::vector<std::unique_ptr<GLayout>> layouts;
    for (int i = 0; i < 2; ++i) {
        LayoutFields fields;
        fields.layevnr = 20 + i;
        fields.scroll = LayoutRecord::CoupledHeight;
        fields.groy = 1;
        auto record = FormRecords::layout(fields);
        // The partner's layevnr as received in the position block.
        reinterpret_cast<bc_gpos *>(record->getPackage() + LayoutRecord::Gpos)->evsub = 21 - i;
        auto layout = std::make_unique<GLayout>(std::move(record), m_context, 1);
        QCOMPARE(layout->partnerLayevnr(), 21 - i);
        QCOMPARE(layout->partnerWindow(), FormRecords::Window);
        layout->checkSizeModes(nullptr);
        layout->applyLayoutPosition();
        for (int k = 0; k < 10; ++k)
            layout->addElement(rects.at(size_t(10 * i + k)).get());
        layout->reorderElements(QSize(200, 100), 0, false);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        layouts.push_back(std::move(layout));
    }
    // One call couples one side, so each layout is told about the other.
    layouts.at(0)->coupleScrolling(layouts.at(1).get());
    layouts.at(1)->coupleScrolling(layouts.at(0).get());
    layouts.at(0)->scrollArea()->verticalScrollBar()->setValue(60);
    QCOMPARE(layouts.at(1)->scrollArea()->verticalScrollBar()->value(), 60);
    layouts.at(1)->scrollArea()->verticalScrollBar()->setValue(20);
    QCOMPARE(layouts.at(0)->scrollArea()->verticalScrollBar()->value(), 20);
}

// Scrolled in step vertically, one of the two also scrolls sideways and shows a horizontal bar:
// the other's view gives up that bar's height, so that both scroll to the same end.
void TstGLayoutHeader::coupledViewsReachTheSameEnd()
{
    // The scroll bars are as wide as the screen's hardware record says.
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ZWQbcrbhwinfo hardware;
    hardware.setValue<double>(24, 25.4 / RenderRecords::Mm);
    hardware.setValue<double>(32, 25.4 / RenderRecords::Mm);
    hardware.setValue<double>(56, RenderRecords::Mm);
    hardware.setValue<double>(64, RenderRecords::Mm);
    // Mm is the size of a pixel in millimetres, 0.25 at four pixels to the millimetre, so a bar of
    // 16 pixels is entered as 4 mm. The check on scrollBarExtent below confirms that the context
    // turns it back into the same pixel count.
    hardware.setValue<double>(104, extent * RenderRecords::Mm);
    m_context->setModel(GlobalContext::HardwareInfo, &hardware, true);
    // The other tests count on the plain hardware record, so it is installed again even after a
    // failed check.
    const auto restore = qScopeGuard([this] {
        ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    });
    QCOMPARE(m_context->scrollBarExtent(true), extent);
    std::vector<std::unique_ptr<GRect>> rects;
    std::vector<std::unique_ptr<GLayout>> layouts;
    for (int i = 0; i < 2; ++i) {
        LayoutFields fields;
        fields.layevnr = 30 + i;
        fields.scroll = LayoutRecord::CoupledHeight | (i == 0 ? LayoutRecord::ScrollHorizontal : 0);
        fields.grox = 1;
        fields.groy = 1;
        auto record = FormRecords::layout(fields);
        reinterpret_cast<bc_gpos *>(record->getPackage() + LayoutRecord::Gpos)->evsub = 31 - i;
        auto layout = std::make_unique<GLayout>(std::move(record), m_context, 1);
        layout->checkSizeModes(nullptr);
        layout->applyLayoutPosition();
        for (int k = 0; k < 10; ++k) {
            // 80 mm are 320 pixels and do not fit into the 200 pixel view, so the first layout
            // gets a horizontal bar; the second needs 80 pixels and gets none.
            rects.push_back(FormRecords::rect(m_context, 10 + 10 * i + k, i == 0 ? 80 : 20, 10));
            layout->addElement(rects.back().get());
        }
        layout->reorderElements(QSize(200, 100), 0, false);
        layout->show();
        QVERIFY(QTest::qWaitForWindowExposed(layout.get()));
        layouts.push_back(std::move(layout));
    }
    GLayout *wide = layouts.at(0).get();
    GLayout *narrow = layouts.at(1).get();
    QVERIFY(wide->scrollArea()->horizontalScrollBar()->isVisible());
    wide->coupleScrolling(narrow);
    narrow->coupleScrolling(wide);
    // The reports arrive queued and are applied by the coupling timer, which a loaded machine
    // runs late: the layouts are placed again until it has.
    const auto placedAlike = [wide, narrow] {
        for (GLayout *layout : {wide, narrow})
            layout->reorderElements(QSize(200, 100), 0, false);
        return narrow->scrollArea()->height() == wide->scrollArea()->viewport()->height();
    };
    QTRY_VERIFY_WITH_TIMEOUT(placedAlike(), 30000);
    QScrollBar *wideBar = wide->scrollArea()->verticalScrollBar();
    QScrollBar *narrowBar = narrow->scrollArea()->verticalScrollBar();
    QCOMPARE(narrow->scrollArea()->height(), wide->scrollArea()->viewport()->height());
    // Equal content in equally high views gives equal ranges; otherwise the last pixels of one
    // layout could not be followed by the other.
    QCOMPARE(narrowBar->maximum(), wideBar->maximum());
    // The far end is where a difference in view height would show, as the narrow bar would stop
    // short of the wide one.
    wideBar->setValue(wideBar->maximum());
    QCOMPARE(narrowBar->value(), wideBar->maximum());
    layouts.clear();
}

KRS_TEST_MAIN(TstGLayoutHeader)

#include "tst_glayoutheader.moc"
