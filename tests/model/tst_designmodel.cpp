/*
 * Feeds hand-built binary records to DesignModel and ButtonModel and checks what comes out of
 * them. With a context that has a pixel size, lengths are snapped to whole pixels; with a null
 * context the doubles come through unchanged, which the frame and pattern tests rely on. Those two
 * use a record whose values name their own offsets, so an expected offset is at once the expected
 * value. Kinds without a design are expected to leave the target as it was and, for some of them,
 * to send one error through the notifier.
 */
#include "krstest.h"
#include "contextfixture.h"

#include "model/buttonmodel.h"
#include "model/designfile.h"
#include "model/designmodel.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "service/errornotifier.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The first four bytes hold the record's own length in host byte order, which decides how much of
// it DesignModel takes. The bytes at 4 and 5 are the group letter and number, the rest is zero.
QByteArray record(int size, char group, int number)
{
    QByteArray bytes(size, '\0');
    const quint32 lenc = quint32(size);
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// data() detaches the array first, so a copy sharing its bytes is not changed. offset plus
// sizeof(T) must lie within the array.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A design record whose every style byte is its own offset and every double its offset / 1000
// (0.144 .. 0.552 mm), so each value read can be traced to where it came from.
QByteArray tracedDesign()
{
    QByteArray bytes = record(648, 's', 2);
    // Offsets from 128 on do not fit a signed char; the tests read them back as quint8, so 135 is
    // 135 again.
    for (int offset = 104; offset < 144; ++offset)
        bytes[offset] = char(offset);
    for (int offset = 144; offset < 560; offset += 8)
        put<double>(bytes, offset, offset / 1000.0);
    return bytes;
}

} // namespace

class TstDesignModel : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores arguments as QVariants and needs the enum registered for that, before the
    // first spy is made.
    void initTestCase() { qRegisterMetaType<krsGlobals::MessageType>(); }
    void designSnapping_data();
    void designSnapping();
    void buttonSnapping();
    void frameDesign_data();
    void frameDesign();
    void patternDesign_data();
    void patternDesign();
    void programDesign();
    void shortAndLongRecords();
};

// Snapping at 0.25 mm per pixel horizontally and 0.3 vertically ("both" takes 0.3).
void TstDesignModel::designSnapping_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("snapped");
    // The length is divided by the pixel size, rounded and multiplied back: 0.4 / 0.3 = 1.33 gives
    // one pixel, 0.3.
    QTest::newRow("144 both, below 1.5 px") << 144 << 0.4 << 0.3;
    QTest::newRow("344 both") << 344 << 1.0 << 0.9;
    QTest::newRow("368 both") << 368 << 2.0 << 2.1;
    QTest::newRow("376 horizontal") << 376 << 0.4 << 0.5;
    // Exactly 2.5 pixels, which rounds up to 3 and gives 0.75.
    QTest::newRow("392 horizontal") << 392 << 0.625 << 0.75;
    QTest::newRow("384 vertical") << 384 << 0.4 << 0.3;
    QTest::newRow("400 vertical") << 400 << 1.0 << 0.9;
    QTest::newRow("408 both") << 408 << 0.16 << 0.3;
    QTest::newRow("456 both") << 456 << 3.0 << 3.0;
    QTest::newRow("464 horizontal") << 464 << 0.4 << 0.5;
    QTest::newRow("472 vertical") << 472 << 0.4 << 0.3;
    QTest::newRow("544 horizontal") << 544 << 1.1 << 1.0;
    QTest::newRow("552 vertical") << 552 << 1.1 << 1.2;
    // 0.1 is less than half a pixel in either direction, so snapping it would show.
    QTest::newRow("352 shadow strength kept") << 352 << 0.1 << 0.1;
    QTest::newRow("360 kept") << 360 << 0.03 << 0.03;
    QTest::newRow("0.0 stays 0.0") << 240 << 0.0 << 0.0;
    // A value that is no usable length reads as 0 rather than being rounded to pixels.
    QTest::newRow("negative becomes 0") << 240 << -2.0 << 0.0;
    QTest::newRow("not a number becomes 0") << 240 << std::numeric_limits<double>::quiet_NaN() << 0.0;
    QTest::newRow("infinity becomes 0") << 240 << std::numeric_limits<double>::infinity() << 0.0;
}

