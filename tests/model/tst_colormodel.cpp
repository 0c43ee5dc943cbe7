/*
 * Tests how ColorModel turns colour numbers into colours, from the 127 global entries of a design
 * record and from the 100 colours of a program's own design. Helpers build binary records in which
 * a colour follows from its entry number, so a wrong index or offset shows up as a wrong colour.
 * The tests hand such a record, or the built-in design, to a model and compare its lookups,
 * frames, patterns and palettes with the expected entries. Reports go through an ErrorNotifier and
 * are counted by a signal spy. Records, containers, notifiers and models are locals, so no test
 * depends on another's result.
 */
#include "krstest.h"

#include "model/colormodel.h"
#include "model/designfile.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "service/errornotifier.h"
#include "utilitys/readablecolor.h"

#include <QPalette>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using ErrorSpy = QSignalSpy;

// The caller owns the returned spy. The tests hold it in a unique_ptr declared after the notifier,
// so the spy is destroyed before the notifier it listens to. QSignalSpy is a QObject and cannot be
// copied, which is why a pointer is handed out.
ErrorSpy *errorSpy(ErrorNotifier *notifier)
{
    // qOverload names the signature to listen to by its argument types. The same order gives the
    // columns the tests read from a recorded signal: 0 is the error number, 1 the text, 2 the
    // message type and 3 an unsigned number, which is the program number for error 138.
    return new ErrorSpy(notifier, qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                                      &ErrorNotifier::notifyError));
}

// Entry n gets a colour of its own: red n/126, green 1 - n/126, blue 0.5.
QByteArray colourRecord()
{
    // The size is a 104-byte head plus 127 entries of three floats: 104 + 127 * 12 = 1628. The
    // zero fill leaves every head byte that is not set below at 0.
    QByteArray record(1628, '\0');
    const quint32 lenc = 1628;
    // The first four bytes hold the record's own length in the byte order of the machine, so this
    // number and the size of the array above must change together.
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 3;
    for (int n = 0; n < 127; ++n) {
        const float rgb[3] = {n / 126.0f, 1.0f - n / 126.0f, 0.5f};
        // Entry n starts at byte 104 + 12 * n. Entry 126 starts at 1616 and its blue value ends
        // exactly at the end of the record, so one more round of the loop would write past it.
        std::memcpy(record.data() + 104 + 12 * n, rgb, sizeof rgb);
    }
    return record;
}

// Overwrites one entry of a colour record, with no check of the number: entry must be 0 to 126.
// The values are stored as given, which lets the tests plant ones outside 0 to 1 and even NaN. The
// tests do this before they pass the record's pointer to a model.
void setEntry(QByteArray &record, int entry, float red, float green, float blue)
{
    const float rgb[3] = {red, green, blue};
    std::memcpy(record.data() + 104 + 12 * entry, rgb, sizeof rgb);
}

// Repeats the formula of colourRecord, so the two must change together. Neighbouring entries
// differ by 1/126 in red and in green, enough for an index that is off by one to fail the
// comparison.
QColor entryColour(int n)
{
    return QColor::fromRgbF(n / 126.0f, 1.0f - n / 126.0f, 0.5f);
}

// A program design whose colour n is (n/100, 0, 1), background (0.1, 0.2, 0.3).
QByteArray programRecord()
{
    // Same start as the global colour record, length first and then two bytes, but a different
    // size and a different value in byte 5.
    QByteArray record(6312, '\0');
    const quint32 lenc = 6312;
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 9;
    for (int n = 1; n <= 100; ++n) {
        const float rgb[3] = {n / 100.0f, 0.0f, 1.0f};
        // Colours count from 1 here, so the base is 92 and not 104: colour 1 lies at 92 + 12 = 104
        // and colour 100 at 1292.
        std::memcpy(record.data() + 92 + 12 * n, rgb, sizeof rgb);
    }
    // The names follow the frame these colours end up in, not their order in the record: the
    // colour at 1408 becomes the frame's second one (byte 28), the colour at 1420 its first one
    // (byte 16). programColours checks this crossing.
    const float second[3] = {0.4f, 0.5f, 0.6f};
    const float first[3] = {0.7f, 0.8f, 0.9f};
    const float background[3] = {0.1f, 0.2f, 0.3f};
    std::memcpy(record.data() + 1408, second, sizeof second);
    std::memcpy(record.data() + 1420, first, sizeof first);
    std::memcpy(record.data() + 1432, background, sizeof background);
    return record;
}

// Reads three consecutive floats as red, green and blue. It takes the base type, so one helper
// serves the model's own record as well as frame and pattern records.
QVector<float> rgbAt(const ZWQobject &record, int offset)
{
    return {record.value<float>(offset), record.value<float>(offset + 4), record.value<float>(offset + 8)};
}

// Gives the colour's channels as QColor returns them. QColor keeps a channel in 16 bits, so a
// value such as 0.01 comes back slightly changed; comparing two colours through this function puts
// the same rounding on both sides.
QVector<float> rgbOf(const QColor &colour)
{
    return {float(colour.redF()), float(colour.greenF()), float(colour.blueF())};
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot of the same name without the suffix, which then runs
// once per row.
class TstColorModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the tests. The spy stores signal arguments as QVariant, and the message type can
    // only be stored and read back that way once it is known to the meta type system.
    void initTestCase() { qRegisterMetaType<krsGlobals::MessageType>(); }
    void globalNumbers_data();
    void globalNumbers();
    void clampingReportsOutOfRange();
    void clampingReportedWhenNotifierArrives();
    void programColours();
    void programColourWithoutProgramModel();
    void frameColours_data();
    void frameColours();
    void elementColours_data();
    void elementColours();
    void palette_data();
    void palette();
    void staticColourSets();
    void builtInColours();
    void builtInTextStandsOut_data();
    void builtInTextStandsOut();
};

