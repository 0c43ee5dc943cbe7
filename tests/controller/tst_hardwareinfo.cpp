/*
 * Checks how AppController::fillHardwareInfo() turns a ScreenInventory into the 112-byte hardware
 * record, and what it logs on the way. The inventories are built by hand, so the results can be
 * worked out without a display; each data row pairs one with its Expected values and with whether
 * the 96 dpi warning must appear. The fill starts from a record with marked bytes, which show up a
 * write in the wrong place, and the result is read back by offset. Further tests compare the
 * logged report and run the fill on the screens Qt itself finds.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "service/globalcontext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Screen = ScreenInventory::Screen;

// The values depend on each other: the full size is the available one plus 40 rows, the single
// resolution is the mean of both axes, and the physical width follows from the horizontal one.
// 1600 pixels at 120 dpi give 1600 * 25.4 / 120 = 338.667 mm. A dpiX of 0 makes that width
// infinite.
Screen screen(const QString &name, QSize available, double dpiX, double dpiY)
{
    Screen entry;
    entry.name = name;
    entry.physicalSize = QSizeF(available.width() * 25.4 / dpiX, 300.0);
    entry.size = available + QSize(0, 40);
    entry.availableSize = available;
    entry.virtualSize = QSize(3840, 1200);
    entry.physicalDpi = (dpiX + dpiY) / 2;
    entry.physicalDpiX = dpiX;
    entry.physicalDpiY = dpiY;
    entry.logicalDpiX = 96;
    entry.logicalDpiY = 96;
    entry.devicePixelRatio = 1.25;
    entry.refreshRate = 59.95;
    return entry;
}

// What the fill must write, worked out by hand: 25.4 mm to the inch, so a pixel at d dpi is
// 25.4 / d mm wide, and a length in pixels times that gives millimetres.
struct Expected
{
    // 3 in the rows without a virtual desktop and 7 with one, so the virtual desktop adds the bit
    // of value 4.
    quint8 flags;
    quint8 count;
    // The reference screen as the fill uses it, after an index outside the list has become 0.
    quint8 index;
    double dpiX;
    double dpiY;
    double width;
    double height;
    double mmX;
    double mmY;
    double widthMm;
    double heightMm;
    double availableWidthMm;
    double availableHeightMm;
    double scrollBarMm;
};

// Equal to twelve significant digits: the written-out numbers are rounded.
bool near(double actual, double expected)
{
    // Below 1 the tolerance is a fixed 1e-12, so an expected 0 can still be met. A NaN result
    // compares false and fails.
    return std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected));
}

// A record as a fresh record object holds it, with marks in the bytes the fill leaves alone.
QByteArray recordBefore()
{
    ZWQbcrbhwinfo record;
    QByteArray bytes(record.getPackage(), 112);
    // The 13 bytes get the distinct values 0xA9 to 0xB5. Over zeros, a fill that cleared them
    // would go unnoticed.
    for (int offset = 9; offset <= 21; ++offset)
        bytes[offset] = char(0xA0 + offset);
    return bytes;
}

} // namespace

// QTest carries the columns in QVariant, which needs both types declared. The macro must stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScreenInventory)
Q_DECLARE_METATYPE(Expected)

class TstHardwareInfo : public QObject
{
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void screenReport();
    void fromTheToolkit();
};

void TstHardwareInfo::fill_data()
{
    QTest::addColumn<ScreenInventory>("inventory");
    QTest::addColumn<Expected>("expected");
    QTest::addColumn<bool>("warned");

    ScreenInventory one;
    one.screens = {screen("DP-1", QSize(1920, 1040), 96, 96)};
    one.desktopSize = QSize(1920, 1080);
    // Gives the last number of the row: 17 * 0.264583 = 4.497917 mm.
    one.scrollBarExtent = 17;
    // 25.4 / 96 = 0.264583 mm per pixel; 1920 pixels available are 508 mm.
    QTest::newRow("one screen at 96 dpi")
        << one
        << Expected{3, 1, 0, 96, 96, 1920, 1040, 0.264583333333333, 0.264583333333333, 508, 275.166666666667,
                    508, 275.166666666667, 4.49791666666667}
        << false;

    ScreenInventory two;
    two.screens = {screen("DP-1", QSize(1920, 1040), 96, 96),
                   screen("HDMI-1", QSize(1600, 1200), 120, 110)};
    two.referenceScreen = 1;
    two.desktopSize = QSize(3520, 1200);
    // The scroll bar is converted with the horizontal pixel width of the reference: 16 * 25.4 /
    // 120 = 3.386667 mm. The vertical 110 dpi would give 3.694545.
    two.scrollBarExtent = 16;
    // Side by side: the widths add up, the smaller height counts; the reference gives the
    // resolution and the available area.
    QTest::newRow("two screens side by side")
        << two
        << Expected{3, 2, 1, 120, 110, 3520, 1040, 0.211666666666667, 0.230909090909091, 745.066666666667,
                    240.145454545455, 338.666666666667, 277.090909090909, 3.38666666666667}
        << false;

    // With a virtual desktop the height is that of desktopSize, 1200 and not the smaller 1040, so
    // 1200 * 25.4 / 96 = 317.5 mm. Resolution and available area still come from the reference,
    // here screen 0.
    ScreenInventory desktop = two;
    desktop.virtualDesktop = true;
    desktop.referenceScreen = 0;
    QTest::newRow("virtual desktop")
        << desktop
        << Expected{7, 2, 0, 96, 96, 3520, 1200, 0.264583333333333, 0.264583333333333, 931.333333333333, 317.5,
                    508, 275.166666666667, 4.23333333333333}
        << false;

    // Both bad indexes must give what reference 0 gives, with 0 written as the index. Picking the
    // second screen by mistake would show as 120 dpi.
    ScreenInventory outside = two;
    outside.referenceScreen = -4;
    const Expected firstScreen{3, 2, 0, 96, 96, 3520, 1040, 0.264583333333333, 0.264583333333333,
                               931.333333333333, 275.166666666667, 508, 275.166666666667, 4.23333333333333};
    QTest::newRow("negative reference counts as 0") << outside << firstScreen << false;
    outside.referenceScreen = 9;
    QTest::newRow("reference beyond the list counts as 0") << outside << firstScreen << false;

    // 25.4 / 0 would be an infinite pixel width, so 96 dpi is expected on both axes, together with
    // the warning.
    ScreenInventory zero;
    zero.screens = {screen("VNC", QSize(1024, 768), 0, 0)};
    zero.scrollBarExtent = 16;
    QTest::newRow("screen reports 0 dpi")
        << zero
        << Expected{3, 1, 0, 96, 96, 1024, 768, 0.264583333333333, 0.264583333333333, 270.933333333333, 203.2,
                    270.933333333333, 203.2, 4.23333333333333}
        << true;

    // The fallback works per axis: the width keeps its 100 dpi, 25.4 / 100 = 0.254 mm per pixel,
    // and only the height uses 96. NaN is equal to nothing, so a plain comparison with 0 would
    // miss it.
    ScreenInventory oneAxis;
    oneAxis.screens = {screen("Odd", QSize(800, 600), 100,
                              std::numeric_limits<double>::quiet_NaN())};
    QTest::newRow("one axis without resolution")
        << oneAxis
        << Expected{3, 1, 0, 100, 96, 800, 600, 0.254, 0.264583333333333, 203.2, 158.75, 203.2, 158.75, 0}
        << true;

    // The scroll bar still converts at 96 dpi, 16 * 0.264583 = 4.233333 mm, and the warning is due
    // here as well.
    ScreenInventory none;
    none.scrollBarExtent = 16;
    // No screen: no width, the height search's start value, and the invalid size -1 x -1.
    QTest::newRow("no screen")
        << none
        << Expected{3, 0, 0, 96, 96, 0, 2147483647, 0.264583333333333, 0.264583333333333, 0, 568188381.602083,
                    -0.264583333333333, -0.264583333333333, 4.23333333333333}
        << true;
}

// Every field at its offset; the header and offsets 9-21 keep what they held.
void TstHardwareInfo::fill()
{
    QFETCH(ScreenInventory, inventory);
    QFETCH(Expected, expected);
    QFETCH(bool, warned);

    ContextFixture fixture;
    const QByteArray before = recordBefore();
    // Shares the bytes of before until data() detaches it, so the fill cannot change the copy it
    // is compared with.
    QByteArray record = before;
    AppController::fillHardwareInfo(record.data(), inventory, fixture.context()->getLogger());
    QCOMPARE(record.left(8), before.left(8));
    QCOMPARE(record.mid(9, 13), before.mid(9, 13));
    const ZWQbcrbhwinfo filled(record.constData());
    QCOMPARE(filled.value<quint8>(8), expected.flags);
    QCOMPARE(filled.value<quint8>(22), expected.count);
    QCOMPARE(filled.value<quint8>(23), expected.index);
    // The real numbers follow each other every 8 bytes from 24 on; the last one, at 104, ends with
    // the record at 112.
    const QList<QPair<int, double>> reals = {
        {24, expected.dpiX},     {32, expected.dpiY},          {40, expected.width},
        {48, expected.height},   {56, expected.mmX},           {64, expected.mmY},
        {72, expected.widthMm},  {80, expected.heightMm},      {88, expected.availableWidthMm},
        {96, expected.availableHeightMm}, {104, expected.scrollBarMm},
    };
    for (const auto &real : reals) {
        const double actual = filled.value<double>(real.first);
        QVERIFY2(near(actual, real.second), qPrintable(QStringLiteral("offset %1: %2, expected %3")
                                                           .arg(real.first)
                                                           .arg(actual, 0, 'g', 17)
                                                           .arg(real.second, 0, 'g', 17)));
    }
    // Checked both ways: a warning for a screen with proper resolution fails the row just as a
    // missing one does.
    QCOMPARE(fixture.log().contains(QStringLiteral("es wird mit 96 dpi gerechnet")), warned);

    // Installed, the record drives the conversions without dividing by zero.
    ZWQbcrbhwinfo installed(record.constData());
    fixture.context()->setModel(GlobalContext::HardwareInfo, &installed, false);
    // Worked out from the resolution in the record and not from the field at 56. At 96 dpi, 100 mm
    // are 100 / 0.264583 = 377.95 pixels before rounding.
    const double mmX = 25.4 / installed.value<double>(24);
    QCOMPARE(fixture.context()->mmToPixelX(100.0), GlobalContext::roundToInt(100.0 / mmX));
}

void TstHardwareInfo::screenReport()
{
    ScreenInventory two;
    two.screens = {screen("DP-1", QSize(1920, 1040), 96, 96),
                   screen("HDMI-1", QSize(1600, 1200), 120, 110)};
    two.referenceScreen = 1;
    ContextFixture fixture;
    QByteArray record = recordBefore();
    AppController::fillHardwareInfo(record.data(), two, fixture.context()->getLogger());

    // The texts are matched letter by letter, so their spelling counts. The second monitor lists
    // only the values that differ from the first or mark its place, and other lines may stand
    // between those named here.
    const QStringList expected = {
        "## Begin Screen Infos ##",
        "Infos zu Monitor Nr.: DP-1",
        "Phys. Size [mm] (w / h): 508 / 300",
        "Size [Pixel] (w / h): 1920 / 1080",
        "Available Resulution [Pixel] (w / h): 1920 / 1040",
        "Virt. Resulution [Pixel] (w / h): 3840 / 1200",
        "DPI HW (w / h): 96 / 96",
        "DPI LOG (w / h): 96 / 96",
        "PixelRatio: 1.25",
        "RefrashRate: 59.95",
        "Infos zu Monitor Nr.: HDMI-1",
        "Phys. Size [mm] (w / h): 338.667 / 300",
        "DPI HW (w / h): 120 / 110",
        "## End Screen Infos ##",
        "HW DPI :115x:120 y:110",
        "Log DPI x:96 y:96",
        "HW 1 Punkt in mm x:0.211667 y:0.230909",
        "Gesamt Pixel (width / height): 3520 / 1040",
        "Pixel vom Monitor 1 (width / height): 1600 / 1200",
    };
    const QString log = fixture.log();
    int from = 0;
    for (const QString &line : expected) {
        // Each search starts behind the previous match, so a line that stands too early in the log
        // counts as missing.
        const int at = log.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing or out of order: ") + line));
        from = at + line.size();
    }
}

// The toolkit's screens (the offscreen platform has one) give a usable record.
void TstHardwareInfo::fromTheToolkit()
{
    const ScreenInventory inventory = ScreenInventory::current(nullptr);
    QVERIFY(!inventory.screens.isEmpty());
    QCOMPARE(inventory.referenceScreen, 0);
    QVERIFY(inventory.scrollBarExtent > 0);
    QByteArray record = recordBefore();
    // The inventory was read without a logger and the fill gets none either, so neither may depend
    // on one.
    AppController::fillHardwareInfo(record.data(), inventory, nullptr);
    ZWQbcrbhwinfo filled(record.constData());
    QCOMPARE(int(filled.value<quint8>(22)), inventory.screens.size());
    // A resolution of 0 would make the pixel width infinite, which passes the check for greater
    // than 0; hence the second check.
    QVERIFY(filled.value<double>(56) > 0.0);
    QVERIFY(std::isfinite(filled.value<double>(56)));
}

KRS_TEST_MAIN(TstHardwareInfo)
#include "tst_hardwareinfo.moc"