void TstDesignModel::designSnapping()
{
    QFETCH(int, offset);
    QFETCH(double, value);
    QFETCH(double, snapped);
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.3);
    QByteArray bytes = record(648, 's', 2);
    put<double>(bytes, offset, value);
    const DesignModel model(bytes.constData(), fixture.context());
    // Pixel multiples such as 3 * 0.3 are not exact in binary, hence the tolerance. A NaN result
    // makes the comparison false and so fails.
    QVERIFY2(std::abs(model.value<double>(offset) - snapped) < 1e-9,
             qPrintable(QString::number(model.value<double>(offset), 'g', 17)));
}

void TstDesignModel::buttonSnapping()
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.3);
    QByteArray bytes = record(304, 's', 5);
    put<double>(bytes, 136, 0.17); // corner radius: kept
    put<double>(bytes, 144, 3.6);  // font height: vertical, 12 px
    put<double>(bytes, 152, 0.2);  // both: one pixel
    put<double>(bytes, 160, 5.0);  // both: 16.67 px -> 17
    put<double>(bytes, 168, 1.4);  // both: 4.67 px -> 5
    const ButtonModel model(bytes.constData(), fixture.context());
    // At 0.3 mm per pixel a snapped 0.17 would have become 0.3, so the unchanged value proves it
    // was left alone.
    QCOMPARE(model.value<double>(136), 0.17);
    QVERIFY(std::abs(model.fontHeight() - 3.6) < 1e-9);
    QVERIFY(std::abs(model.value<double>(152) - 0.3) < 1e-9);
    QVERIFY(std::abs(model.symbolSize() - 5.1) < 1e-9);
    QVERIFY(std::abs(model.value<double>(168) - 1.5) < 1e-9);

    // The tabs' frame style is snapped as a whole-millimetre length and truncated: at 0.3 mm
    // per pixel 2 mm becomes 2.1 (2), 1 mm becomes 0.9 (0).
    QByteArray design = record(648, 's', 2);
    design[116] = 2;
    QCOMPARE(int(DesignModel(design.constData(), fixture.context()).value<quint8>(116)), 2);
    design[116] = 1;
    QCOMPARE(int(DesignModel(design.constData(), fixture.context()).value<quint8>(116)), 0);
}

void TstDesignModel::frameDesign_data()
{
    // The offsets are those in the record, and tracedDesign makes them the values too: kind 5 must
    // give style 132, radius 0.144 and width 0.224. Kinds 10 and 12 share one set.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("style");  // offset of the style byte, -1: untouched
    QTest::addColumn<int>("radius"); // offset of the radius double
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("reported");
    QTest::newRow("0 windows") << 0 << 117 << 416 << 408 << false;
    QTest::newRow("1 help dialog") << 1 << 135 << 160 << 240 << false;
    QTest::newRow("2 toolbar") << 2 << 138 << 176 << 264 << false;
    QTest::newRow("3") << 3 << 141 << 200 << 288 << false;
    QTest::newRow("4") << 4 << 140 << 192 << 280 << false;
    QTest::newRow("5 input fields") << 5 << 132 << 144 << 224 << false;
    QTest::newRow("6 main window") << 6 << 139 << 184 << 272 << false;
    QTest::newRow("7") << 7 << 143 << 216 << 304 << false;
    QTest::newRow("10") << 10 << 137 << 168 << 256 << false;
    QTest::newRow("12 dialog frame") << 12 << 137 << 168 << 256 << false;
    QTest::newRow("8 buttons: reported") << 8 << -1 << -1 << -1 << true;
    QTest::newRow("9: reported") << 9 << -1 << -1 << -1 << true;
    QTest::newRow("13: reported") << 13 << -1 << -1 << -1 << true;
    QTest::newRow("-2: nothing") << -2 << -1 << -1 << -1 << false;
}