// Two notations lead to the same entry: n from 0 to 126 names entry n, and -n from -1 to -127
// names entry n - 1. So 5 and -6 both give entry 5. Every number outside these ranges falls back
// to entry 0.
void TstColorModel::globalNumbers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("entry");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("-1 is entry 0") << -1 << 0;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("-6 is entry 5") << -6 << 5;
    QTest::newRow("126") << 126 << 126;
    QTest::newRow("-127 is entry 126") << -127 << 126;
    QTest::newRow("127 is entry 0") << 127 << 0;
    QTest::newRow("500 is entry 0") << 500 << 0;
    // The first negative number out of range: by the rule for negative numbers it would be entry
    // 127, one behind the last.
    QTest::newRow("-128 is entry 0") << -128 << 0;
    // The negative of INT_MIN does not fit into an int, so this row guards the conversion against
    // overflow as well as against a wild index.
    QTest::newRow("INT_MIN is entry 0") << std::numeric_limits<int>::min() << 0;
    QTest::newRow("INT_MAX is entry 0") << std::numeric_limits<int>::max() << 0;
}

// Sends each number through all three lookups, color, brush and colorRgbF, which have to agree on
// the entry. Program number -1 stands for no program, so positive numbers are read as global ones
// here.
void TstColorModel::globalNumbers()
{
    QFETCH(int, index);
    QFETCH(int, entry);
    const QByteArray record = colourRecord();
    ColorModel model(record.constData(), nullptr);
    QCOMPARE(model.color(index, -1), entryColour(entry));
    QCOMPARE(model.brush(index, -1).color(), entryColour(entry));
    QCOMPARE(model.brush(index, -1).style(), Qt::SolidPattern);
    float rgb[3];
    model.colorRgbF(index, rgb, -1);
    QCOMPARE(rgb[0], entry / 126.0f);
    QCOMPARE(rgb[1], 1.0f - entry / 126.0f);
    QCOMPARE(rgb[2], 0.5f);
}

// Covers too large, too small and NaN values. Each channel is limited on its own, and an entry
// gives one report however many of its channels are wrong: entry 20 has two bad values but adds a
// single message.
void TstColorModel::clampingReportsOutOfRange()
{
    QByteArray record = colourRecord();
    setEntry(record, 10, 1.5f, 0.25f, 0.0f);
    setEntry(record, 20, 0.5f, -0.125f, 2.0f);
    setEntry(record, 30, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f);
    ErrorNotifier notifier;
    // The spy is connected before the model is built, so reports made as early as the constructor
    // are counted too.
    std::unique_ptr<ErrorSpy> spy(errorSpy(&notifier));
    ColorModel model(record.constData(), &notifier);

    QCOMPARE(model.color(10, -1), QColor::fromRgbF(1.0, 0.25, 0.0));
    QCOMPARE(model.color(20, -1), QColor::fromRgbF(0.5, 0.0, 1.0));
    // NaN compares false with everything, so a plain pair of range comparisons would let it
    // through. The model has to turn it into 0.
    QCOMPARE(model.color(30, -1), QColor::fromRgbF(0.0, 0.5, 0.5));
    // The clamped values are written back into the record.
    QCOMPARE(rgbAt(model, 104 + 12 * 10), (QVector<float>{1.0f, 0.25f, 0.0f}));
    QCOMPARE(rgbAt(model, 104 + 12 * 20), (QVector<float>{0.5f, 0.0f, 1.0f}));

    QCOMPARE(spy->count(), 3);
    QCOMPARE(spy->at(0).at(0).toInt(), 135);
    // The text names the entry in the negative notation, entry 10 as -11, and shows the values as
    // they were before clamping. The dot after the last value ends the sentence and does not
    // belong to the number.
    QCOMPARE(spy->at(0).at(1).toString(), QStringLiteral(" Index = -11, r = 1.5, g = 0.25, b = 0."));
    QCOMPARE(spy->at(0).at(2).value<krsGlobals::MessageType>(), krsGlobals::Warning);
    // Global colours are reported with 0 in the place where a missing program model puts its
    // program number.
    QCOMPARE(spy->at(0).at(3).toUInt(), 0u);
    QCOMPARE(spy->at(1).at(1).toString(), QStringLiteral(" Index = -21, r = 0.5, g = -0.125, b = 2."));
    QCOMPARE(spy->at(2).at(1).toString(), QStringLiteral(" Index = -31, r = nan, g = 0.5, b = 0.5."));

    // Rebuilding the clamped record reports nothing more.
    model.rebuildColors();
    QCOMPARE(spy->count(), 3);
}

