#include "krstest.h"
#include "renderrecords.h"

#include "engine/branchicons.h"
#include "engine/dynamiczwstyle.h"
#include "engine/headersearchsection.h"
#include "engine/liniarlayout.h"
#include "engine/menukeycolumn.h"
#include "engine/zwrenderer.h"
#include "engine/zwrenderinterface.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSplitter>
#include <QStyleOption>
#include <QTextEdit>

#include <cstring>
#include <functional>
#include <memory>

using namespace RenderRecords;

namespace {

// Design records written for the test, so every probe knows its colour: input fields (kind 5)
// get a solid pattern and a flat frame one millimetre wide, buttons a solid pattern.
class StyleRig
{
public:
    StyleRig() : renderer(Mm, Mm)
    {
        for (int entry = 0; entry < ColorModel::ColorCount; ++entry) {
            // Distinct colours; entry 54 (kind 5's background) light so frames keep their order.
            const QColor color = entry == 54 ? QColor(230, 230, 230)
                                             : QColor((entry * 37) % 200 + 20, (entry * 91) % 200 + 20,
                                                      (entry * 53) % 200 + 20);
            setRgb(colors, 104 + 12 * entry, color);
        }
        colors.rebuildColors();
        design.setValue<quint8>(122, 1);      // kind 5 pattern: solid
        design.setValue<quint8>(132, 1);      // kind 5 frame: flat ring
        design.setValue<double>(224, 1.0);    // of 1 mm (4 pixels)
        design.setValue<quint8>(133, 5);      // focus frame style of input fields
        design.setValue<quint8>(119, 1);      // header pattern
        design.setValue<quint8>(142, 1);      // header frame
        design.setValue<double>(296, 0.25);
        design.setValue<double>(328, 4.0);    // small icons 4 mm
        design.setValue<double>(312, 3.0);    // scroll bars 3 mm
        buttons.setValue<quint8>(121, 1);     // spin box buttons: solid
        buttons.setValue<quint8>(129, 1);     // with a flat frame
        buttons.setValue<double>(152, 0.25);
        style.setRenderer(&renderer);
        style.setDesignModel(&design);
        style.setColorModel(&colors);
        style.setButtonModel(&buttons);
        style.setNarrowCharWidth(2);
    }

    QColor color(int number) { return colors.color(number); }

    ZWRenderer renderer;
    DesignModel design;
    ColorModel colors;
    ButtonModel buttons;
    DynamicZWStyle style;
};

QImage paint(int width, int height, const std::function<void(QPainter *)> &draw)
{
    QImage image = transparentImage(width, height);
    QPainter painter(&image);
    draw(&painter);
    return image;
}

int countColor(const QImage &image, const QColor &color, const QRect &within = QRect())
{
    const QRect area = within.isNull() ? image.rect() : within;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).rgb() == color.rgb() && qAlpha(image.pixel(x, y)) == 255)
                ++count;
    return count;
}

// A framed widget that answers the style's questions from members.
class RenderedFrame : public QFrame, public ZWRenderInterface
{
public:
    int renderElementKind() const override { return 5; }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return border; }
    void renderBorderSides(int &s) const override { s = sides; }
    bool renderBackground() const override { return background; }
    bool renderHasFocus() const override { return focus; }
    int renderPosition() const override { return 0; }
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override
    {
        ++adjusted;
        Q_UNUSED(frame)
        Q_UNUSED(pattern)
    }

    bool border = true;
    int sides = 15;
    bool background = true;
    bool focus = false;
    mutable int adjusted = 0;
};

// A header whose third section is the search column.
class SearchHeader : public QWidget, public HeaderSearchSection
{
public:
    bool isSearchSection(int section) const override { return section == 2; }
};

// A tree that names its own branch pictures, "offen" and "zu"; the item drawn at a point may have
// children unless it is drawn at x 0.
class PictureTree : public QWidget, public BranchIcons
{
public:
    QString branchIconName(bool open) const override
    {
        return open ? QStringLiteral("offen") : QStringLiteral("zu");
    }
    bool mayHaveChildrenAt(const QPoint &point, bool *open) const override
    {
        *open = itemOpen;
        return point.x() != 0;
    }
    QString branchIconRequester() const override { return QStringLiteral("tree"); }

    bool itemOpen = false;
};