void TstDesignModel::frameDesign()
{
    QFETCH(int, kind);
    QFETCH(int, style);
    QFETCH(int, radius);
    QFETCH(int, width);
    QFETCH(bool, reported);
    const QByteArray bytes = tracedDesign();
    DesignModel model(bytes.constData(), nullptr);
    ErrorNotifier notifier;
    // notifyError is overloaded, so the signal with four arguments has to be picked out. The spy
    // must exist before setFrameDesign runs, as it records only what is emitted afterwards.
    QSignalSpy spy(&notifier, qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                                  &ErrorNotifier::notifyError));
    model.setNotifier(&notifier);

    ZWQbcgrahm frame;
    // Markers that tracedDesign cannot produce: its style bytes run from 104 to 143 and its
    // doubles from 0.144 to 0.552. A field still holding 99 or -1.0 was therefore not written.
    frame.setValue<quint8>(8, 99);
    frame.setValue<double>(40, -1.0);
    frame.setValue<double>(48, -1.0);
    model.setFrameDesign(kind, frame);
    QCOMPARE(int(frame.value<quint8>(8)), style < 0 ? 99 : style);
    QCOMPARE(frame.value<double>(40), radius < 0 ? -1.0 : radius / 1000.0);
    QCOMPARE(frame.value<double>(48), width < 0 ? -1.0 : width / 1000.0);
    QCOMPARE(spy.count(), reported ? 1 : 0);
    if (reported) {
        // The report goes to the log only and carries the kind in its text, for example "Dmod =
        // 8".
        QCOMPARE(spy.at(0).at(0).toInt(), 223);
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Dmod = ") + QString::number(kind));
        QCOMPARE(spy.at(0).at(2).value<krsGlobals::MessageType>(), krsGlobals::LogOnly);
        QCOMPARE(spy.at(0).at(3).toUInt(), 0u);
    }
}

void TstDesignModel::patternDesign_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("variant");
    QTest::addColumn<int>("pattern"); // offset of the pattern byte, -1: untouched
    QTest::addColumn<int>("radius");  // offset of the radius double, -1: untouched
    QTest::addColumn<bool>("reported");
    QTest::newRow("0") << 0 << false << 131 << -1 << false;
    // Kinds 0, 6 and 7 have a radius for frames but set none for patterns, so the marker in the
    // rectangle stays.
    QTest::newRow("0 variant: no radius") << 0 << true << 115 << -1 << false;
    QTest::newRow("1") << 1 << false << 127 << 160 << false;
    QTest::newRow("1 variant") << 1 << true << 130 << 160 << false;
    QTest::newRow("2") << 2 << true << 129 << 176 << false;
    QTest::newRow("3 variant") << 3 << true << 120 << 200 << false;
    QTest::newRow("4") << 4 << false << 114 << 192 << false;
    QTest::newRow("5") << 5 << false << 122 << 144 << false;
    QTest::newRow("6 variant") << 6 << true << 115 << -1 << false;
    QTest::newRow("7") << 7 << false << 118 << -1 << false;
    // Kind 11 takes the radius at 168, the one frames of kinds 10 and 12 use.
    QTest::newRow("11") << 11 << true << 128 << 168 << false;
    // Kind 8 is silent here, though setFrameDesign reports it.
    QTest::newRow("8 buttons: nothing, no report") << 8 << false << -1 << -1 << false;
    QTest::newRow("-2: nothing") << -2 << false << -1 << -1 << false;
    QTest::newRow("9: reported") << 9 << false << -1 << -1 << true;
    QTest::newRow("13: reported") << 13 << true << -1 << -1 << true;
    QTest::newRow("-7: reported") << -7 << false << -1 << -1 << true;
}