// A model built without a notifier clamps all the same and keeps its reports until a notifier is
// set. Otherwise bad values in a design loaded early would go unnoticed.
void TstColorModel::clampingReportedWhenNotifierArrives()
{
    QByteArray record = colourRecord();
    // The literal is stored as the next float above 1, so even the smallest possible excess counts
    // as out of range.
    setEntry(record, 3, 1.0f, 1.0f, 1.0000001f);
    setEntry(record, 126, 7.0f, 0.0f, 0.0f);
    ColorModel model(record.constData(), nullptr);
    QCOMPARE(model.color(126, -1), QColor::fromRgbF(1.0, 0.0, 0.0));

    ErrorNotifier notifier;
    std::unique_ptr<ErrorSpy> spy(errorSpy(&notifier));
    model.setNotifier(&notifier);
    QCOMPARE(spy->count(), 2);
    QVERIFY(spy->at(0).at(1).toString().startsWith(QLatin1String(" Index = -4, ")));
    QCOMPARE(spy->at(1).at(1).toString(), QStringLiteral(" Index = -127, r = 7, g = 0, b = 0."));
    // Setting the same notifier again must not deliver the kept reports a second time.
    model.setNotifier(&notifier);
    QCOMPARE(spy->count(), 2);
}

// With a program model present, numbers 1 to 100 are that program's own colours, and every lookup,
// the background and the frame colours come from its record. None of this may raise a report,
// which the last line checks.
void TstColorModel::programColours()
{
    const QByteArray record = colourRecord();
    const QByteArray program = programRecord();
    SpecialAppModelContainer container;
    // The 3 appears twice: as the key under which the container finds the model and as the program
    // number given to the model itself.
    container.insert(3, new SpecialAppModel(program.constData(), 3, nullptr));
    ErrorNotifier notifier;
    std::unique_ptr<ErrorSpy> spy(errorSpy(&notifier));
    ColorModel model(record.constData(), &notifier);
    model.setContainer(&container);

    QVERIFY(model.hasProgramModel(3));
    QVERIFY(!model.hasProgramModel(4));
    QCOMPARE(model.color(5, 3), QColor::fromRgbF(0.05, 0.0, 1.0));
    QCOMPARE(model.color(100, 3), QColor::fromRgbF(1.0, 0.0, 1.0));
    QCOMPARE(model.color(150, 3), QColor::fromRgbF(0.01, 0.0, 1.0)); // above 100: colour 1
    QCOMPARE(model.brush(101, 3).color(), QColor::fromRgbF(0.01, 0.0, 1.0));
    float rgb[3];
    model.colorRgbF(150, rgb, 3);
    // Both sides pass through QColor, so the rounding of 0.01 is the same for the looked-up and
    // the expected value.
    QCOMPARE(rgbOf(QColor::fromRgbF(rgb[0], rgb[1], rgb[2])), rgbOf(QColor::fromRgbF(0.01, 0.0, 1.0)));
    // Index 0 and negative numbers stay global colours for every program.
    QCOMPARE(model.color(0, 3), entryColour(0));
    // The minus sign decides and not the program number: -3 is global entry 2, although program 3
    // has a colour 3 of its own.
    QCOMPARE(model.color(-3, 3), entryColour(2));

    float background[3];
    QVERIFY(model.programBackgroundColor(background, 3));
    QCOMPARE(background[1], 0.2f);
    // A program without a model gives false, and the caller has to take its colour from elsewhere.
    QVERIFY(!model.programBackgroundColor(background, 4));
    ZWQbcgrahm frame;
    QVERIFY(model.setProgramFrameColors(frame, 3));
    // Bytes 16 to 27 hold the frame's first colour, bytes 28 to 39 its second. In the program
    // record the two are stored the other way round.
    QCOMPARE(rgbAt(frame, 16), (QVector<float>{0.7f, 0.8f, 0.9f}));
    QCOMPARE(rgbAt(frame, 28), (QVector<float>{0.4f, 0.5f, 0.6f}));
    ZWQbcgrahm untouched;
    QVERIFY(!model.setProgramFrameColors(untouched, 4));
    // On failure the frame must stay as it was; a new frame record holds zeros there.
    QCOMPARE(rgbAt(untouched, 16), (QVector<float>{0.0f, 0.0f, 0.0f}));
    QCOMPARE(spy->count(), 0);
}

// Program 7 has no program model: error 138 once, then the global entry (127 and above: 0).
void TstColorModel::programColourWithoutProgramModel()
{
    const QByteArray record = colourRecord();
    SpecialAppModelContainer container;
    ErrorNotifier notifier;
    std::unique_ptr<ErrorSpy> spy(errorSpy(&notifier));
    ColorModel model(record.constData(), &notifier);
    model.setContainer(&container);

    // The container is set but empty, so the lookup reports the missing model and then reads 5 as
    // a global number.
    QCOMPARE(model.color(5, 7), entryColour(5));
    QCOMPARE(spy->count(), 1);
    QCOMPARE(spy->at(0).at(0).toInt(), 138);
    QCOMPARE(spy->at(0).at(1).toString(), QStringLiteral("Fontindex = 5"));
    QCOMPARE(spy->at(0).at(2).value<krsGlobals::MessageType>(), krsGlobals::Warning);
    QCOMPARE(spy->at(0).at(3).toUInt(), 7u);
    QCOMPARE(model.color(5, 7), entryColour(5));
    // Neither a different colour number nor the brush lookup reports program 7 again. The number
    // 200 is beyond the last global entry, so it gives entry 0 and not program colour 1 as it
    // would with a model.
    QCOMPARE(model.color(200, 7), entryColour(0));
    QCOMPARE(model.brush(200, 7).color(), entryColour(0));
    QCOMPARE(spy->count(), 1);
    // The report is limited per program, not per model: program 8 is new and brings the count to
    // 2.
    model.color(5, 8);
    QCOMPARE(spy->count(), 2);
}