// A program menu whose every row has the key label "<Ctrl+s>".
class KeyedMenu : public QWidget, public MenuKeyColumn
{
public:
    QString keyColumnText(const QRect &) const override { return QStringLiteral("<Ctrl+s>"); }
};

QByteArray iconModelRecord()
{
    QByteArray bytes(144, '\0');
    const quint32 length = 144;
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes[4] = 's';
    bytes[5] = 13;
    std::memcpy(bytes.data() + 8, "standard", 8);
    return bytes;
}

IconCacheEntry *squareIcon(const QString &name, const QColor &color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    auto *entry = new IconCacheEntry(name + QStringLiteral(".png"), image);
    entry->setSize(16);
    return entry;
}

} // namespace

class TstDynamicZWStyle : public QObject
{
    Q_OBJECT

private slots:
    void checkBox_data();
    void checkBox();
    void radioButton();
    void slider_data();
    void slider();
    void spinBox();
    void narrowSpinBox();
    void header();
    void searchSection();
    void renderInterfaceFrame();
    void textEditFrame_data();
    void textEditFrame();
    void comboBox();
    void menuItem_data();
    void menuItem();
    void menuKeyColumn();
    void tabShape();
    void branchLines();
    void branchPictures_data();
    void branchPictures();
    void splitter_data();
    void splitter();
    void toolBarPanel();
    void rendererErrorIsReported();
    void metrics();
    void realWidgets();
    void contactSheet();
};

void TstDynamicZWStyle::checkBox_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("background");
    QTest::addColumn<bool>("checked");
    const int enabled = int(QStyle::State_Enabled);
    QTest::newRow("enabled") << enabled << -55 << false;
    QTest::newRow("focus") << (enabled | int(QStyle::State_HasFocus)) << -53 << false;
    QTest::newRow("disabled") << 0 << -59 << false;
    QTest::newRow("checked") << (enabled | int(QStyle::State_On)) << -55 << true;
}

// Kind-5 pattern and frame over the option rectangle; the check mark (symbol 7 turned by 45
// degrees) in the symbol colours when on.
void TstDynamicZWStyle::checkBox()
{
    QFETCH(int, state);
    QFETCH(int, background);
    QFETCH(bool, checked);
    StyleRig rig;
    QStyleOptionButton option;
    option.rect = QRect(2, 2, 40, 40);
    option.state = QStyle::State(state);
    const QImage image = paint(44, 44, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_CheckBox, &option, p);
    });
    QCOMPARE(image.pixelColor(2, 22), rig.color(-57));   // the frame, colour 2 of kind 5
    QCOMPARE(image.pixelColor(8, 8), rig.color(background));
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    const int mark = countColor(image, rig.color(-70), QRect(8, 8, 28, 28));
    QCOMPARE(mark > 20, checked);
    QCOMPARE(countColor(image, rig.color(-70)), mark);
}

void TstDynamicZWStyle::radioButton()
{
    StyleRig rig;
    QStyleOptionButton option;
    option.rect = QRect(2, 2, 40, 40);
    option.state = QStyle::State_Enabled;
    const QImage off = paint(44, 44, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_RadioButton, &option, p);
    });
    // Round: the corners of the option rectangle stay empty.
    QCOMPARE(qAlpha(off.pixel(3, 3)), 0);
    QCOMPARE(off.pixelColor(22, 22), rig.color(-55));
    QCOMPARE(off.pixelColor(22, 3), rig.color(-57));

    option.state |= QStyle::State_On | QStyle::State_HasFocus;
    const QImage on = paint(44, 44, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_RadioButton, &option, p);
    });
    QCOMPARE(on.pixelColor(22, 22), rig.color(-70));   // the filled disc centre
    QCOMPARE(on.pixelColor(22, 7), rig.color(-53));    // focus background around it
}

void TstDynamicZWStyle::slider_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("handleX");
    QTest::newRow("minimum: no first part") << 0 << -55 << -55 << 10;
    QTest::newRow("middle") << 50 << -53 << -55 << 100;
    QTest::newRow("maximum") << 100 << -53 << -53 << 190;
}