void TstDesignModel::patternDesign()
{
    QFETCH(int, kind);
    QFETCH(bool, variant);
    QFETCH(int, pattern);
    QFETCH(int, radius);
    QFETCH(bool, reported);
    const QByteArray bytes = tracedDesign();
    DesignModel model(bytes.constData(), nullptr);
    ErrorNotifier notifier;
    QSignalSpy spy(&notifier, qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                                  &ErrorNotifier::notifyError));
    model.setNotifier(&notifier);

    ZWQbcgrect rect;
    rect.setValue<quint8>(8, 99);
    rect.setValue<double>(32, -1.0);
    model.setPatternDesign(kind, rect, variant);
    QCOMPARE(int(rect.value<quint8>(8)), pattern < 0 ? 99 : pattern);
    QCOMPARE(rect.value<double>(32), radius < 0 ? -1.0 : radius / 1000.0);
    QCOMPARE(spy.count(), reported ? 1 : 0);
}

void TstDesignModel::programDesign()
{
    QByteArray program = record(6312, 's', 9);
    // Eight bytes replace eight, so the record keeps its length and the later offsets stay valid.
    // The length is passed because the text contains zeros.
    program.replace(8, 8, "orders\0\0", 8);
    program[1454] = 5;
    put<double>(program, 1392, 0.5);
    put<double>(program, 1400, 1.25);
    const float first[3] = {0.7f, 0.8f, 0.9f};
    std::memcpy(program.data() + 1420, first, sizeof first);
    SpecialAppModelContainer container;
    container.insert(4, new SpecialAppModel(program.constData(), 4, nullptr));
    const QByteArray bytes = tracedDesign();
    DesignModel model(bytes.constData(), nullptr);
    model.setContainer(&container);

    QVERIFY(model.hasProgramModel(4));
    QVERIFY(!model.hasProgramModel(5));
    const ZWQbcsprofab copy = model.programRecord(4);
    QCOMPARE(copy.text(0), QStringLiteral("orders"));
    QCOMPARE(QByteArray(copy.getPackage(), 6312), program);
    QCOMPARE(model.programRecord(5).text(0), QString());

    ZWQbcgrahm frame;
    model.setProgramFrameDesign(4, frame);
    // The program record's style byte at 1454 lands at 8 of the frame, 1392 becomes the width at
    // 48, 1400 the radius at 40, and the colour from 1420 starts at 16.
    QCOMPARE(int(frame.value<quint8>(8)), 5);
    QCOMPARE(frame.value<double>(48), 0.5);
    QCOMPARE(frame.value<double>(40), 1.25);
    QCOMPARE(frame.value<float>(16), 0.7f);
    ZWQbcgrahm untouched;
    model.setProgramFrameDesign(5, untouched);
    // Program 5 is not in the container, so the frame keeps the 0 it was created with.
    QCOMPARE(int(untouched.value<quint8>(8)), 0);
}

// A record shorter than its type gives a zero tail; a longer one is cut to the length.
void TstDesignModel::shortAndLongRecords()
{
    QByteArray full = tracedDesign();
    QByteArray shortRecord = full.left(300);
    put<quint32>(shortRecord, 0, 300);
    // The buffer is filled up to the full 648 bytes, and anything taken from beyond the length of
    // 300 would show as non-zero.
    shortRecord.append(QByteArray(348, '\x7f')); // beyond lenc: never taken
    const DesignModel cut(shortRecord.constData(), nullptr);
    // The double at 296 straddles the cut at 300, so the checks use 288, which lies wholly before
    // it, and 304, wholly after.
    QCOMPARE(cut.value<double>(288), 0.288);
    QCOMPARE(cut.value<double>(304), 0.0);
    QCOMPARE(cut.value<quint32>(0), 300u);

    QByteArray longRecord = full + QByteArray(100, '\x7f');
    put<quint32>(longRecord, 0, 748);
    const DesignModel whole(longRecord.constData(), nullptr);
    // The comparison starts at 4 because the two length fields differ, 748 in longRecord and 648
    // in full.
    QCOMPARE(QByteArray(whole.getPackage() + 4, 644), full.mid(4));
    QCOMPARE(whole.packageLength(), 648);
}

KRS_TEST_MAIN(TstDesignModel)
#include "tst_designmodel.moc"