// Each row gives an element kind, the frame's style byte and whether entry 0 is dark, then the
// entries expected in the two colours of the frame. On a dark background kind 0 exchanges its
// entries 1 and 2, but only for styles 1 and 2.
void TstColorModel::frameColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("darkWindows");
    QTest::addColumn<int>("first");  // entry at byte 16, -1: untouched
    QTest::addColumn<int>("second"); // entry at byte 28
    QTest::newRow("kind 0, light") << 0 << 1 << false << 1 << 2;
    QTest::newRow("kind 0, style 1, dark: swapped") << 0 << 1 << true << 2 << 1;
    QTest::newRow("kind 0, style 2, dark: swapped") << 0 << 2 << true << 2 << 1;
    QTest::newRow("kind 0, style 3, dark: not swapped") << 0 << 3 << true << 1 << 2;
    QTest::newRow("kind 6 shares the dark flag of entry 0") << 6 << 1 << true << 33 << 34;
    // Style 2 would swap for kind 0 on dark windows; kind 1 keeps its order, because the dark
    // entry 0 is not its background.
    QTest::newRow("kind 1") << 1 << 2 << true << 16 << 17;
    QTest::newRow("kind 8") << 8 << 0 << false << 66 << 67;
    QTest::newRow("kind 12") << 12 << 1 << false << 45 << 46;
    // The higher entry comes first for this kind, and not because of a swap.
    QTest::newRow("kind 13 has no dark flag") << 13 << 1 << true << 48 << 47;
    QTest::newRow("kind 9: untouched") << 9 << 1 << false << -1 << -1;
    QTest::newRow("kind 14: untouched") << 14 << 1 << false << -1 << -1;
    QTest::newRow("kind -1: untouched") << -1 << 1 << false << -1 << -1;
}

// Builds a record with a light or a dark entry 0, checks the flags derived from it, and then lets
// the model fill an empty frame. Kinds without frame colours must leave the zeros in place.
void TstColorModel::frameColours()
{
    QFETCH(int, kind);
    QFETCH(int, style);
    QFETCH(bool, darkWindows);
    QFETCH(int, first);
    QFETCH(int, second);
    QByteArray record = colourRecord();
    // Entry 0 is the only one that differs between light and dark rows, so it alone switches the
    // flag of kinds 0 and 6: (0.1, 0.1, 0.2) counts as dark, (0.9, 0.9, 0.9) does not.
    setEntry(record, 0, darkWindows ? 0.1f : 0.9f, darkWindows ? 0.1f : 0.9f, darkWindows ? 0.2f : 0.9f);
    setEntry(record, 1, 0.1f, 0.1f, 0.1f);
    const ColorModel model(record.constData(), nullptr);
    QCOMPARE(model.isDarkBackground(0), darkWindows);
    QCOMPARE(model.isDarkBackground(6), darkWindows);

    ZWQbcgrahm frame;
    // The style is an input that setFrameColors reads from the frame, at byte 8, so it has to be
    // written before the call.
    frame.setValue<quint8>(8, quint8(style));
    model.setFrameColors(kind, frame);
    const QByteArray modelRecord(model.getPackage(), model.recordSize());
    // Expected colours are read from the model and not from entryColour, because entries 0 and 1
    // no longer follow its formula.
    const auto entryRgb = [&](int entry) { return rgbAt(model, 104 + 12 * entry); };
    QCOMPARE(rgbAt(frame, 16), (first < 0 ? QVector<float>{0, 0, 0} : entryRgb(first)));
    QCOMPARE(rgbAt(frame, 28), (second < 0 ? QVector<float>{0, 0, 0} : entryRgb(second)));
}

// The background depends on the kind and on the variant flag, for buttons (kind 8) on the state
// instead. The frame column holds only the first of the two frame entries, the same as in
// frameColours_data.
void TstColorModel::elementColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("variant");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("background"); // -1: untouched
    QTest::addColumn<int>("frame");      // first frame entry, -1: untouched
    QTest::newRow("kind 0") << 0 << false << 0 << 0 << 1;
    QTest::newRow("kind 0 variant") << 0 << true << 0 << 5 << 1;
    QTest::newRow("kind 3 variant") << 3 << true << 0 << 95 << 88;
    QTest::newRow("kind 7 variant") << 7 << true << 0 << 119 << 19;
    QTest::newRow("kind 12") << 12 << false << 0 << 38 << 45;
    // States 1 to 4 give entries 62, 61, 60 and 63. These are the numbers -63, -62, -61 and -64
    // that staticColourSets expects from defaultButtonColorIndex, so a change there has to be made
    // in both tables. The row for state 2 sets the variant flag and still gets the colour of its
    // state.
    QTest::newRow("button state 1") << 8 << false << 1 << 62 << 66;
    QTest::newRow("button state 2") << 8 << true << 2 << 61 << 66;
    QTest::newRow("button state 3") << 8 << false << 3 << 60 << 66;
    QTest::newRow("button state 4") << 8 << false << 4 << 63 << 66;
    // This kind has frame colours but no background, so the two records are filled independently
    // of each other.
    QTest::newRow("kind 13: frame only") << 13 << false << 0 << -1 << 48;
    QTest::newRow("kind 9: nothing") << 9 << false << 0 << -1 << -1;
    QTest::newRow("kind 42: nothing") << 42 << true << 0 << -1 << -1;
}