// Groove up to the handle centre in -53, the rest in -55, the handle a square in -59.
void TstDynamicZWStyle::slider()
{
    QFETCH(int, position);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, handleX);
    StyleRig rig;
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 200, 20);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = position;
    option.sliderValue = position;
    option.state = QStyle::State_Enabled;
    const QImage image = paint(200, 20, [&](QPainter *p) {
        rig.style.drawComplexControl(QStyle::CC_Slider, &option, p);
    });
    QCOMPARE(image.pixelColor(handleX, 10), rig.color(-59));
    if (position != 0)
        QCOMPARE(image.pixelColor(30, 10), rig.color(left));
    if (position != 100)
        QCOMPARE(image.pixelColor(170, 10), rig.color(right));
    QCOMPARE(image.pixelColor(60, 0), rig.color(-57));  // the frame around the groove
}

// The buttons lie right of the edit field: an upward triangle above, a downward one below.
void TstDynamicZWStyle::spinBox()
{
    StyleRig rig;
    QStyleOptionSpinBox option;
    option.rect = QRect(0, 0, 120, 32);
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QImage image = paint(120, 32, [&](QPainter *p) {
        rig.style.drawComplexControl(QStyle::CC_SpinBox, &option, p);
    });
    const QRect painted = paintedArea(image);
    QVERIFY(!painted.isEmpty());
    QVERIFY(painted.left() > 40);
    const QColor button = rig.color(-63);
    const QColor arrow = rig.color(-70);
    QVERIFY(countColor(image, button) > 20);
    // The upper button's triangle is wide at its foot, the lower one's at its top.
    const int half = 16 / 2;  // buttons of half the height in whole mm: 4 mm (16 pixels)
    const QRect upper(painted.left(), 0, painted.width(), 16);
    const QRect lower = upper.translated(0, 16);
    QVERIFY(countColor(image, arrow, upper.adjusted(0, half, 0, 0)) >
            countColor(image, arrow, upper.adjusted(0, 0, 0, -half)));
    QVERIFY(countColor(image, arrow, lower.adjusted(0, 0, 0, -half)) >
            countColor(image, arrow, lower.adjusted(0, half, 0, 0)));
}

// Without room beside the edit field the buttons take the whole width.
void TstDynamicZWStyle::narrowSpinBox()
{
    StyleRig rig;
    QStyleOptionSpinBox option;
    option.rect = QRect(0, 0, 120, 32);
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    option.buttonSymbols = QAbstractSpinBox::NoButtons;
    option.frame = false;
    const QRect edit =
        rig.style.subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField);
    QCOMPARE(edit.topLeft(), QPoint(0, 0));
    QVERIFY(edit.width() >= 118);
    const QImage image = paint(120, 32, [&](QPainter *p) {
        rig.style.drawComplexControl(QStyle::CC_SpinBox, &option, p);
    });
    QCOMPARE(image.pixelColor(4, 4), rig.color(-63));
}

void TstDynamicZWStyle::header()
{
    StyleRig rig;
    QStyleOptionHeader option;
    option.rect = QRect(0, 0, 120, 24);
    option.state = QStyle::State_Enabled;
    option.text = QStringLiteral("Name");
    option.position = QStyleOptionHeader::End;
    option.palette.setColor(QPalette::Button, QColor(200, 220, 160));
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    const QImage plain = paint(120, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_Header, &option, p);
    });
    QCOMPARE(plain.pixelColor(100, 20), QColor(200, 220, 160));
    QCOMPARE(countColor(plain, rig.color(-70)), 0);
    // The label's text lies at the left of the section.
    const int sectionPixels = countColor(plain, QColor(200, 220, 160), QRect(3, 3, 50, 18));
    QVERIFY(sectionPixels < 50 * 18 - 10);

    // A downward sort indicator at the right of the program's header: a triangle wide at its
    // top; any other header shows none.
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QColor arrow = rig.color(-70);
    QHeaderView otherHeader(Qt::Horizontal);
    const QImage otherSorted = paint(120, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_Header, &option, p, &otherHeader);
    });
    QCOMPARE(countColor(otherSorted, arrow), 0);
    SearchHeader programHeader;
    option.section = 0;
    const QImage sorted = paint(120, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_Header, &option, p, &programHeader);
    });
    QVERIFY(countColor(sorted, arrow, QRect(90, 0, 30, 24)) > 20);
    QCOMPARE(countColor(sorted, arrow, QRect(0, 0, 90, 24)), 0);
    QVERIFY(countColor(sorted, arrow, QRect(90, 0, 30, 12)) >
            countColor(sorted, arrow, QRect(90, 12, 30, 12)));

    // A section without header option: background -84.
    QStyleOption bare;
    bare.rect = QRect(0, 0, 120, 24);
    const QImage empty = paint(120, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_HeaderSection, &bare, p);
    });
    QCOMPARE(empty.pixelColor(60, 12), rig.color(-84));
}

