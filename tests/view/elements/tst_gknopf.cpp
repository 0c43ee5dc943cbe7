/*
 * Builds button records byte by byte, feeds them to GKnopf and checks the resulting geometry,
 * states, colours, hit tests and painted pixels. A test fills a ButtonFields, turns it into a
 * record with buttonRecord, patches further bytes where it needs them, and constructs the button
 * from it. Most tests then call place before they measure or paint, because pixelRect, captionRect
 * and imageRect are read as the result of that layout. The tests share one context, set up once in
 * initTestCase, while the buttons themselves are local to a test. Expected sizes come from the
 * button's own font and spacing, and expected colours largely from the colour model, so they
 * follow the design instead of repeating it.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "model/zwfontmetrics.h"
#include "records/bchcmd.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "model/colormodel.h"
#include "utilitys/readablecolor.h"
#include "view/elements/gknopf.h"
#include "view/elements/grect.h"

#include <QDir>
#include <QPainter>

#include <cstring>
#include <memory>

namespace {

template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    // Copying the bytes works at offsets that are not aligned for T, where writing through a cast
    // pointer would be undefined. The value lands in the machine's own byte order.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The defaults describe a framed, captioned button in state 0, so a test sets only what it is
// about. Changing a default shifts the tests that lean on it, such as the probes that expect a
// flat fill.
struct ButtonFields
{
    quint8 flags = GKnopf::Caption | GKnopf::Frame;
    quint8 layout = 0;
    QString caption = QStringLiteral("Speichern");
    quint8 state = 0;
    // In pixels; buttonRecord multiplies by Mm to get the record's unit. The contact sheet relies
    // on this when it places buttons by cell width and height.
    QPoint at = QPoint(8, 8);
    // Own colours per state; 0 takes the design's.
    QVector<qint8> colors = {0, 0, 0, 0};
    quint8 pattern = 1; // a flat fill, so pixels can be compared with the colour
    quint8 symbol = 0;
    quint8 shortcut = 0;
    quint8 source = 9;
};

// Lays the fields out at the fixed offsets GKnopf reads. Bytes not written here stay zero, among
// them the image size at 104 and the attach byte at 19, which some tests fill in afterwards.
QByteArray buttonRecord(const ButtonFields &fields)
{
    QByteArray bytes(784, '\0');
    bchcmd header;
    header.lenc = 784;
    header.cmgr = 'g';
    header.cmd = 2;
    // The header goes in first, so the single bytes set below cannot be overwritten by it.
    header.toBytes(bytes.data());
    bytes[10] = char(fields.state);
    bytes[13] = char(fields.layout);
    bytes[14] = char(fields.flags);
    bytes[16] = char(fields.pattern);
    bytes[17] = char(fields.symbol);
    bytes[18] = 3;
    bytes[20] = char(fields.shortcut);
    // The four states have one colour byte each at 21 to 24. value() gives 0 for a missing entry,
    // so a shorter list means the design's colour for the rest.
    for (int s = 0; s < 4; ++s)
        bytes[21 + s] = char(fields.colors.value(s));
    bytes[27] = char(fields.source);
    bytes[40 + 7] = 1;
    // These three numbers come back in clickAndToolTip: 12 as evsub, 500 as parevnr in the
    // description and 2 as parlayevnr. Change them there too.
    put<qint32>(bytes, 40 + 8, 12);
    put<qint32>(bytes, 40 + 12, 500);
    put<qint32>(bytes, 40 + 16, 2);
    put<double>(bytes, 40 + 24, fields.at.x() * RenderRecords::Mm);
    put<double>(bytes, 40 + 32, fields.at.y() * RenderRecords::Mm);
    const QByteArray caption = fields.caption.toUtf8();
    // The caption has 32 bytes of UTF-8, up to the tooltip text at 272. The limit counts bytes,
    // not characters: "Menü" takes five. A caption that fills all 32 has no closing zero.
    std::memcpy(bytes.data() + 240, caption.constData(), size_t(std::min(caption.size(), 32)));
    // Sixteen characters without the terminator; the zero fill behind them ends the text.
    std::memcpy(bytes.data() + 272, "Sichert den Satz", 16);
    return bytes;
}

// A picture the icon image can show: blue with a yellow centre.
QImage iconPicture()
{
    // The yellow square covers pixels 10 to 21 of 32. Scaled to 24 pixels it spans about 7.5 to
    // 16.5, so the centre at 11 is yellow and the point 2,2 is blue, which is what the picture
    // tests probe.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 200));
    QPainter painter(&image);
    painter.fillRect(10, 10, 12, 12, QColor(250, 220, 20));
    return image;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase before the tests.
// The context carries over from one test to the next, so a test that changed it would affect those
// after it.
class TstGKnopf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStateColourFillsTheOthers();
    void shortCaptionsGetRoom();
    void symbolImageGrowsToTheCaptionLine();
    void disabledButtonIgnoresHitsAndHover();
    void enablingRestoresTheStateBefore_data();
    void enablingRestoresTheStateBefore();
    void stateGivenWhileDisabledIsKept_data();
    void stateGivenWhileDisabledIsKept();
    void focusFrameUntilFocusLeaves();
    void focusFrameInTheFocusColour_data();
    void focusFrameInTheFocusColour();
    void imageAndCaptionLayouts_data();
    void imageAndCaptionLayouts();
    void statesPaintTheirColours();
    // Qt Test finds a data slot by its name, the test's name plus _data, so the two need not stand
    // next to each other.
    void disabledPictureAsItIs_data();
    void captionInTheStatesTextColour_data();
    void captionInTheStatesTextColour();
    void disabledPictureAsItIs();
    void invisibleButtonPaintsNothing();
    void menuMarkerSitsBottomRight();
    void placeholderStaysInItsButton_data();
    void placeholderStaysInItsButton();
    void clickAndToolTip();
    void attachedToParent();
    void newerRecordIsTakenOver();
    void contactSheet();

private:
    // Applies and places the button as its layout would.
    void place(GKnopf &button);
    // The default size has room for a button at 8,8 with the default caption; a test whose button
    // reaches further has to pass a larger one.
    QImage paint(GKnopf &button, QSize size = QSize(200, 80));

    // m_context is obtained from this fixture, so the fixture has to stay for as long as the tests
    // use the context.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

// Both axes get the same scale, the one buttonRecord uses for positions. That makes a square image
// square in pixels too: a size of 6.0 gives 24 by 24.
void TstGKnopf::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

// The record is applied before the position, and only then is the position passed on.
// updatePosition takes pointers, so it gets local copies; whatever it writes to them is dropped
// and the button's own gpos is not handed out.
void TstGKnopf::place(GKnopf &button)
{
    button.applyRecord();
    button.applyPosition();
    double x = button.gpos()->x;
    double y = button.gpos()->y;
    button.updatePosition(&x, &y);
}

// Starts from a fresh transparent image, so any pixel with colour in it comes from the button.
// invisibleButtonPaintsNothing depends on that.
QImage TstGKnopf::paint(GKnopf &button, QSize size)
{
    QImage image = RenderRecords::transparentImage(size.width(), size.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    button.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    return image;
}

// With {0, 0, 7, 0} the only colour given is that of state 2, and after applyRecord all four bytes
// from 21 on hold 7. With four zeros there is nothing to spread and they stay 0, which leaves the
// design's colours in force. No placing is needed, as only record bytes are read.
void TstGKnopf::firstStateColourFillsTheOthers()
{
    ButtonFields fields;
    fields.colors = {0, 0, 7, 0};
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    button.applyRecord();
    for (int s = 0; s < 4; ++s)
        QCOMPARE(int(button.value<qint8>(21 + s)), 7);
    fields.colors = {0, 0, 0, 0};
    GKnopf plain(buttonRecord(fields).constData(), m_context, 0);
    plain.applyRecord();
    for (int s = 0; s < 4; ++s)
        QCOMPARE(int(plain.value<qint8>(21 + s)), 0);
}

// A caption of two characters gets two spacings on either side, one of three characters only one.
// With a spacing of 3, "OK" is its text width plus 12 and "OKK" its text width plus 6. The height
// has one spacing above and below in any case.
void TstGKnopf::shortCaptionsGetRoom()
{
    ButtonFields fields;
    fields.flags = GKnopf::Caption;
    fields.caption = QStringLiteral("OK");
    GKnopf two(buttonRecord(fields).constData(), m_context, 0);
    place(two);
    fields.caption = QStringLiteral("OKK");
    GKnopf three(buttonRecord(fields).constData(), m_context, 0);
    place(three);
    const int sp = two.spacing();
    QVERIFY(sp > 0);
    // Measured in the font the button itself chose, so the expected widths hold whatever fonts the
    // machine has.
    const ZWFontMetrics metrics(two.captionFont());
    QCOMPARE(two.pixelRect().width(), metrics.horizontalAdvance("OK") + 4 * sp);
    QCOMPARE(three.pixelRect().width(), metrics.horizontalAdvance("OKK") + 2 * sp);
    QCOMPARE(two.pixelRect().height(), two.captionRect().height() + 2 * sp);
    // Two characters, one of them beyond the basic plane: still a short caption.
    fields.caption = QStringLiteral("A") + QString::fromUcs4(U"\U0001F512");
    // The string has three UTF-16 units but two characters. Counting with QString::size() would
    // see three and give it the narrow margin.
    GKnopf wide(buttonRecord(fields).constData(), m_context, 0);
    place(wide);
    QCOMPARE(wide.pixelRect().width(), metrics.horizontalAdvance(fields.caption) + 4 * sp);
}

// A symbol image smaller than a caption line is raised to that line's height less one spacing.
// With a line of 20 and a spacing of 3 the image becomes 17 pixels and the button 23.
void TstGKnopf::symbolImageGrowsToTheCaptionLine()
{
    ButtonFields fields;
    fields.flags = GKnopf::SymbolImage | GKnopf::Frame;
    fields.symbol = 3;
    QByteArray bytes = buttonRecord(fields);
    put<double>(bytes, 104, 1.0); // 4 pixels, far below a caption line
    GKnopf button(bytes.constData(), m_context, 0);
    place(button);
    const int expected = button.captionRect().height() - button.spacing();
    // Without this the test would also pass if the image had simply kept its 4 pixels.
    QVERIFY(expected > 4);
    QCOMPARE(button.imageRect().size(), QSize(expected, expected));
    QCOMPARE(button.pixelRect().size(), QSize(expected + 2 * button.spacing(), expected + 2 * button.spacing()));
    QVERIFY(!button.image().isNull());
}

void TstGKnopf::disabledButtonIgnoresHitsAndHover()
{
    ButtonFields fields;
    fields.state = 1;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    const QPoint inside = button.pixelRect().center();
    GElement *hit = nullptr;
    QCOMPARE(button.hitTest(inside.x(), inside.y(), &hit), 1);
    QCOMPARE(hit, static_cast<GElement *>(&button));
    // The result is false although the state does go to 3, so it must not be read as "the state
    // has changed".
    QVERIFY(!button.setDisabled(true));
    QCOMPARE(int(button.state()), 3);
    QCOMPARE(button.hitTest(inside.x(), inside.y(), &hit), 0);
    QVERIFY(!button.isHoverable());
    // hoverAt is true for a point inside the button even when the button does not take the hover;
    // isHovered tells whether it did.
    QVERIFY(button.hoverAt(inside.x(), inside.y()));
    QVERIFY(!button.isHovered());
    // The button is already disabled here. A second disabling must not remember 3 as the state to
    // return to, or enabling would give 3 instead of 1.
    button.setDisabled(true);
    button.setDisabled(false);
    QCOMPARE(int(button.state()), 1);
    QCOMPARE(button.hitTest(inside.x(), inside.y(), &hit), 1);
}

void TstGKnopf::enablingRestoresTheStateBefore_data()
{
    QTest::addColumn<quint8>("state");
    QTest::addColumn<int>("disablings");
    // Enables the button once before anything has disabled it. That call has no remembered state
    // to bring back and must leave the present one alone.
    QTest::addColumn<bool>("enableFirst");
    QTest::newRow("highlighted") << quint8(1) << 1 << false;
    QTest::newRow("pressed, disabled twice") << quint8(2) << 2 << false;
    QTest::newRow("disabled by the server") << quint8(3) << 1 << false;
    // Enabling undoes only what setDisabled did. State 3 came with the record, so it stays 3 after
    // both enabling calls.
    QTest::newRow("disabled by the server, enabled without disabling") << quint8(3) << 0 << true;
    QTest::newRow("highlighted, enabled without disabling") << quint8(1) << 1 << true;
}

// A layout's hide mode disables and enables its buttons; each comes back in the state it had,
// also one the server disabled itself.
void TstGKnopf::enablingRestoresTheStateBefore()
{
    QFETCH(quint8, state);
    QFETCH(int, disablings);
    QFETCH(bool, enableFirst);
    ButtonFields fields;
    fields.state = state;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    if (enableFirst)
        button.setDisabled(false);
    for (int i = 0; i < disablings; ++i)
        button.setDisabled(true);
    if (disablings > 0)
        QCOMPARE(int(button.state()), 3);
    button.setDisabled(false);
    QCOMPARE(int(button.state()), int(state));
    const QPoint inside = button.pixelRect().center();
    GElement *hit = nullptr;
    // The restored state has to act as well as read right: highlighted and pressed buttons take
    // the hit again, one the server disabled does not.
    QCOMPARE(button.hitTest(inside.x(), inside.y(), &hit), state == 3 ? 0 : 1);
}

// In each row the state before and the state given differ, so a button that fell back to its
// earlier state would be caught.
void TstGKnopf::stateGivenWhileDisabledIsKept_data()
{
    QTest::addColumn<quint8>("before");
    QTest::addColumn<quint8>("given");
    QTest::addColumn<bool>("byChangeRecord");
    QTest::newRow("disabled by the server meanwhile") << quint8(0) << quint8(3) << false;
    QTest::newRow("enabled by the server meanwhile") << quint8(3) << quint8(0) << false;
    QTest::newRow("pressed by the server meanwhile") << quint8(1) << quint8(2) << false;
    QTest::newRow("disabled by a change record meanwhile") << quint8(0) << quint8(3) << true;
    QTest::newRow("enabled by a change record meanwhile") << quint8(3) << quint8(0) << true;
}

// A state the server sends while the hide mode has the button disabled, by a state record or a
// change record of the button, is the one it has after.
void TstGKnopf::stateGivenWhileDisabledIsKept()
{
    QFETCH(quint8, before);
    QFETCH(quint8, given);
    QFETCH(bool, byChangeRecord);
    ButtonFields fields;
    fields.state = before;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    button.setDisabled(true);
    if (byChangeRecord) {
        fields.state = given;
        QByteArray bytes = buttonRecord(fields);
        // A 3 in byte 8 makes this a change record, as newerRecordIsTakenOver confirms through
        // isChangeRecord.
        bytes[8] = 3;
        GKnopf newer(bytes.constData(), m_context, 0);
        QString log;
        QVERIFY(button.updateFromElement(&newer, &log));
    } else {
        // setState stores the state and applyStateStyle brings the look in line with it; the
        // painting tests use the same pair.
        button.setState(given);
        button.applyStateStyle();
    }
    // The given state shows at once, not only after enabling. Starting at 1, disabling gives 3,
    // the server's 2 makes it 2, and enabling leaves it at 2 instead of going back to 1.
    QCOMPARE(int(button.state()), int(given));
    button.setDisabled(false);
    QCOMPARE(int(button.state()), int(given));
}

void TstGKnopf::focusFrameUntilFocusLeaves()
{
    ButtonFields fields;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    const quint8 designStyle = button.frameRecord().value<quint8>(8);
    // Style 10 is what the focus sets, so a design that already used it would make the comparisons
    // below meaningless.
    QVERIFY(designStyle != 10);
    button.setFocus(1);
    paint(button);
    QCOMPARE(int(button.frameRecord().value<quint8>(8)), 10);
    QCOMPARE(RecordColour::rgbAt(button.frameRecord(), FrameRecord::Color1), m_context->colorModel().color(-121, -1));
    button.clearFocus();
    // clearFocus alone brings the design's style back; no paint is needed in between.
    QCOMPARE(button.frameRecord().value<quint8>(8), designStyle);
}

void TstGKnopf::focusFrameInTheFocusColour_data()
{
    QTest::addColumn<qint8>("colour");
    QTest::newRow("the design's button colour") << qint8(0);
    // The hardest case for the edge check: the fill and the focus colour can be the same here, so
    // the frame may not stand out at all.
    QTest::newRow("own colour as light as the focus colour") << qint8(-121);
    QTest::newRow("own dark red") << qint8(-105);
}

// Whatever the button's colour, the focus frame is the design's focus colour as it stands: both
// frame colours, and the frame's outermost pixels on the button's edge.
void TstGKnopf::focusFrameInTheFocusColour()
{
    QFETCH(qint8, colour);
    ButtonFields fields;
    fields.colors = {colour, colour, colour, colour};
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    button.setFocus(1);
    // On the layout's own colour, as in a form.
    QImage painted(200, 80, QImage::Format_ARGB32_Premultiplied);
    // An opaque ground gives the faded edge pixel a blended colour that can be measured against
    // the two others.
    painted.fill(m_context->colorModel().color(-1, -1));
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        button.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    }
    const QColor designed = m_context->colorModel().color(FrameRecord::FocusColor, -1);
    QCOMPARE(RecordColour::rgbAt(button.frameRecord(), FrameRecord::Color1), designed);
    QCOMPARE(RecordColour::rgbAt(button.frameRecord(), FrameRecord::Color2), designed);
    // The frame fades inwards from the button's edge: its outermost pixels lean to the focus
    // colour, not to the button's.
    const QRect edge = button.pixelRect();
    const QColor fill = RecordColour::rgbAt(button.patternRecord(), PatternRecord::Color);
    // Leftmost column at half height, away from the corners.
    const QColor outermost = painted.pixelColor(edge.left(), edge.center().y());
    // Sum of the differences in red, green and blue, with alpha left out. Between 200,0,0 and
    // 0,0,100 it is 300.
    const auto distance = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    // Equal distances are allowed, because with the own colour -121 the fill may match the focus
    // colour.
    QVERIFY2(distance(outermost, designed) <= distance(outermost, fill),
             qPrintable(outermost.name() + QStringLiteral(" for ") + designed.name() + QStringLiteral(" on ") + fill.name()));
}

// Layouts 0 and 1 put the image first, 2 and 3 the caption; even numbers stand side by side, odd
// ones on top of each other.
void TstGKnopf::imageAndCaptionLayouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("image left of the caption") << 0 << true;
    QTest::newRow("image above the caption") << 1 << true;
    QTest::newRow("caption left of the image") << 2 << true;
    QTest::newRow("caption above the image") << 3 << true;
    // The icon flag keeps the image's room even where no icon is named or given.
    QTest::newRow("room left of the caption without a picture") << 0 << false;
    QTest::newRow("room above the caption without a picture") << 1 << false;
}

void TstGKnopf::imageAndCaptionLayouts()
{
    QFETCH(int, layout);
    QFETCH(bool, withPicture);
    ButtonFields fields;
    fields.flags = GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame;
    fields.layout = quint8(layout);
    QByteArray bytes = buttonRecord(fields);
    put<double>(bytes, 104, 6.0); // 24 pixels
    GKnopf button(bytes.constData(), m_context, 0);
    if (withPicture)
        button.setImage(iconPicture());
    place(button);
    const QRect image = button.imageRect();
    const QRect text = button.captionRect();
    const QRect all = button.pixelRect();
    const int sp = button.spacing();
    // Holds for the rows without a picture too: the room comes from the size in the record, not
    // from the picture.
    QCOMPARE(image.size(), QSize(24, 24));
    QVERIFY(all.contains(image));
    QVERIFY(all.contains(text));
    QVERIFY(!image.intersects(text));
    switch (layout) {
    case 0:
        QCOMPARE(image.left(), all.left() + sp);
        // QRect::right() is the last column inside, hence the 1. An image at 10 with a width of 24
        // ends at 33, so with a spacing of 3 the caption starts at 37. The other layouts count the
        // same way, with bottom() for the vertical ones.
        QCOMPARE(text.left(), image.right() + 1 + sp);
        break;
    case 1:
        QCOMPARE(image.top(), all.top() + sp);
        QCOMPARE(text.top(), image.bottom() + 1 + sp);
        break;
    case 2:
        QCOMPARE(text.left(), all.left() + sp);
        QCOMPARE(image.left(), text.right() + 1 + sp);
        break;
    default:
        QCOMPARE(text.top(), all.top() + sp);
        QCOMPARE(image.top(), text.bottom() + 1 + sp);
        break;
    }
    // Without a picture only the geometry is checked; the colours below are those of iconPicture.
    if (!withPicture)
        return;
    // The picture is painted into the image rectangle, the caption beside it.
    const QImage painted = paint(button);
    QVERIFY(RenderRecords::near(painted.pixelColor(image.center()), QColor(250, 220, 20), 8));
    QVERIFY(RenderRecords::near(painted.pixelColor(image.topLeft() + QPoint(2, 2)), QColor(30, 60, 200), 8));
    // Looks along the middle row of the caption and stops at the first hit. The wide tolerance of
    // 40 is for antialiased strokes, which may not reach the full text colour.
    bool captionInk = false;
    for (int x = text.left(); x <= text.right() && !captionInk; ++x)
        captionInk = RenderRecords::near(painted.pixelColor(x, text.center().y()), button.textColor(), 40);
    QVERIFY(captionInk);
}

void TstGKnopf::statesPaintTheirColours()
{
    ButtonFields fields;
    fields.colors = {-20, -30, -40, -50};
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    // Two pixels below the top edge at half width: inside the fill, but above the caption.
    const QPoint probe(button.pixelRect().center().x(), button.pixelRect().top() + 2);
    const auto colourOf = [this](int index) { return m_context->colorModel().color(index, 0); };
    // If the design gave both indexes the same colour, the hover check below could not tell the
    // states apart.
    QVERIFY(colourOf(-20) != colourOf(-30));
    QVERIFY(RenderRecords::near(paint(button).pixelColor(probe), colourOf(-20), 2));
    // Hovering a normal button shows the look of state 1.
    QVERIFY(button.isHoverable());
    QVERIFY(button.hoverAt(probe.x(), probe.y()));
    QVERIFY(RenderRecords::near(paint(button).pixelColor(probe), colourOf(-30), 2));
    // The button starts at 8,8, so 0,0 lies outside; hoverAt is false and the hover ends.
    QVERIFY(!button.hoverAt(0, 0));
    QVERIFY(RenderRecords::near(paint(button).pixelColor(probe), colourOf(-20), 2));
    // The colours go down in tens, so the expected index follows from the state: state 2 gives -40
    // and state 3 gives -50. State 1 has been seen through the hover.
    for (int state : {2, 3}) {
        button.setState(quint8(state));
        button.applyStateStyle();
        QVERIFY2(RenderRecords::near(paint(button).pixelColor(probe), colourOf(-20 - 10 * state), 2),
                 qPrintable(QString::number(state)));
    }
    // Without own colours the design's button colours of the state.
    ButtonFields plain;
    plain.state = 2;
    GKnopf designed(buttonRecord(plain).constData(), m_context, 0);
    place(designed);
    // The probe belongs to the first button but fits here too, since both have the same caption,
    // flags and position.
    QVERIFY(RenderRecords::near(paint(designed).pixelColor(probe), colourOf(-62), 2));
    QCOMPARE(designed.textColor(), m_context->colorModel().color(-72, -1));
}

void TstGKnopf::disabledPictureAsItIs_data()
{
    QTest::addColumn<bool>("ownDisabledIcon");
    QTest::newRow("one picture for every state") << false;
    QTest::newRow("a picture of its own for the disabled state") << true;
}

// A disabled button draws its picture scaled into the image room as it stands, in its full
// colours: the disabled state has colours of its own, and the server may name a picture for it.
void TstGKnopf::disabledPictureAsItIs()
{
    QFETCH(bool, ownDisabledIcon);
    ButtonFields fields;
    fields.flags = GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame;
    QByteArray bytes = buttonRecord(fields);
    put<double>(bytes, 104, 6.0);
    // The picture names have 32 bytes per state from 112 on. The one for state 3 starts at 208 and
    // ends at 240, where the caption begins. The picture given through setImage is expected in
    // both rows.
    if (ownDisabledIcon)
        std::memcpy(bytes.data() + 112 + 3 * 32, "anmelden_aus", 12);
    GKnopf button(bytes.constData(), m_context, 0);
    button.setImage(iconPicture());
    place(button);
    const QPoint blue = button.imageRect().topLeft() + QPoint(2, 2);
    const QColor enabled = paint(button).pixelColor(blue);
    QVERIFY(RenderRecords::near(enabled, QColor(30, 60, 200), 8));
    button.setDisabled(true);
    const QImage disabled = paint(button);
    QVERIFY2(RenderRecords::near(disabled.pixelColor(blue), QColor(30, 60, 200), 8),
             qPrintable(disabled.pixelColor(blue).name()));
    QVERIFY(RenderRecords::near(disabled.pixelColor(button.imageRect().center()), QColor(250, 220, 20), 8));
    // The disabled state's own colours stand around it.
    const QPoint probe(button.pixelRect().center().x(), button.pixelRect().top() + 2);
    // Makes sure the button really was painted as disabled; the unchanged picture alone would not
    // show it.
    QVERIFY(RenderRecords::near(disabled.pixelColor(probe), m_context->colorModel().color(-61), 2));
    button.setDisabled(false);
    QVERIFY(RenderRecords::near(paint(button).pixelColor(blue), QColor(30, 60, 200), 8));
}

void TstGKnopf::captionInTheStatesTextColour_data()
{
    QTest::addColumn<quint8>("state");
    QTest::addColumn<qint8>("colour");
    // The lowest contrast the row accepts between caption and background. The rows with a colour
    // from the server use 0.0, which demands nothing: there the caption keeps the design's text
    // colour however well it reads.
    QTest::addColumn<double>("least");
    QTest::newRow("normal") << quint8(0) << qint8(0) << 4.5;
    QTest::newRow("highlighted") << quint8(1) << qint8(0) << 4.5;
    QTest::newRow("pressed") << quint8(2) << qint8(0) << 4.5;
    QTest::newRow("disabled in the design's grey") << quint8(3) << qint8(0) << 3.0;
    QTest::newRow("normal on dark red") << quint8(0) << qint8(-105) << 0.0;
    QTest::newRow("pressed on dark red") << quint8(2) << qint8(-105) << 0.0;
    QTest::newRow("normal on mid blue") << quint8(0) << qint8(-20) << 0.0;
    QTest::newRow("disabled on dark red") << quint8(3) << qint8(-105) << 0.0;
}

// The caption takes the design's text colour of its state, on the state's colour or on one the
// server gives; on the design's own state colours it reads (a disabled caption at 3:1, as it is
// meant to look faint).
void TstGKnopf::captionInTheStatesTextColour()
{
    QFETCH(quint8, state);
    QFETCH(qint8, colour);
    QFETCH(double, least);
    ButtonFields fields;
    fields.state = state;
    fields.colors = {colour, colour, colour, colour};
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    // A colour of 0 means that the record names none, so the background expected is the design's
    // button colour for the state.
    const QColor background = colour != 0 ? m_context->colorModel().color(colour, 0)
                                           : m_context->colorModel().color(ColorModel::defaultButtonColorIndex(state));
    const QPoint probe(button.pixelRect().center().x(), button.pixelRect().top() + 2);
    const QImage painted = paint(button);
    QVERIFY(RenderRecords::near(painted.pixelColor(probe), background, 2));
    const QColor caption = m_context->colorModel().color(ColorModel::defaultButtonTextColorIndex(state), -1);
    QCOMPARE(button.textColor(), caption);
    // The caption's darkest strokes are painted in it.
    const QRect text = button.captionRect();
    // Searches the whole caption rectangle, since which pixels are fully covered by a stroke
    // depends on the font. Both loops end at the first match.
    bool inked = false;
    for (int x = text.left(); x <= text.right() && !inked; ++x)
        for (int y = text.top(); y <= text.bottom() && !inked; ++y)
            inked = RenderRecords::near(painted.pixelColor(x, y), caption, 24);
    QVERIFY2(inked, qPrintable(caption.name()));
    const double ratio = ReadableColor::contrast(button.textColor(), background);
    QVERIFY2(ratio >= least, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                            .arg(button.textColor().name(), background.name())
                                            .arg(ratio, 0, 'f', 2)));
}

void TstGKnopf::invisibleButtonPaintsNothing()
{
    ButtonFields fields;
    // Beyond the states 0 to 3 that have colours. The button still gets a rectangle from place, so
    // its centre is a real point and the hit test fails because of the state, not because of the
    // place.
    fields.state = 4;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    QVERIFY(button.isElementHidden());
    QVERIFY(!button.isElementActive());
    QVERIFY(RenderRecords::paintedArea(paint(button)).isEmpty());
    GElement *hit = nullptr;
    QCOMPARE(button.hitTest(button.pixelRect().center().x(), button.pixelRect().center().y(), &hit), 0);
    qint32 evsub = 0;
    QVERIFY(!button.eventSource(&evsub, nullptr, nullptr, nullptr));
}

void TstGKnopf::menuMarkerSitsBottomRight()
{
    ButtonFields fields;
    fields.flags = GKnopf::Caption | GKnopf::Frame | GKnopf::MenuMarker;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    QVERIFY(button.isMenuIndicatorShown());
    const ZWQbcgsym *marker = button.markerRecord();
    QVERIFY(marker);
    QCOMPARE(int(marker->value<quint8>(8)), 1);
    QCOMPARE(marker->value<float>(20), 180.0f);
    // The same button without the marker flag, so the difference in width is down to the marker
    // alone.
    ButtonFields without = fields;
    without.flags = GKnopf::Caption | GKnopf::Frame;
    GKnopf plain(buttonRecord(without).constData(), m_context, 0);
    place(plain);
    // The marker widens the button by its own width.
    QCOMPARE(button.pixelRect().width() - plain.pixelRect().width(),
             m_context->mmToPixelX(marker->value<double>(88)));
    const QRect all = button.pixelRect();
    // The marker record holds x, y, width and height as doubles at 72, 80, 88 and 96, in the
    // record's unit; they are converted to pixels to be compared with pixelRect.
    const QRect markerRect(m_context->mmToPixelX(marker->value<double>(72)),
                           m_context->mmToPixelY(marker->value<double>(80)),
                           m_context->mmToPixelX(marker->value<double>(88)),
                           m_context->mmToPixelY(marker->value<double>(96)));
    QVERIFY(all.contains(markerRect));
    // The marker may stand up to 3 pixels in from the right and bottom edges.
    QVERIFY(markerRect.right() >= all.right() - 3);
    QVERIFY(markerRect.bottom() >= all.bottom() - 3);
    // Something of the marker's outline colour is painted there.
    const QImage image = paint(button);
    const QColor outline = m_context->colorModel().color(-69, -1);
    bool found = false;
    for (int y = markerRect.top(); y <= markerRect.bottom() && !found; ++y)
        for (int x = markerRect.left(); x <= markerRect.right() && !found; ++x)
            found = RenderRecords::near(image.pixelColor(x, y), outline, 30);
    QVERIFY(found);
}

void TstGKnopf::placeholderStaysInItsButton_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("frame only") << int(GKnopf::Frame);
    QTest::newRow("menu marker only") << int(GKnopf::MenuMarker);
}

// A button that shows neither picture nor caption is sized for its picture room; the stand-in
// symbol drawn there stands in the middle of the button, not from its middle outwards.
void TstGKnopf::placeholderStaysInItsButton()
{
    QFETCH(int, flags);
    ButtonFields fields;
    fields.flags = quint8(flags);
    // An empty caption copies no bytes and leaves the caption field zero.
    fields.caption.clear();
    QByteArray bytes = buttonRecord(fields);
    put<double>(bytes, 104, 6.0); // 24 pixels
    GKnopf button(bytes.constData(), m_context, 0);
    place(button);
    const QRect all = button.pixelRect();
    const QRect image = button.imageRect();
    QCOMPARE(image.size(), QSize(24, 24));
    QVERIFY2(all.contains(image), qPrintable(QStringLiteral("image %1,%2 in %3,%4 %5x%6")
                                                  .arg(image.x()).arg(image.y()).arg(all.x()).arg(all.y())
                                                  .arg(all.width()).arg(all.height())));
    // The same gap above and below, so the room is centred: 24 pixels in a button 30 high leave 3
    // on either side.
    QCOMPARE(image.top() - all.top(), all.bottom() - image.bottom());
    // Checks the painted pixels as well, because the symbol could run over the edge even when its
    // room lies inside.
    QVERIFY(all.contains(RenderRecords::paintedArea(paint(button))));
}

void TstGKnopf::clickAndToolTip()
{
    ButtonFields fields;
    fields.source = 33;
    fields.shortcut = 38;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    qint32 evsub = 0;
    quint8 evtyp = 0;
    quint8 evfkt = 0;
    qint32 parlayevnr = 0;
    QVERIFY(button.eventSource(&evsub, &evtyp, &evfkt, &parlayevnr));
    QCOMPARE(evsub, 12);
    QCOMPARE(int(evtyp), 33);
    QCOMPARE(int(evfkt), 11);
    QCOMPARE(parlayevnr, 2);
    QVERIFY(button.hasShortcut());
    QCOMPARE(button.shortcutKey(), 38);
    QVERIFY(button.hasToolTip());
    // Taken from the key model, so the expected tooltip follows the label the model gives to key
    // 38. The check for an empty label keeps the comparison below from passing on empty brackets.
    const QString label = m_context->keyModel().keyLabel(38);
    QVERIFY(!label.isEmpty());
    QCOMPARE(button.toolTipText(), QString("Sichert den Satz <%1>").arg(label));
    QCOMPARE(button.describe(), QString("gknopf(evsub =12, parevnr = 500), 'Sichert den Satz'."));
    // Buttons take the focus only when the configuration lets them, or with source type 3.
    QVERIFY(!button.canTakeFocus());
    // Writes straight into the button's record; canTakeFocus reads the byte anew, so nothing has
    // to be applied again.
    button.setValue<quint8>(27, 3);
    QVERIFY(button.canTakeFocus());
}

void TstGKnopf::attachedToParent()
{
    ButtonFields fields;
    fields.flags = GKnopf::SymbolImage | GKnopf::Frame;
    fields.symbol = 2;
    QByteArray bytes = buttonRecord(fields);
    // Marks the button as attached to a parent, which then sets its size in place of the record.
    bytes[19] = 1;
    GKnopf button(bytes.constData(), m_context, 0);
    place(button);
    GRect parent(m_context, 0);
    parent.gpos()->height = 9.0;
    parent.gpos()->width = 30.0;
    QVERIFY(parent.addChild(&button));
    QVERIFY(button.isChild());
    // The size follows the parent's height, not its width: 9.0 gives 36 pixels, and the button is
    // square at that height.
    QCOMPARE(button.pixelRect().size(), QSize(36, 36));
}

void TstGKnopf::newerRecordIsTakenOver()
{
    ButtonFields fields;
    GKnopf button(buttonRecord(fields).constData(), m_context, 0);
    place(button);
    fields.caption = QStringLiteral("Neu");
    fields.state = 2;
    QByteArray bytes = buttonRecord(fields);
    bytes[8] = 3;
    GKnopf newer(bytes.constData(), m_context, 0);
    QVERIFY(newer.isChangeRecord());
    QString log;
    QVERIFY(button.updateFromElement(&newer, &log));
    QCOMPARE(button.caption(), QString("Neu"));
    QCOMPARE(int(button.state()), 2);
    const ZWFontMetrics metrics(button.captionFont());
    // The caption is measured again as part of updateFromElement; place is not called a second
    // time.
    QCOMPARE(button.captionRect().width(), metrics.horizontalAdvance("Neu"));
}

// Paints 48 buttons, eight rows by six columns, on one sheet of 780 by 720 pixels for looking at.
// What is checked by code is that the buttons stay in their cells and that the sheet can be saved.
void TstGKnopf::contactSheet()
{
    // Rows: caption only, image and caption in the four layouts, symbol, menu marker.
    // Columns: states 0, hovered, 1, 2, 3 and focused.
    struct Row
    {
        quint8 flags;
        quint8 layout;
        QString caption;
    };
    const QList<Row> rows = {
        {GKnopf::Caption | GKnopf::Frame, 0, QStringLiteral("Speichern")},
        {GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame, 0, QStringLiteral("Links")},
        {GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame, 1, QStringLiteral("Oben")},
        {GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame, 2, QStringLiteral("Rechts")},
        {GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame, 3, QStringLiteral("Unten")},
        {GKnopf::SymbolImage | GKnopf::Frame, 0, QString()},
        {GKnopf::Caption | GKnopf::Frame | GKnopf::MenuMarker, 0, QStringLiteral("Menü")},
        {GKnopf::IconImage | GKnopf::Frame, 0, QString()},
    };
    const int cellWidth = 130;
    const int cellHeight = 90;
    QImage sheet(cellWidth * 6, cellHeight * rows.size(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    int painted = 0;
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 6; ++c) {
            ButtonFields fields;
            fields.flags = rows[r].flags;
            fields.layout = rows[r].layout;
            fields.caption = rows[r].caption;
            fields.pattern = 0; // the design's pattern per state
            fields.symbol = quint8(r + 1);
            // Columns 2, 3 and 4 give states 1, 2 and 3. Columns 0, 1 and 5 stay at state 0, and
            // the last two get their look from the hover and the focus further down.
            fields.state = quint8(c == 1 ? 0 : c >= 2 && c <= 4 ? c - 1 : 0);
            fields.at = QPoint(c * cellWidth + 10, r * cellHeight + 10);
            QByteArray bytes = buttonRecord(fields);
            put<double>(bytes, 104, 6.0);
            GKnopf button(bytes.constData(), m_context, 0);
            if (fields.flags & GKnopf::IconImage)
                button.setImage(iconPicture());
            place(button);
            // Comes after place, because the point to hover is the centre of the rectangle worked
            // out there.
            if (c == 1)
                button.hoverAt(button.pixelRect().center().x(), button.pixelRect().center().y());
            if (c == 5)
                button.setFocus(1);
            // A button that outgrew its cell would be painted over its neighbour. The cell in
            // column 1 and row 2 covers 130 to 259 across and 180 to 269 down.
            QVERIFY(QRect(c * cellWidth, r * cellHeight, cellWidth, cellHeight).contains(button.pixelRect()));
            button.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
            ++painted;
        }
    }
    // The painter has to let go of the sheet before it is saved.
    painter.end();
    QCOMPARE(painted, rows.size() * 6);
    // Written next to the test program, where a later run replaces it; the message below gives the
    // path.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("button_contact_sheet.png"));
    QVERIFY(sheet.save(path));
    qInfo("button contact sheet: %s", qPrintable(path));
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the moc output has
// to be included here, after the class.
KRS_TEST_MAIN(TstGKnopf)
#include "tst_gknopf.moc"