// One call fills two records: the background goes to byte 20 of the pattern, the first frame
// colour to byte 16 of the frame. Both start as zeros, which is how an untouched record is
// recognised.
void TstColorModel::elementColours()
{
    QFETCH(int, kind);
    QFETCH(bool, variant);
    QFETCH(int, state);
    QFETCH(int, background);
    QFETCH(int, frame);
    const QByteArray record = colourRecord();
    ColorModel model(record.constData(), nullptr);
    ZWQbcgrect pattern;
    ZWQbcgrahm frameRecord;
    model.setElementColors(kind, pattern, frameRecord, variant, state);
    const auto entryRgb = [&](int entry) { return rgbAt(model, 104 + 12 * entry); };
    QCOMPARE(rgbAt(pattern, 20), (background < 0 ? QVector<float>{0, 0, 0} : entryRgb(background)));
    QCOMPARE(rgbAt(frameRecord, 16), (frame < 0 ? QVector<float>{0, 0, 0} : entryRgb(frame)));
}

// Gives the background, the background when disabled and the text for each kind. Only the input
// fields have a disabled background of their own, entry 58 instead of 54.
void TstColorModel::palette_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("background"); // -1: white
    QTest::addColumn<int>("disabled");
    QTest::addColumn<int>("text");
    QTest::newRow("windows") << 0 << 0 << 0 << 6;
    QTest::newRow("help dialog") << 1 << 7 << 7 << 8;
    QTest::newRow("toolbar") << 2 << 22 << 22 << 35;
    QTest::newRow("input fields") << 5 << 54 << 58 << 59;
    QTest::newRow("buttons") << 8 << 62 << 62 << 64;
    QTest::newRow("dialog frame") << 12 << 38 << 38 << 42;
    // Kinds without colours of their own, negative numbers included, fall back to a white
    // background with the text of entry 6, the text of kind 0.
    QTest::newRow("kind 9") << 9 << -1 << -1 << 6;
    QTest::newRow("kind 13") << 13 << -1 << -1 << 6;
    QTest::newRow("kind -4") << -4 << -1 << -1 << 6;
}

// Separates the roles that follow the element kind from those that are the same for every kind,
// group by group, since the disabled and inactive groups differ from the active one.
void TstColorModel::palette()
{
    QFETCH(int, kind);
    QFETCH(int, background);
    QFETCH(int, disabled);
    QFETCH(int, text);
    const QByteArray record = colourRecord();
    const ColorModel model(record.constData(), nullptr);
    const auto colour = [](int entry) { return entry < 0 ? QColor(Qt::white) : entryColour(entry); };
    QPalette palette;
    // A marker colour in a role that setPalette must not touch. The loop below expects it
    // unchanged in all groups.
    palette.setColor(QPalette::All, QPalette::ToolTipBase, Qt::magenta);
    model.setPalette(kind, palette);

    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(palette.color(group, QPalette::Window), colour(background));
        QCOMPARE(palette.color(group, QPalette::Base), colour(background));
        // Enabled buttons look the same in every kind of element, with entries 83 and 85. Disabled
        // ones, checked below, take the disabled background and the text of the kind.
        QCOMPARE(palette.color(group, QPalette::Button), entryColour(83));
        QCOMPARE(palette.color(group, QPalette::ButtonText), entryColour(85));
    }
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Window), colour(disabled));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Base), colour(disabled));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::Button), colour(disabled));
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::ButtonText), colour(text));
    QCOMPARE(palette.color(QPalette::Active, QPalette::Text), colour(text));
    // Text is the role that changes when the window loses the focus: entry 92 for every kind,
    // while WindowText keeps the colour of the kind.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Text), entryColour(92));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(palette.color(group, QPalette::WindowText), colour(text));
        // Derived from the normal background in all three groups, the disabled one too: for kind 5
        // from entry 54 and not 58. The factor 150 divides the brightness by 1.5, so white becomes
        // a grey of 170 out of 255.
        QCOMPARE(palette.color(group, QPalette::AlternateBase), colour(background).darker(150));
        QCOMPARE(palette.color(group, QPalette::BrightText), entryColour(92));
        QCOMPARE(palette.color(group, QPalette::Highlight), entryColour(78));
        QCOMPARE(palette.color(group, QPalette::HighlightedText), entryColour(97));
        QCOMPARE(palette.color(group, QPalette::ToolTipBase), QColor(Qt::magenta));
        // Input fields alone have their five shading roles checked: all get entry 58, the disabled
        // background.
        if (kind == 5) {
            for (QPalette::ColorRole role :
                 {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Shadow})
                QCOMPARE(palette.color(group, role), entryColour(58));
        }
    }
}

// Checks the functions that yield colour numbers instead of colours. They are static and need no
// record, and the numbers are in the negative notation, which stays global for every program.
void TstColorModel::staticColourSets()
{
    // In each set the second number is the title background and the fourth the title text, as the
    // layout title rows of builtInTextStandsOut_data pair them. Kinds 3 and 13 share one set.
    const struct {
        int kind;
        int set[4];
    } layouts[] = {{0, {-1, -6, -93, -7}},      {6, {-1, -6, -93, -7}},     {1, {-8, -21, -9, -22}},
                   {2, {-23, -23, -36, -36}},   {4, {-102, -102, -107, -108}}, {5, {-55, -55, -60, -60}},
                   {7, {-4, -120, -5, -5}},     {3, {-78, -96, -93, -97}},  {13, {-78, -96, -93, -97}}};
    for (const auto &layout : layouts) {
        // Starts at 0, which no expected set contains, so a number that is not written is noticed.
        int indices[4] = {};
        ColorModel::layoutColorIndices(layout.kind, indices);
        QVERIFY2(std::equal(indices, indices + 4, layout.set), qPrintable(QString::number(layout.kind)));
    }
    // Indexed by button state. State 4 has the same background and text numbers as state 0.
    const int backgrounds[] = {-64, -63, -62, -61, -64};
    const int texts[] = {-66, -65, -72, -71, -66};
    for (int state = 0; state <= 4; ++state) {
        QCOMPARE(ColorModel::defaultButtonColorIndex(state), backgrounds[state]);
        QCOMPARE(ColorModel::defaultButtonTextColorIndex(state), texts[state]);
    }
}