// The search column carries the search glass at its right end, left of a sort triangle, and
// its title keeps clear of both.
void TstDynamicZWStyle::searchSection()
{
    StyleRig rig;
    SearchHeader header;
    QStyleOptionHeader option;
    option.rect = QRect(0, 0, 120, 24);
    option.state = QStyle::State_Enabled;
    option.position = QStyleOptionHeader::End;
    option.palette.setColor(QPalette::Button, QColor(200, 220, 160));
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    const QColor fill = rig.color(-70);
    const auto draw = [&](int section, QStyleOptionHeader::SortIndicator sort, const QString &text) {
        option.section = section;
        option.sortIndicator = sort;
        option.text = text;
        return paint(120, 24, [&](QPainter *p) {
            rig.style.drawControl(QStyle::CE_Header, &option, p, &header);
        });
    };

    QCOMPARE(countColor(draw(1, QStyleOptionHeader::None, QString()), fill), 0);
    const QImage search = draw(2, QStyleOptionHeader::None, QString());
    QVERIFY(countColor(search, fill, QRect(95, 0, 25, 24)) > 10);
    QCOMPARE(countColor(search, fill, QRect(0, 0, 95, 24)), 0);

    // With a sort triangle at the very right the glass moves left by one square.
    const QImage sorted = draw(2, QStyleOptionHeader::SortUp, QString());
    QVERIFY(countColor(sorted, fill, QRect(75, 0, 20, 24)) > 10);
    QVERIFY(countColor(sorted, fill, QRect(97, 0, 23, 24)) > 10);

    // A right-aligned title ends left of both symbols.
    option.textAlignment = Qt::AlignRight;
    const QImage titled = draw(2, QStyleOptionHeader::SortUp, QStringLiteral("Betrag"));
    QCOMPARE(countColor(titled, Qt::black, QRect(79, 0, 41, 24)), 0);
    QVERIFY(countColor(titled, Qt::black) > 10);
}

// A widget implementing the render interface: its kind's records, its side mask, and with
// focus a frame on every side in style 10 even when it wants no border.
void TstDynamicZWStyle::renderInterfaceFrame()
{
    StyleRig rig;
    RenderedFrame widget;
    widget.resize(60, 40);
    QStyleOption option;
    option.initFrom(&widget);
    option.rect = QRect(0, 0, 60, 40);

    const auto frameOf = [&] {
        return paint(60, 40, [&](QPainter *p) {
            rig.style.drawPrimitive(QStyle::PE_Frame, &option, p, &widget);
        });
    };
    const QImage normal = frameOf();
    QCOMPARE(widget.adjusted, 1);
    QCOMPARE(normal.pixelColor(30, 20), rig.color(-55));
    QCOMPARE(normal.pixelColor(0, 20), rig.color(-57));

    widget.sides = 1;
    widget.background = false;
    const QImage leftOnly = frameOf();
    QCOMPARE(leftOnly.pixelColor(30, 20).alpha(), 0);
    // Flat rings are drawn whole as soon as one side bit is set.
    QCOMPARE(leftOnly.pixelColor(59, 20), rig.color(-57));

    widget.border = false;
    QVERIFY(paintedArea(frameOf()).isEmpty());
    widget.focus = true;
    const QImage focused = frameOf();
    // Style 10 runs from colour 2 at the edge to nothing three pixels in: the design's focus
    // colour (-121) as it stands.
    QVERIFY2(near(QColor(focused.pixelColor(0, 20).rgb()), rig.color(-121), 6),
             qPrintable(QColor(focused.pixelColor(0, 20).rgb()).name() + QStringLiteral(" for ") + rig.color(-121).name()));
    QVERIFY(focused.pixelColor(30, 0).alpha() > 200);
    QVERIFY(focused.pixelColor(59, 20).alpha() > 200);

    // Widgets that implement nothing get no frame from the style; a plain-text edit is no text
    // edit.
    QFrame other;
    const QImage none = paint(60, 40, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_Frame, &option, p, &other);
    });
    QVERIFY(paintedArea(none).isEmpty());
    QPlainTextEdit plain;
    const QImage plainFrame = paint(60, 40, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_Frame, &option, p, &plain);
    });
    QVERIFY(paintedArea(plainFrame).isEmpty());
}

