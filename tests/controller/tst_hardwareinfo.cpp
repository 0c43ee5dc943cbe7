#include "krstest.h"

#include "contextfixture.h"
#include "controller/appcontroller.h"
#include "controller/screeninventory.h"
#include "service/globalcontext.h"

#include <cstring>
#include <limits>

namespace {

using Screen = ScreenInventory::Screen;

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

// The record bytes the fill must give: the header and offsets 9-21 as they were, the rest
// written field by field.
QByteArray expectedRecord(const QByteArray &before, quint8 flags, quint8 count, quint8 index,
                          double dpiX, double dpiY, double width, double height, QSize available,
                          int scrollBar)
{
    QByteArray record = before;
    const auto put = [&record](int offset, auto value) {
        std::memcpy(record.data() + offset, &value, sizeof value);
    };
    const double mmX = 25.4 / dpiX;
    const double mmY = 25.4 / dpiY;
    put(8, flags);
    put(22, count);
    put(23, index);
    put(24, dpiX);
    put(32, dpiY);
    put(40, width);
    put(48, height);
    put(56, mmX);
    put(64, mmY);
    put(72, width * mmX);
    put(80, height * mmY);
    put(88, available.width() * mmX);
    put(96, available.height() * mmY);
    put(104, scrollBar * mmX);
    return record;
}

// A record as a fresh record object holds it, with marks in the bytes the fill leaves alone.
QByteArray recordBefore()
{
    ZWQbcrbhwinfo record;
    QByteArray bytes(record.getPackage(), 112);
    for (int offset = 9; offset <= 21; ++offset)
        bytes[offset] = char(0xA0 + offset);
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(ScreenInventory)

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
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("warned");

    const QByteArray before = recordBefore();

    ScreenInventory one;
    one.screens = {screen("DP-1", QSize(1920, 1040), 96, 96)};
    one.desktopSize = QSize(1920, 1080);
    one.scrollBarExtent = 17;
    // 25.4 / 96 = 0.264583 mm per pixel; 1920 pixels available are 508 mm.
    QTest::newRow("one screen at 96 dpi")
        << one << expectedRecord(before, 3, 1, 0, 96, 96, 1920, 1040, QSize(1920, 1040), 17)
        << false;

    ScreenInventory two;
    two.screens = {screen("DP-1", QSize(1920, 1040), 96, 96),
                   screen("HDMI-1", QSize(1600, 1200), 120, 110)};
    two.referenceScreen = 1;
    two.desktopSize = QSize(3520, 1200);
    two.scrollBarExtent = 16;
    // Side by side: the widths add up, the smaller height counts; the reference gives the
    // resolution and the available area.
    QTest::newRow("two screens side by side")
        << two << expectedRecord(before, 3, 2, 1, 120, 110, 3520, 1040, QSize(1600, 1200), 16)
        << false;

    ScreenInventory desktop = two;
    desktop.virtualDesktop = true;
    desktop.referenceScreen = 0;
    QTest::newRow("virtual desktop")
        << desktop << expectedRecord(before, 7, 2, 0, 96, 96, 3520, 1200, QSize(1920, 1040), 16)
        << false;

    ScreenInventory outside = two;
    outside.referenceScreen = -4;
    QTest::newRow("negative reference counts as 0")
        << outside << expectedRecord(before, 3, 2, 0, 96, 96, 3520, 1040, QSize(1920, 1040), 16)
        << false;
    outside.referenceScreen = 9;
    QTest::newRow("reference beyond the list counts as 0")
        << outside << expectedRecord(before, 3, 2, 0, 96, 96, 3520, 1040, QSize(1920, 1040), 16)
        << false;

    ScreenInventory zero;
    zero.screens = {screen("VNC", QSize(1024, 768), 0, 0)};
    zero.scrollBarExtent = 16;
    QTest::newRow("screen reports 0 dpi")
        << zero << expectedRecord(before, 3, 1, 0, 96, 96, 1024, 768, QSize(1024, 768), 16)
        << true;

    ScreenInventory oneAxis;
    oneAxis.screens = {screen("Odd", QSize(800, 600), 100,
                              std::numeric_limits<double>::quiet_NaN())};
    QTest::newRow("one axis without resolution")
        << oneAxis << expectedRecord(before, 3, 1, 0, 100, 96, 800, 600, QSize(800, 600), 0)
        << true;

    ScreenInventory none;
    none.scrollBarExtent = 16;
    QTest::newRow("no screen")
        << none
        << expectedRecord(before, 3, 0, 0, 96, 96, 0, std::numeric_limits<int>::max(), QSize(), 16)
        << true;
}

// Offsets checked byte by byte; the header and offsets 9-21 keep what they held.
void TstHardwareInfo::fill()
{
    QFETCH(ScreenInventory, inventory);
    QFETCH(QByteArray, expected);
    QFETCH(bool, warned);

    ContextFixture fixture;
    QByteArray record = recordBefore();
    AppController::fillHardwareInfo(record.data(), inventory, fixture.context()->getLogger());
    for (int offset = 0; offset < 112; ++offset)
        QVERIFY2(record.at(offset) == expected.at(offset),
                 qPrintable(QStringLiteral("byte %1").arg(offset)));
    QCOMPARE(fixture.log().contains(QStringLiteral("es wird mit 96 dpi gerechnet")), warned);

    // Installed, the record drives the conversions without dividing by zero.
    ZWQbcrbhwinfo installed(record.constData());
    fixture.context()->setModel(GlobalContext::HardwareInfo, &installed, false);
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
    AppController::fillHardwareInfo(record.data(), inventory, nullptr);
    ZWQbcrbhwinfo filled(record.constData());
    QCOMPARE(int(filled.value<quint8>(22)), inventory.screens.size());
    QVERIFY(filled.value<double>(56) > 0.0);
    QVERIFY(std::isfinite(filled.value<double>(56)));
}

KRS_TEST_MAIN(TstHardwareInfo)
#include "tst_hardwareinfo.moc"