// The built-in "lightblue": light backgrounds (no dark flag) and dark text.
void TstColorModel::builtInColours()
{
    // The array stays in scope as long as the models built from its pointer.
    const QByteArray record = DesignFile::read(DesignFile::builtInPath(DesignFile::Colours)).record;
    ErrorNotifier notifier;
    std::unique_ptr<ErrorSpy> spy(errorSpy(&notifier));
    const ColorModel model(record.constData(), &notifier);
    // No report means that every value of the built-in design is in range and nothing had to be
    // clamped.
    QCOMPARE(spy->count(), 0);
    QCOMPARE(model.text(0), QStringLiteral("lightblue"));
    for (int kind = 0; kind < ColorModel::KindCount; ++kind)
        QVERIFY2(!model.isDarkBackground(kind), qPrintable(QString::number(kind)));
    // The lookups run on a copy, so copying a model has to carry its colours along.
    ColorModel lookups(model);
    QCOMPARE(lookups.color(0), QColor::fromRgbF(0.655f, 0.878f, 0.973f));
    QCOMPARE(lookups.color(-7), QColor::fromRgbF(0.022f, 0.202f, 0.278f));
    // 6 and -7 are the same entry. With the values checked above its lightness is (0.278 + 0.022)
    // / 2 = 0.15, below the limit of 0.2.
    QVERIFY(lookups.color(6).lightnessF() < 0.2);
    QVERIFY(lookups.color(-121).lightnessF() > 0.8);
}