void TstDynamicZWStyle::textEditFrame_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("focus");
    QTest::addColumn<int>("background");
    QTest::newRow("editable") << false << false << -55;
    QTest::newRow("editable with focus") << false << true << -53;
    QTest::newRow("read-only") << true << false << -59;
    QTest::newRow("read-only with focus") << true << true << -59;
}

// Text edits are framed as input fields.
void TstDynamicZWStyle::textEditFrame()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, focus);
    QFETCH(int, background);
    StyleRig rig;
    QTextEdit edit;
    edit.setReadOnly(readOnly);
    QStyleOptionFrame option;
    option.rect = QRect(0, 0, 60, 40);
    option.state = QStyle::State_Enabled;
    if (focus)
        option.state |= QStyle::State_HasFocus;
    const QImage image = paint(60, 40, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_Frame, &option, p, &edit);
    });
    QCOMPARE(image.pixelColor(30, 20), rig.color(background));
    QVERIFY(qAlpha(image.pixel(0, 20)) == 255);
}

// The arrow part of a combo box: a button with a downward triangle at the right.
void TstDynamicZWStyle::comboBox()
{
    StyleRig rig;
    QStyleOptionComboBox option;
    option.rect = QRect(0, 0, 120, 30);
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_All;
    const QImage image = paint(120, 30, [&](QPainter *p) {
        rig.style.drawComplexControl(QStyle::CC_ComboBox, &option, p);
    });
    const QRect right(80, 0, 40, 30);
    QVERIFY(countColor(image, rig.color(-63), right) > 20);
    QCOMPARE(countColor(image, rig.color(-63), QRect(0, 0, 60, 30)), 0);
    const int arrow = countColor(image, rig.color(-70));
    QVERIFY(arrow > 5);
    QCOMPARE(countColor(image, rig.color(-70), right), arrow);
}

void TstDynamicZWStyle::menuItem_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("background");
    const int enabled = int(QStyle::State_Enabled);
    QTest::newRow("enabled") << enabled << -25;
    QTest::newRow("selected") << (enabled | int(QStyle::State_Selected)) << -27;
    QTest::newRow("disabled") << 0 << -26;
}

void TstDynamicZWStyle::menuItem()
{
    QFETCH(int, state);
    QFETCH(int, background);
    StyleRig rig;
    rig.design.setValue<quint8>(129, 1);
    QStyleOptionMenuItem option;
    option.rect = QRect(0, 0, 200, 24);
    option.state = QStyle::State(state);
    option.text = QStringLiteral("Open\tCtrl+O");
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.menuHasCheckableItems = false;
    const QImage image = paint(200, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_MenuItem, &option, p);
    });
    QCOMPARE(image.pixelColor(110, 2), rig.color(background));
    // The label after the icon column (4 + 16 + 4 pixels), drawn as it stands: the shortcut
    // after the tab shows beside it, as in the toolkit's own context menus.
    const QRect label(24, 0, 50, 24);
    QVERIFY(countColor(image, rig.color(background), label) < label.width() * label.height() - 10);
    const QRect shortcut(80, 0, 40, 24);
    QVERIFY(countColor(image, rig.color(background), shortcut) < shortcut.width() * shortcut.height() - 10);
}

// The key label of a program menu's row ends the item's offset (half of what the height leaves
// beside the icon) before the item's right edge.
void TstDynamicZWStyle::menuKeyColumn()
{
    StyleRig rig;
    rig.design.setValue<quint8>(129, 1);
    rig.design.setValue<double>(264, 2.0);  // the menu's frame: 8 pixels on either side
    KeyedMenu menu;
    QStyleOptionMenuItem option;
    option.rect = QRect(0, 0, 200, 24);
    option.state = QStyle::State_Enabled;
    option.text = QStringLiteral("Open");
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.menuHasCheckableItems = false;
    option.font = QFont(QStringLiteral("DejaVu Sans"), 11);
    const QImage image = paint(200, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_MenuItem, &option, p, &menu);
    });
    const QColor background = rig.color(-25);
    int rightmost = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) != 0 && image.pixelColor(x, y).rgb() != background.rgb())
                rightmost = x;
    const int offset = (24 - 16) / 2;
    QVERIFY2(rightmost >= 199 - offset - 2 && rightmost <= 199 - offset, QByteArray::number(rightmost));
}

