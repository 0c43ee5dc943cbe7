/*
 * Feeds hand-made records to a form and checks what it makes of them, then checks the event
 * records the form sends out. The builder functions fill records by byte offset, and send() passes
 * them to processIncomingData, which tells whether the record was taken and may give a message.
 * The results are read back through the form's own queries for texts, captions, states, focus and
 * layout runs. Order matters: a layout has to arrive before the elements that name it as parent.
 * Outgoing events are caught from the sendEvent signal and compared byte by byte at their offsets.
 */
#include "krstest.h"

#include "records/zwqglayout.h"
#include "records/zwqrecords.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gbild.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/forms/framewidget.h"

#include <QSignalSpy>

#include <cstring>
#include <memory>

// Each test function creates its own form without a global context, so rows share no state and can
// run alone or in another order.
class TstFrameWidget : public QObject
{
    Q_OBJECT

private slots:
    void recordsAcceptedOrRefused_data();
    void recordsAcceptedOrRefused();
    void fieldTextFunctions_data();
    void fieldTextFunctions();
    void fieldTextForLastLayout();
    void buttonStates_data();
    void buttonStates();
    void changedFieldShowsAndHides();
    void eventRecords_data();
    void eventRecords();
};

namespace {

// A parent of 0 marks the outermost layout. The result is typed as the base class, unlike that of
// the other builders.
std::unique_ptr<ZWQobject> layout(qint32 layevnr, qint32 parent)
{
    auto record = std::make_unique<ZWQglayout>();
    record->setValue<qint32>(32, layevnr);
    record->setValue<qint32>(56, parent);
    return record;
}

// The caption is derived from the number, so field(7, 1) reads "Feld 7" and a test can tell which
// field it got back.
std::unique_ptr<GFeld> field(qint32 evsub, qint32 parent, bool hidden = false)
{
    auto record = std::make_unique<GFeld>(nullptr, 0);
    record->setValue<qint32>(216, evsub);
    record->setValue<qint32>(224, parent);
    record->setValue<quint8>(23, hidden ? 1 : 0);
    record->setCaption(QStringLiteral("Feld %1").arg(evsub));
    return record;
}

// The number and the parent sit at 48 and 56 here, not at 216 and 224 as in a field record.
std::unique_ptr<GKnopf> button(qint32 evsub, qint32 parent)
{
    auto record = std::make_unique<GKnopf>(nullptr, 0);
    record->setValue<qint32>(48, evsub);
    record->setValue<qint32>(56, parent);
    record->setCaption(QStringLiteral("Knopf %1").arg(evsub));
    return record;
}

// Text 0 takes the key and text 1 the content; only the content is expected back from the form's
// fieldText(). A layevnr of 0 addresses the layout that was addressed last.
std::unique_ptr<ZWQbcgfeldtx> fieldText(qint32 layevnr, qint32 evsub, quint8 function,
                                        const QString &content, const QString &key = QString())
{
    auto record = std::make_unique<ZWQbcgfeldtx>();
    record->setValue<quint8>(8, function);
    record->setValue<qint32>(16, layevnr);
    record->setValue<qint32>(20, evsub);
    record->setText(0, 0, key);
    record->setText(1, 0, content);
    return record;
}

// A kind of 1 addresses a header button; the default of 2 reaches the buttons inside the form.
std::unique_ptr<ZWQbcgknopfsta> buttonState(qint32 evsub, quint8 state, quint8 kind = 2)
{
    auto record = std::make_unique<ZWQbcgknopfsta>();
    record->setValue<quint8>(8, state);
    record->setValue<quint8>(9, kind);
    record->setValue<qint32>(20, evsub);
    return record;
}

bool send(FrameWidget &form, ZWQobject &record, QString *message = nullptr)
{
    QString text;
    const bool taken = form.processIncomingData(&record, text);
    if (message)
        *message = text;
    return taken;
}

// Layout 1 holding field 5 and button 1.
void buildSmallForm(FrameWidget &form)
{
    // The three records are destroyed when this function returns, while the tests go on using the
    // form, so the form has to keep what it needs from them.
    auto root = layout(1, 0);
    auto f5 = field(5, 1);
    auto b1 = button(1, 1);
    QVERIFY(send(form, *root));
    QVERIFY(send(form, *f5));
    QVERIFY(send(form, *b1));
}

} // namespace

void TstFrameWidget::recordsAcceptedOrRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("withMessage");

    QTest::newRow("field in known layout") << "field 1" << true << false;
    QTest::newRow("field in missing layout") << "field 9" << false << true;
    QTest::newRow("header field") << "header field" << false << true;
    QTest::newRow("button in missing layout") << "button 9" << false << true;
    QTest::newRow("image in known layout") << "image 1" << true << false;
    QTest::newRow("text for missing layout") << "text 9" << false << true;
    // A refusal does not imply a message: here the layout exists and only the field is missing,
    // which is refused silently, while a missing layout is reported.
    QTest::newRow("text for field not in layout") << "text 1/77" << false << false;
    QTest::newRow("state of unknown button") << "state 77" << false << true;
    QTest::newRow("state of header button") << "header state" << false << false;
    QTest::newRow("record of another group") << "f/3" << false << false;
}