// Every pair of colour numbers the views paint together, text on the background it is painted
// on: palettes by element kind (with their inactive text and alternate rows), layout titles,
// buttons by state, menu items, list titles and cells, fields, tabs, dialogs, and the editors'
// token colours on each background a line can have. Disabled texts are meant to look faint.
void TstColorModel::builtInTextStandsOut_data()
{
    // Text and background are numbers in the negative notation: -7 on -1 is entry 6 on entry 0,
    // the same pair as the row "windows" in palette_data. The last column is the lowest contrast
    // ratio that passes.
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("background");
    QTest::addColumn<bool>("alternateRow");
    QTest::addColumn<double>("least");
    QTest::newRow("palette kind 0/6 text") << -7 << -1 << false << 4.5;
    QTest::newRow("palette kind 1 text") << -9 << -8 << false << 4.5;
    QTest::newRow("palette kind 2 text") << -36 << -23 << false << 4.5;
    QTest::newRow("palette kind 3 text") << -93 << -78 << false << 4.5;
    QTest::newRow("palette kind 4 text") << -60 << -102 << false << 4.5;
    QTest::newRow("palette kind 5 text; input field; editor text") << -60 << -55 << false << 4.5;
    QTest::newRow("palette kind 5 disabled / read-only field") << -60 << -59 << false << 4.5;
    QTest::newRow("palette kind 7 text") << -5 << -4 << false << 4.5;
    QTest::newRow("palette kind 8 text") << -65 << -63 << false << 4.5;
    QTest::newRow("palette kind 10 text") << -50 << -37 << false << 4.5;
    QTest::newRow("palette kind 11 text") << -44 << -40 << false << 4.5;
    QTest::newRow("palette kind 12 text") << -43 << -39 << false << 4.5;
    // -93 is entry 92, the inactive text that palette expects for every kind, here set against the
    // background of each kind.
    QTest::newRow("inactive text kind 0") << -93 << -1 << false << 4.5;
    QTest::newRow("inactive text kind 1") << -93 << -8 << false << 4.5;
    QTest::newRow("inactive text kind 2") << -93 << -23 << false << 4.5;
    QTest::newRow("inactive text kind 4") << -93 << -102 << false << 4.5;
    QTest::newRow("inactive text kind 5") << -93 << -55 << false << 4.5;
    QTest::newRow("inactive text kind 7") << -93 << -4 << false << 4.5;
    QTest::newRow("inactive text kind 8") << -93 << -63 << false << 4.5;
    QTest::newRow("inactive text kind 10") << -93 << -37 << false << 4.5;
    QTest::newRow("inactive text kind 11") << -93 << -40 << false << 4.5;
    QTest::newRow("inactive text kind 12") << -93 << -39 << false << 4.5;
    QTest::newRow("palette button text") << -86 << -84 << false << 4.5;
    QTest::newRow("palette highlighted text; marked row") << -98 << -79 << false << 4.5;
    // The background is darkened before the comparison, so dark text has less contrast here than
    // on the normal rows.
    QTest::newRow("kind 5 text on alternate rows") << -60 << -55 << true << 4.5;
    QTest::newRow("kind 5 inactive text on alternate rows") << -93 << -55 << true << 4.5;
    // Kinds 2 and 5 have no title row, because their title numbers, -36 on -23 and -60 on -55, are
    // already paired by the palette rows.
    QTest::newRow("layout title kind 0") << -7 << -6 << false << 4.5;
    QTest::newRow("layout title kind 1") << -22 << -21 << false << 4.5;
    QTest::newRow("layout title kind 4") << -108 << -102 << false << 4.5;
    QTest::newRow("layout title kind 7") << -5 << -120 << false << 4.5;
    QTest::newRow("layout title other kinds") << -97 << -96 << false << 4.5;
    // State 1 is covered by the row for palette kind 8, -65 on -63, and state 4 uses the numbers
    // of state 0.
    QTest::newRow("button state 0") << -66 << -64 << false << 4.5;
    QTest::newRow("button state 2") << -72 << -62 << false << 4.5;
    QTest::newRow("button state 3 (disabled)") << -71 << -61 << false << 3.0;
    QTest::newRow("menu item") << -29 << -25 << false << 4.5;
    QTest::newRow("menu item hovered") << -31 << -27 << false << 4.5;
    QTest::newRow("menu item disabled") << -30 << -26 << false << 3.0;
    QTest::newRow("sort column title") << -87 << -83 << false << 4.5;
    QTest::newRow("highlighted title") << -88 << -84 << false << 4.5;
    QTest::newRow("highlighted sort column title") << -88 << -83 << false << 4.5;
    QTest::newRow("field with the focus") << -54 << -53 << false << 4.5;
    // The colours of the focused field exchanged.
    QTest::newRow("selection") << -53 << -54 << false << 4.5;
    QTest::newRow("field in error") << -105 << -106 << false << 4.5;
    QTest::newRow("information area text") << -105 << -59 << false << 4.5;
    QTest::newRow("caption on a window") << -60 << -1 << false << 4.5;
    QTest::newRow("search hit cell") << -95 << -41 << false << 4.5;
    QTest::newRow("list cell") << -95 << -76 << false << 4.5;
    QTest::newRow("fold-out cell") << -93 << -76 << false << 4.5;
    QTest::newRow("line numbers") << -60 << -8 << false << 4.5;
    QTest::newRow("error message row") << -94 << -77 << false << 4.5;
    QTest::newRow("warning message row") << -100 << -81 << false << 4.5;
    QTest::newRow("tool tip") << -75 << -73 << false << 4.5;
    QTest::newRow("tab text") << -15 << -12 << false << 4.5;
    QTest::newRow("current tab text") << -13 << -85 << false << 4.5;
    QTest::newRow("tab under the mouse") << -14 << -92 << false << 4.5;
    QTest::newRow("tab layout text") << -13 << -67 << false << 4.5;
    QTest::newRow("inactive view text") << -7 << -124 << false << 4.5;
    QTest::newRow("dialog header text") << -52 << -51 << false << 4.5;
    QTest::newRow("static field value") << -107 << -102 << false << 4.5;
    // From here on each token colour is set against seven line backgrounds: -55, -59, -77, -81,
    // -119, -41 and -53. A new token colour needs all seven rows, a new line background one row
    // for every token colour.
    QTest::newRow("keywords on the editor") << -116 << -55 << false << 4.5;
    QTest::newRow("keywords on the read-only editor and current line") << -116 << -59 << false << 4.5;
    QTest::newRow("keywords on the error mark") << -116 << -77 << false << 4.5;
    QTest::newRow("keywords on the warning mark") << -116 << -81 << false << 4.5;
    QTest::newRow("keywords on the partner bracket") << -116 << -119 << false << 4.5;
    QTest::newRow("keywords on the search hit") << -116 << -41 << false << 4.5;
    QTest::newRow("keywords on the cursor line") << -116 << -53 << false << 4.5;
    QTest::newRow("literals on the editor") << -113 << -55 << false << 4.5;
    QTest::newRow("literals on the read-only editor and current line") << -113 << -59 << false << 4.5;
    QTest::newRow("literals on the error mark") << -113 << -77 << false << 4.5;
    QTest::newRow("literals on the warning mark") << -113 << -81 << false << 4.5;
    QTest::newRow("literals on the partner bracket") << -113 << -119 << false << 4.5;
    QTest::newRow("literals on the search hit") << -113 << -41 << false << 4.5;
    QTest::newRow("literals on the cursor line") << -113 << -53 << false << 4.5;
    QTest::newRow("comments on the editor") << -111 << -55 << false << 4.5;
    QTest::newRow("comments on the read-only editor and current line") << -111 << -59 << false << 4.5;
    QTest::newRow("comments on the error mark") << -111 << -77 << false << 4.5;
    QTest::newRow("comments on the warning mark") << -111 << -81 << false << 4.5;
    QTest::newRow("comments on the partner bracket") << -111 << -119 << false << 4.5;
    QTest::newRow("comments on the search hit") << -111 << -41 << false << 4.5;
    QTest::newRow("comments on the cursor line") << -111 << -53 << false << 4.5;
    QTest::newRow("local names on the editor") << -114 << -55 << false << 4.5;
    QTest::newRow("local names on the read-only editor and current line") << -114 << -59 << false << 4.5;
    QTest::newRow("local names on the error mark") << -114 << -77 << false << 4.5;
    QTest::newRow("local names on the warning mark") << -114 << -81 << false << 4.5;
    QTest::newRow("local names on the partner bracket") << -114 << -119 << false << 4.5;
    QTest::newRow("local names on the search hit") << -114 << -41 << false << 4.5;
    QTest::newRow("local names on the cursor line") << -114 << -53 << false << 4.5;
    // Only five rows for identifiers: they use the editor text -60, whose pairs with -55 and -59
    // stand among the palette rows above.
    QTest::newRow("identifiers on the error mark") << -60 << -77 << false << 4.5;
    QTest::newRow("identifiers on the warning mark") << -60 << -81 << false << 4.5;
    QTest::newRow("identifiers on the partner bracket") << -60 << -119 << false << 4.5;
    QTest::newRow("identifiers on the search hit") << -60 << -41 << false << 4.5;
    QTest::newRow("identifiers on the cursor line") << -60 << -53 << false << 4.5;
    QTest::newRow("operators on the editor") << -117 << -55 << false << 4.5;
    QTest::newRow("operators on the read-only editor and current line") << -117 << -59 << false << 4.5;
    QTest::newRow("operators on the error mark") << -117 << -77 << false << 4.5;
    QTest::newRow("operators on the warning mark") << -117 << -81 << false << 4.5;
    QTest::newRow("operators on the partner bracket") << -117 << -119 << false << 4.5;
    QTest::newRow("operators on the search hit") << -117 << -41 << false << 4.5;
    QTest::newRow("operators on the cursor line") << -117 << -53 << false << 4.5;
    QTest::newRow("type definitions on the editor") << -115 << -55 << false << 4.5;
    QTest::newRow("type definitions on the read-only editor and current line") << -115 << -59 << false << 4.5;
    QTest::newRow("type definitions on the error mark") << -115 << -77 << false << 4.5;
    QTest::newRow("type definitions on the warning mark") << -115 << -81 << false << 4.5;
    QTest::newRow("type definitions on the partner bracket") << -115 << -119 << false << 4.5;
    QTest::newRow("type definitions on the search hit") << -115 << -41 << false << 4.5;
    QTest::newRow("type definitions on the cursor line") << -115 << -53 << false << 4.5;
    QTest::newRow("structures on the editor") << -123 << -55 << false << 4.5;
    QTest::newRow("structures on the read-only editor and current line") << -123 << -59 << false << 4.5;
    QTest::newRow("structures on the error mark") << -123 << -77 << false << 4.5;
    QTest::newRow("structures on the warning mark") << -123 << -81 << false << 4.5;
    QTest::newRow("structures on the partner bracket") << -123 << -119 << false << 4.5;
    QTest::newRow("structures on the search hit") << -123 << -41 << false << 4.5;
    QTest::newRow("structures on the cursor line") << -123 << -53 << false << 4.5;
    QTest::newRow("documentation comments on the editor") << -112 << -55 << false << 4.5;
    QTest::newRow("documentation comments on the read-only editor and current line") << -112 << -59 << false << 4.5;
    QTest::newRow("documentation comments on the error mark") << -112 << -77 << false << 4.5;
    QTest::newRow("documentation comments on the warning mark") << -112 << -81 << false << 4.5;
    QTest::newRow("documentation comments on the partner bracket") << -112 << -119 << false << 4.5;
    QTest::newRow("documentation comments on the search hit") << -112 << -41 << false << 4.5;
    QTest::newRow("documentation comments on the cursor line") << -112 << -53 << false << 4.5;
    QTest::newRow("errors on the editor") << -58 << -55 << false << 4.5;
    QTest::newRow("errors on the read-only editor and current line") << -58 << -59 << false << 4.5;
    QTest::newRow("errors on the error mark") << -58 << -77 << false << 4.5;
    QTest::newRow("errors on the warning mark") << -58 << -81 << false << 4.5;
    QTest::newRow("errors on the partner bracket") << -58 << -119 << false << 4.5;
    QTest::newRow("errors on the search hit") << -58 << -41 << false << 4.5;
    QTest::newRow("errors on the cursor line") << -58 << -53 << false << 4.5;
    QTest::newRow("TODO tags on the editor") << -118 << -55 << false << 4.5;
    QTest::newRow("TODO tags on the read-only editor and current line") << -118 << -59 << false << 4.5;
    QTest::newRow("TODO tags on the error mark") << -118 << -77 << false << 4.5;
    QTest::newRow("TODO tags on the warning mark") << -118 << -81 << false << 4.5;
    QTest::newRow("TODO tags on the partner bracket") << -118 << -119 << false << 4.5;
    QTest::newRow("TODO tags on the search hit") << -118 << -41 << false << 4.5;
    QTest::newRow("TODO tags on the cursor line") << -118 << -53 << false << 4.5;
}