// Tabs: the selected one shows its pattern, the others only their frame.
void TstDynamicZWStyle::tabShape()
{
    StyleRig rig;
    rig.design.setValue<quint8>(126, 1);
    rig.design.setValue<quint8>(116, 1);
    rig.design.setValue<double>(432, 0.25);
    QStyleOptionTab option;
    option.rect = QRect(0, 0, 80, 24);
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    const QImage selected = paint(80, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_TabBarTabShape, &option, p);
    });
    QCOMPARE(selected.pixelColor(40, 12), rig.color(-1));
    // The frame's bottom edge lies below the tab.
    QVERIFY(qAlpha(selected.pixel(0, 12)) == 255);
    QCOMPARE(selected.pixelColor(40, 23), rig.color(-1));

    option.state = QStyle::State_Enabled;
    const QImage other = paint(80, 24, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_TabBarTabShape, &option, p);
    });
    QVERIFY(paintedArea(other).isEmpty());
}

// Branch lines of an item with a sibling below: through the whole height and to the right.
void TstDynamicZWStyle::branchLines()
{
    StyleRig rig;
    QStyleOption option;
    option.rect = QRect(0, 0, 20, 20);
    option.state = QStyle::State_Item | QStyle::State_Sibling;
    const QImage item = paint(20, 20, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, p);
    });
    const QColor line = rig.color(-91);
    QCOMPARE(item.pixelColor(10, 0), line);
    QCOMPARE(item.pixelColor(10, 19), line);
    QCOMPARE(item.pixelColor(19, 10), line);
    QCOMPARE(qAlpha(item.pixel(5, 10)), 0);

    option.state = QStyle::State_Item;
    const QImage last = paint(20, 20, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, p);
    });
    QCOMPARE(qAlpha(last.pixel(10, 15)), 0);
    QCOMPARE(last.pixelColor(10, 5), line);
}

void TstDynamicZWStyle::branchPictures_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("itemOpen");
    QTest::addColumn<QColor>("expected");
    const int children = int(QStyle::State_Item | QStyle::State_Children);
    QTest::newRow("closed branch") << children << 20 << false << QColor(Qt::red);
    QTest::newRow("open branch") << int(children | QStyle::State_Open) << 20 << false << QColor(Qt::green);
    QTest::newRow("item not yet opened") << int(QStyle::State_Item) << 20 << false << QColor(Qt::red);
    QTest::newRow("item shown open") << int(QStyle::State_Item) << 20 << true << QColor(Qt::green);
    QTest::newRow("leaf item") << int(QStyle::State_Item | QStyle::State_Sibling) << 0 << false << QColor();
}

// A tree's own pictures stand for its branches, also for an item whose children have not come yet;
// a leaf keeps the lines.
void TstDynamicZWStyle::branchPictures()
{
    QFETCH(int, state);
    QFETCH(int, x);
    QFETCH(bool, itemOpen);
    QFETCH(QColor, expected);
    StyleRig rig;
    const QByteArray model = iconModelRecord();
    const ZWQbcsmodico iconModel(model.constData());
    IconContainer icons(&iconModel, QDir::tempPath(), nullptr, nullptr);
    icons.insertIcon(squareIcon(QStringLiteral("zu"), Qt::red));
    icons.insertIcon(squareIcon(QStringLiteral("offen"), Qt::green));
    rig.style.setIconContainer(&icons);
    PictureTree tree;
    tree.itemOpen = itemOpen;
    QStyleOption option;
    option.rect = QRect(x, 0, 20, 20);
    option.state = QStyle::State(state);
    const QImage image = paint(x + 20, 20, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_IndicatorBranch, &option, p, &tree);
    });
    if (expected.isValid()) {
        QCOMPARE(image.pixelColor(x + 8, 10), expected);
        QCOMPARE(countColor(image, rig.color(-91)), 0);
    } else {
        QCOMPARE(image.pixelColor(x + 10, 19), rig.color(-91));
    }
}