void TstFrameWidget::recordsAcceptedOrRefused()
{
    QFETCH(QString, what);
    QFETCH(bool, taken);
    QFETCH(bool, withMessage);

    FrameWidget form(0, 0, nullptr, 1);
    buildSmallForm(form);
    std::unique_ptr<ZWQobject> record;
    if (what == "field 1") {
        record = field(6, 1);
    } else if (what == "field 9") {
        record = field(6, 9);
    } else if (what == "header field") {
        auto f = field(6, 1);
        // The parent is the known layout 1, so the refusal can come only from this header bit and
        // not from a missing layout.
        f->setValue<quint8>(15, 0x01);
        record = std::move(f);
    } else if (what == "button 9") {
        record = button(2, 9);
    } else if (what == "image 1") {
        auto image = std::make_unique<GBild>(nullptr, 0);
        image->setValue<qint32>(48, 1);
        record = std::move(image);
    } else if (what == "text 9") {
        record = fieldText(9, 5, 0, "x");
    } else if (what == "text 1/77") {
        record = fieldText(1, 77, 0, "x");
    } else if (what == "state 77") {
        record = buttonState(77, 0);
    } else if (what == "header state") {
        // Button 1 exists in the small form, so it is the kind of 1 that gets this record refused,
        // not an unknown number.
        record = buttonState(1, 0, 1);
    } else {
        // Any text not listed above ends up here, so a new row needs its own branch or it will
        // quietly test this record.
        record = std::make_unique<ZWQbcfmelde>();
    }
    QString message;
    QCOMPARE(send(form, *record, &message), taken);
    QCOMPARE(!message.isEmpty(), withMessage);
}

void TstFrameWidget::fieldTextFunctions_data()
{
    QTest::addColumn<quint8>("function");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("changed");

    // A focus-only record carries no content: the field keeps what it had.
    QTest::newRow("plain") << quint8(0) << "neu" << false << false;
    QTest::newRow("focus only") << quint8(2) << "alt" << true << false;
    QTest::newRow("changed") << quint8(8) << "neu" << false << true;
    // The values combine as bits: 2 moves the focus and 8 marks the field as changed, so 10 = 8 +
    // 2 does both.
    QTest::newRow("focus and changed") << quint8(10) << "neu" << true << true;
}

void TstFrameWidget::fieldTextFunctions()
{
    QFETCH(quint8, function);
    QFETCH(QString, expectedText);
    QFETCH(bool, focused);
    QFETCH(bool, changed);

    FrameWidget form(0, 0, nullptr, 1);
    buildSmallForm(form);
    auto first = fieldText(1, 5, 0, "alt");
    QVERIFY(send(form, *first));
    auto second = fieldText(1, 5, function, function == 2 ? QString() : QStringLiteral("neu"));
    QVERIFY(send(form, *second));
    QCOMPARE(form.fieldText(5, 1), expectedText);
    // The element type is checked along with the number, because fields and buttons are numbered
    // separately and may share one.
    QCOMPARE(form.focus().type == FrameWidget::FieldElement && form.focus().evsub == 5, focused);
    QCOMPARE(form.focus().textSelected, focused);
    QCOMPARE(form.isFieldChanged(5, 1), changed);
}

void TstFrameWidget::fieldTextForLastLayout()
{
    FrameWidget form(0, 0, nullptr, 1);
    auto root = layout(1, 0);
    auto inner = layout(12, 1);
    auto buttons = layout(20, 1);
    auto f3 = field(3, 12);
    auto b1 = button(1, 20);
    // The casts give the list a single pointer type, which the loop needs. The order counts too:
    // layout 20 and its button come last, so 20 is the layout a 0 refers to afterwards.
    for (ZWQobject *record : {root.get(), inner.get(), static_cast<ZWQobject *>(f3.get()),
                              buttons.get(), static_cast<ZWQobject *>(b1.get())})
        QVERIFY(send(form, *record));
    // The last layout addressed is 20, which has no field 3: refused without a message.
    auto early = fieldText(0, 3, 2, QString());
    QString message;
    QVERIFY(!send(form, *early, &message));
    QVERIFY(message.isEmpty());
    // Naming layout 12 makes it the last one addressed. The same focus record with layout 0 that
    // was refused above now finds field 3 and is taken.
    auto content = fieldText(12, 3, 0, "8800", "-1");
    QVERIFY(send(form, *content));
    auto focus = fieldText(0, 3, 2, QString());
    QVERIFY(send(form, *focus));
    QCOMPARE(form.focus().evsub, 3);
    QCOMPARE(form.fieldText(3, 12), QStringLiteral("8800"));
}