// The built-in design's own values pair no text with a background it hardly stands out from:
// 4.5:1 at least, 3:1 for a disabled text. Nothing is moved while painting: the table is what
// is painted.
void TstColorModel::builtInTextStandsOut()
{
    // The types must match those given to addColumn, or the fetch fails at run time.
    QFETCH(int, text);
    QFETCH(int, background);
    QFETCH(bool, alternateRow);
    QFETCH(double, least);
    const QByteArray record = DesignFile::read(DesignFile::builtInPath(DesignFile::Colours)).record;
    ColorModel model(record.constData(), nullptr);
    // No program number is given, and the negative numbers of the table are global in any case, so
    // the built-in record alone decides the result.
    const QColor ink = model.color(text);
    // Alternate rows lie on the background darkened as the palette's alternate base.
    const QColor paper = alternateRow ? model.color(background).darker(150) : model.color(background);
    const double ratio = ReadableColor::contrast(ink, paper);
    // A failure names both colours in hexadecimal and the ratio with two decimals, so the pair can
    // be found in the design.
    QVERIFY2(ratio >= least,
             qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ink.name(), paper.name()).arg(ratio, 0, 'f', 2)));
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the code moc
// generates for it has to be included here, after the class.
KRS_TEST_MAIN(TstColorModel)
#include "tst_colormodel.moc"