void TstDynamicZWStyle::splitter_data()
{
    QTest::addColumn<bool>("windowArea");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("colour");
    QTest::newRow("plain splitter") << false << false << -109;
    QTest::newRow("window area") << true << false << -109;
    QTest::newRow("blocked window area") << true << true << -110;
}

void TstDynamicZWStyle::splitter()
{
    QFETCH(bool, windowArea);
    QFETCH(bool, blocked);
    QFETCH(int, colour);
    StyleRig rig;
    rig.design.setValue<quint8>(113, 1);
    std::unique_ptr<QSplitter> splitter;
    if (windowArea) {
        auto layout = std::make_unique<LiniarLayout>(7u, 1, nullptr, Qt::Horizontal, false);
        layout->setBlocked(blocked);
        splitter = std::move(layout);
    } else {
        splitter = std::make_unique<QSplitter>(Qt::Horizontal);
    }
    splitter->addWidget(new QWidget);  // owned by the splitter
    splitter->addWidget(new QWidget);  // owned by the splitter
    QStyleOption option;
    option.rect = QRect(0, 0, 6, 40);
    option.state = QStyle::State_Horizontal;
    const QImage image = paint(6, 40, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_Splitter, &option, p, splitter->handle(1));
    });
    QCOMPARE(image.pixelColor(3, 20), rig.color(colour));
}

// The tool bar panel has the kind-2 background colour.
void TstDynamicZWStyle::toolBarPanel()
{
    StyleRig rig;
    rig.design.setValue<quint8>(129, 1);
    QStyleOptionToolBar option;
    option.rect = QRect(0, 0, 80, 30);
    const QImage image = paint(80, 30, [&](QPainter *p) {
        rig.style.drawPrimitive(QStyle::PE_PanelToolBar, &option, p);
    });
    QCOMPARE(image.pixelColor(40, 15), rig.color(-23));
    QVERIFY(image.pixelColor(40, 15) != QColor(Qt::red));
}

// A failing drawing is written to the debug output; the rest is painted all the same.
void TstDynamicZWStyle::rendererErrorIsReported()
{
    StyleRig rig;
    rig.design.setValue<quint8>(122, 2);  // an unknown pattern kind
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 40, 40);
    option.state = QStyle::State_Enabled;
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral(
                             "^ZWRenderer errorno -1 Zu zeichnendes Symbol/Muster wurde nicht "
                             "erkannt\\. .*dynamiczwstyle\\.cpp \\d+$")));
    const QImage image = paint(40, 40, [&](QPainter *p) {
        rig.style.drawControl(QStyle::CE_CheckBox, &option, p);
    });
    QCOMPARE(image.pixelColor(0, 20), rig.color(-57));
    QCOMPARE(image.pixelColor(20, 20).alpha(), 0);
}

void TstDynamicZWStyle::metrics()
{
    StyleRig rig;
    rig.style.setFactors(1.3, 1.5);
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_SmallIconSize), 24);  // 4 mm x 1.5
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_ScrollBarExtent), 12);
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_TabBarTabHSpace), 12);
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_MenuHMargin), 0);
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_HeaderMargin), 2);
    rig.style.setWideCharWidth(500);
    QCOMPARE(rig.style.pixelMetric(QStyle::PM_ToolBarExtensionExtent), 500);
    QCOMPARE(rig.style.headerInsetMm(), 0.5f);

    // A new resolution of the same renderer converts the header inset anew.
    rig.renderer.setFactors(0.5, 0.5);
    rig.style.setRenderer(&rig.renderer);
    QCOMPARE(rig.style.headerInsetMm(), 1.0f);
}

// Real widgets drawn through the style: a checked box shows its mark, a slider its handle.
void TstDynamicZWStyle::realWidgets()
{
    StyleRig rig;
    QCheckBox box;
    box.setStyle(&rig.style);
    box.resize(40, 40);
    box.setChecked(true);
    const QImage checked = box.grab().toImage();
    QVERIFY(countColor(checked, rig.color(-70)) > 10);
    box.setChecked(false);
    QCOMPARE(countColor(box.grab().toImage(), rig.color(-70)), 0);

    QSlider slider(Qt::Horizontal);
    slider.setStyle(&rig.style);
    slider.setRange(0, 10);
    slider.setValue(10);
    slider.resize(200, 20);
    const QImage image = slider.grab().toImage();
    QVERIFY(image.save(QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral("style_slider.png"))));
    QCOMPARE(image.pixelColor(100, 10), rig.color(-53));
    QVERIFY(countColor(image, rig.color(-59)) > 50);
}