void TstFrameWidget::buttonStates_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("finalState");
    QTest::addColumn<int>("layoutRuns");
    QTest::addColumn<bool>("focused");

    // The form is laid out again only when the button appears or disappears, and 4 is the hidden
    // state. So 0, 4 gives one run, 4, 3 gives two (hide, then show), 4, 4 gives one and 3, 3
    // none.
    QTest::newRow("usable to hidden") << QList<int>{0, 4} << 4 << 1 << false;
    QTest::newRow("hidden to not usable") << QList<int>{4, 3} << 3 << 2 << false;
    QTest::newRow("not usable twice") << QList<int>{3, 3} << 3 << 0 << false;
    QTest::newRow("hidden twice") << QList<int>{4, 4} << 4 << 1 << false;
    // 10 is not stored as a state: it moves the focus to the button and leaves the earlier 3 in
    // place.
    QTest::newRow("focus keeps state") << QList<int>{3, 10} << 3 << 0 << true;
}

void TstFrameWidget::buttonStates()
{
    QFETCH(QList<int>, states);
    QFETCH(int, finalState);
    QFETCH(int, layoutRuns);
    QFETCH(bool, focused);

    FrameWidget form(0, 0, nullptr, 1);
    buildSmallForm(form);
    for (int state : states) {
        auto record = buttonState(1, quint8(state));
        QVERIFY(send(form, *record));
    }
    QCOMPARE(form.buttonState(1), finalState);
    QCOMPARE(form.layoutRuns(), layoutRuns);
    QCOMPARE(form.focus().type == FrameWidget::ButtonElement, focused);
    QCOMPARE(form.buttonCaption(1), QStringLiteral("Knopf 1"));
}

void TstFrameWidget::changedFieldShowsAndHides()
{
    FrameWidget form(0, 0, nullptr, 1);
    buildSmallForm(form);
    auto hidden = field(7, 1, true);
    QVERIFY(send(form, *hidden));
    QVERIFY(form.isFieldHidden(7, 1));
    auto shown = field(7, 1, false);
    // With 2 at offset 8 the record changes the field 7 already there. Showing it costs the one
    // layout run expected below; adding it hidden cost none.
    shown->setValue<quint8>(8, 2);
    QVERIFY(send(form, *shown));
    QVERIFY(!form.isFieldHidden(7, 1));
    QCOMPARE(form.layoutRuns(), 1);
    QCOMPARE(form.fieldCaption(7, 1), QStringLiteral("Feld 7"));
}

void TstFrameWidget::eventRecords_data()
{
    QTest::addColumn<bool>("isButton");
    QTest::addColumn<int>("evsub");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("source");

    QTest::newRow("selection button") << false << 1 << 1 << "" << 12;
    QTest::newRow("commit") << false << 6 << 2 << "geheim" << 12;
    QTest::newRow("change with umlaut") << false << 5 << 3 << QStringLiteral("Jürgen") << 12;
    // The text area holds 256 bytes, so of 300 characters the first 256 are expected back and the
    // rest is cut off.
    QTest::newRow("full width text") << false << 2 << 3 << QString(300, 'x') << 12;
    QTest::newRow("button") << true << 3 << 0 << "" << 9;
}

void TstFrameWidget::eventRecords()
{
    QFETCH(bool, isButton);
    QFETCH(int, evsub);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, source);

    FrameWidget form(42, 3, nullptr, 1);
    // The spy has to be connected before the event is sent, or the signal would be missed.
    QSignalSpy spy(&form, &FrameWidget::sendEvent);
    if (isButton)
        form.sendButtonEvent(evsub);
    else
        form.sendFieldEvent(evsub, FrameWidget::FieldEventKind(kind), text);
    QCOMPARE(spy.count(), 1);
    const bcallTyp event = spy.at(0).at(0).value<bcallTyp>();
    quint32 evnr = 0;
    qint32 sub = 0;
    // Copying the bytes avoids reading a number through a cast pointer, which would depend on
    // alignment.
    std::memcpy(&evnr, event.bytes + 8, 4);
    std::memcpy(&sub, event.bytes + 12, 4);
    QCOMPARE(event.lenc(), 368u);
    QCOMPARE(event.header().cmgr, 'e');
    QCOMPARE(int(event.header().cmd), 2);
    QCOMPARE(evnr, 42u);
    QCOMPARE(sub, evsub);
    QCOMPARE(int(quint8(event.bytes[16])), source);
    QCOMPARE(int(quint8(event.bytes[18])), kind);
    // The text starts at 112 and takes 256 bytes, ending at 368, exactly the record's length. An
    // overlong text would therefore spill into the bytes checked below.
    QCOMPARE(krsGlobals::readTextField(event.bytes + 112, 256), text.left(256));
    // Nothing is written past the record.
    for (int i = 368; i < 400; ++i)
        QCOMPARE(int(event.bytes[i]), 0);
}

KRS_TEST_MAIN(TstFrameWidget)
#include "tst_framewidget.moc"