// The controls of the style side by side, kept beside the test executable for people to look at.
void TstDynamicZWStyle::contactSheet()
{
    StyleRig rig;
    rig.design.setValue<quint8>(126, 'e');
    rig.design.setValue<quint8>(116, 3);
    rig.design.setValue<double>(432, 0.5);
    rig.design.setValue<double>(424, 1.0);
    rig.design.setValue<quint8>(129, 1);
    QImage sheet(520, 200, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    const auto at = [&painter](int x, int y, const std::function<void()> &draw) {
        painter.save();
        painter.translate(x, y);
        draw();
        painter.restore();
    };
    const QStyle::State enabled = QStyle::State_Enabled;
    const QStyle::State boxStates[] = {enabled, enabled | QStyle::State_On,
                                       enabled | QStyle::State_HasFocus, QStyle::State_None};
    for (int i = 0; i < 4; ++i) {
        QStyleOptionButton box;
        box.rect = QRect(0, 0, 24, 24);
        box.state = boxStates[i];
        at(10 + 34 * i, 10, [&] { rig.style.drawControl(QStyle::CE_CheckBox, &box, &painter); });
        at(10 + 34 * i, 44, [&] { rig.style.drawControl(QStyle::CE_RadioButton, &box, &painter); });
    }
    for (int i = 0; i < 3; ++i) {
        QStyleOptionSlider slider;
        slider.rect = QRect(0, 0, 150, 16);
        slider.orientation = Qt::Horizontal;
        slider.maximum = 100;
        slider.sliderPosition = 50 * i;
        slider.state = enabled;
        at(160, 10 + 24 * i, [&] { rig.style.drawComplexControl(QStyle::CC_Slider, &slider, &painter); });
    }
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 120, 32);
    spin.state = enabled;
    spin.subControls = QStyle::SC_All;
    at(330, 10, [&] { rig.style.drawComplexControl(QStyle::CC_SpinBox, &spin, &painter); });
    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 120, 30);
    combo.state = enabled;
    combo.subControls = QStyle::SC_All;
    at(330, 50, [&] { rig.style.drawComplexControl(QStyle::CC_ComboBox, &combo, &painter); });
    QStyleOptionHeader header;
    header.rect = QRect(0, 0, 140, 24);
    header.state = enabled;
    header.text = QStringLiteral("Name");
    header.sortIndicator = QStyleOptionHeader::SortUp;
    header.position = QStyleOptionHeader::Beginning;
    header.palette.setColor(QPalette::Button, QColor(200, 220, 160));
    at(10, 100, [&] { rig.style.drawControl(QStyle::CE_Header, &header, &painter); });
    QStyleOptionTab tab;
    tab.rect = QRect(0, 0, 80, 24);
    tab.state = enabled | QStyle::State_Selected;
    at(170, 100, [&] { rig.style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter); });
    tab.state = enabled;
    at(252, 100, [&] { rig.style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter); });
    QStyleOptionMenuItem item;
    item.rect = QRect(0, 0, 140, 24);
    item.state = enabled | QStyle::State_Selected;
    item.text = QStringLiteral("Open");
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    item.checked = true;
    at(10, 140, [&] { rig.style.drawControl(QStyle::CE_MenuItem, &item, &painter); });
    painter.end();

    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("style_contact_sheet.png"));
    QVERIFY(sheet.save(path));
    qInfo("style contact sheet: %s", qPrintable(path));
    const QImage saved(path);
    // The checked radio button's disc centre, the unchecked one's plain background.
    QCOMPARE(saved.pixelColor(10 + 34 + 12, 44 + 12), rig.color(-70));
    QCOMPARE(saved.pixelColor(10 + 12, 44 + 12), rig.color(-55));
}

KRS_TEST_MAIN(TstDynamicZWStyle)
#include "tst_dynamiczwstyle.moc"
