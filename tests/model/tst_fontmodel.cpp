/*
 * Checks how a font model turns byte records into fonts, character widths, error reports and
 * answers to font size requests. Small helpers write the records at fixed offsets or fetch the
 * built-in design. A test builds a model from such a record, calls updateFonts, and then asks by
 * font number, with a program id where program fonts matter. Errors are seen through a signal spy
 * on an ErrorNotifier that the model must be given first. The tests share one fixture with a fixed
 * screen resolution, so the expected pixel sizes can be worked out by hand.
 */
#include "krstest.h"
#include "contextfixture.h"

#include "model/designfile.h"
#include "model/fontmodel.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/bcalltyp.h"
#include "service/errornotifier.h"
#include "service/globalcontext.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstring>
#include <memory>

namespace {

constexpr double MmPerPixel = 0.25; // the fixture's screen: 4 pixels per millimetre

// The bytes come from the design file and not from this test, so the pixel sizes and families
// expected of the built-in fonts hold only as long as that file keeps its heights and names.
QByteArray builtInFontRecord()
{
    return DesignFile::read(DesignFile::builtInPath(DesignFile::Fonts)).record;
}

// Builds a zeroed record with its header: the total length in bytes 0 to 3, in the machine's byte
// order, the group letter in byte 4 and the number in byte 5. Fields a test leaves alone therefore
// read as 0, which the code tables below count as a value of its own.
QByteArray record(int size, char group, int number)
{
    QByteArray bytes(size, '\0');
    const quint32 lenc = quint32(size);
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// Writes as many bytes as T has, so callers name T when a literal would deduce another type: an
// int written to a height field would fill only 4 of its 8 bytes. The offset is not checked; it
// must leave room for the whole value inside the record.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Copies the value out instead of casting the pointer, as a cast would break the aliasing rules
// and could read from an unaligned address.
template <typename T>
T at(const bcallTyp &buffer, int offset)
{
    T value;
    std::memcpy(&value, buffer.bytes + offset, sizeof value);
    return value;
}

// A font record with one font at a position.
QByteArray oneFont(int position, const QByteArray &family, double height, int weight = 0, int slant = 0,
                   int stretch = 0)
{
    // The fields are arrays with 20 entries, one per font, and position counts from 0, so position
    // 4 is font 5. The sizes fit together: heights run from 216 to 216 + 8 * 20 = 376, where the
    // names begin, and names run to 376 + 32 * 20 = 1016, the record's length.
    QByteArray bytes = record(1016, 's', 4);
    // As many bytes are replaced as are put in, so the record keeps its length and the later
    // offsets stay right. A name of more than 32 bytes would run into the next position's name.
    bytes.replace(376 + 32 * position, family.size(), family);
    put<double>(bytes, 216 + 8 * position, height);
    bytes[136 + position] = char(weight);
    bytes[156 + position] = char(slant);
    bytes[176 + position] = char(stretch);
    return bytes;
}

// A program's record has one family for its ten fonts but a height for each. The heights rise by 1
// mm per position, so a test can tell from the size which font it got: starting at 10.0, font 2
// has 11 mm and font 10 has 19 mm.
QByteArray programRecord(const QByteArray &family, double heightOfEach)
{
    QByteArray bytes = record(6312, 's', 9);
    bytes.replace(1480, family.size(), family);
    for (int position = 0; position < 10; ++position)
        put<double>(bytes, 1304 + 8 * position, heightOfEach + position);
    return bytes;
}

using ErrorSpy = QSignalSpy;

// The signal is overloaded, so qOverload picks the form with four arguments. Tests read them by
// index: 0 the code, 1 the text, 2 the message type, 3 the program id. The spy is returned through
// a pointer because a QObject can be neither copied nor moved.
std::unique_ptr<ErrorSpy> errorSpy(ErrorNotifier *notifier)
{
    return std::make_unique<ErrorSpy>(
        notifier, qOverload<int, const QString &, krsGlobals::MessageType, uint>(&ErrorNotifier::notifyError));
}

// Keeps the order in which the errors were emitted, so comparing with a list checks count, order
// and codes at once.
QList<int> codes(const ErrorSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &call : spy)
        result.append(call.at(0).toInt());
    return result;
}

} // namespace

// One instance runs all the test functions, and the fixture lives as long as it does. The log and
// the application names set in the context carry over from one test to the next, while models,
// containers and notifiers are made anew in each test.
class TstFontModel : public QObject
{
    Q_OBJECT

private slots:
    // The spy stores signal arguments as QVariant, which needs the enum to be known to the meta
    // type system; without this the message type could not be read back.
    void initTestCase() { qRegisterMetaType<krsGlobals::MessageType>(); }
    void builtInFonts_data();
    void builtInFonts();
    void recordCodes_data();
    void recordCodes();
    void numberChecks_data();
    void numberChecks();
    void missingFont();
    void noFontDefined();
    void fontFactorAndButtonFont();
    void programFonts();
    void programWithoutModel();
    void reportsKeptUntilNotifier();
    void fontCheckOfEverySize();
    void metricsWarningAtInstallation_data();
    void metricsWarningAtInstallation();
    void copyIsIndependent();
    void sizeAnswer_data();
    void sizeAnswer();
    void sizeAnswerLimits_data();
    void sizeAnswerLimits();
    void sizeAnswerUnmetPixelSize();

private:
    // A screen of exactly 4 pixels per millimetre.
    struct Screen : ContextFixture
    {
        // The resolution is installed when the fixture is constructed, before any test can build a
        // model that converts millimetres to pixels.
        Screen() { installHardwareInfo(context(), MmPerPixel, MmPerPixel); }
    };
    Screen m_fixture;
};

// Heights snapped to whole pixels: 3.6 mm -> 14 px, 3.96 -> 16, 3.24 -> 13, 2.8 -> 11.
void TstFontModel::builtInFonts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QString>("family");
    const QString sans = QStringLiteral("DejaVu Sans");
    // 3.6 mm / 0.25 is 14.4, which gives 14, while the 3.96 mm of font 2 are 15.84 and give 16:
    // sizes are rounded to the nearest pixel, not cut.
    QTest::newRow("1") << 1 << 14 << sans;
    QTest::newRow("2") << 2 << 16 << sans;
    QTest::newRow("3") << 3 << 13 << sans;
    // A negative number asks for the same font as its absolute value.
    QTest::newRow("-3 is font 3") << -3 << 13 << sans;
    QTest::newRow("13") << 13 << 14 << sans;
    QTest::newRow("14 monospaced") << 14 << 14 << QStringLiteral("DejaVu Sans Mono");
    QTest::newRow("16") << 16 << 11 << sans;
    QTest::newRow("17") << 17 << 16 << sans;
}

void TstFontModel::builtInFonts()
{
    QFETCH(int, number);
    QFETCH(int, pixelSize);
    QFETCH(QString, family);
    // The record is a temporary that ends with this statement, yet updateFonts and font come
    // later. The test thus relies on the constructor taking over what it needs from the bytes.
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    const QFont font = model.font(number);
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.family(), family);
    // QFontInfo tells which family the toolkit really uses. The line before would also pass for a
    // family that is not installed, as QFont just returns the name it was given.
    QCOMPARE(QFontInfo(font).family(), family);
    // On the toolkit's weight scale from 0 to 99, 50 is the normal weight.
    QCOMPARE(font.weight(), 50);
    QCOMPARE(font.style(), QFont::StyleNormal);
    QCOMPARE(font.stretch(), 100);
    QCOMPARE(font.styleHint(), QFont::System);
    QCOMPARE(font.styleStrategy(), QFont::PreferDevice);
    const ZWFontMetrics *metrics = model.fontMetrics(number);
    QVERIFY(metrics);
    QCOMPARE(metrics, model.fontMetrics(number)); // cached
    QCOMPARE(metrics->wideWidth(), QFontMetrics(font).horizontalAdvance(QLatin1Char('W')));
    // The second argument picks the kind of width: 0 narrow, 1 average, 2 wide, 3 digit. A number
    // outside these, here 9, gives the font's averageCharWidth for a global font.
    QCOMPARE(model.charWidth(number, 0), metrics->narrowWidth());
    QCOMPARE(model.charWidth(number, 1), metrics->averageWidth());
    QCOMPARE(model.charWidth(number, 2), metrics->wideWidth());
    QCOMPARE(model.charWidth(number, 3), metrics->digitWidth());
    QCOMPARE(model.charWidth(number, 9), metrics->averageCharWidth());
    QCOMPARE(model.smallHeightPixels(), 6);
}

void TstFontModel::recordCodes_data()
{
    QTest::addColumn<int>("weightCode");
    QTest::addColumn<int>("slantCode");
    QTest::addColumn<int>("stretchCode");
    QTest::addColumn<int>("weight");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("stretch");
    const int normal = QFont::StyleNormal;
    // Code 0 is the default for each field: weight 50, upright, stretch 100. In the last column 0
    // is no stretch value but means that the font keeps the stretch a new QFont has.
    QTest::newRow("all 0") << 0 << 0 << 0 << 50 << normal << 100;
    QTest::newRow("1: weight 0, italic, 62") << 1 << 1 << 1 << 0 << int(QFont::StyleItalic) << 62;
    QTest::newRow("2: 12, oblique, 75") << 2 << 2 << 2 << 12 << int(QFont::StyleOblique) << 75;
    QTest::newRow("3: 25, as is, 125") << 3 << 3 << 3 << 25 << normal << 125;
    QTest::newRow("4: 37, 150") << 4 << 0 << 4 << 37 << normal << 150;
    QTest::newRow("5: 50, stretch as is") << 5 << 0 << 5 << 50 << normal << 0;
    QTest::newRow("7: 75") << 7 << 0 << 0 << 75 << normal << 100;
    QTest::newRow("9: 99") << 9 << 0 << 0 << 99 << normal << 100;
    // A code beyond the tables falls back to weight 50 and upright. For the stretch it is not the
    // same as code 0: 0 sets 100, while 200 leaves the stretch untouched.
    QTest::newRow("200: 50") << 200 << 200 << 200 << 50 << normal << 0;
}

void TstFontModel::recordCodes()
{
    QFETCH(int, weightCode);
    QFETCH(int, slantCode);
    QFETCH(int, stretchCode);
    QFETCH(int, weight);
    QFETCH(int, style);
    QFETCH(int, stretch);
    const QByteArray bytes = oneFont(4, "DejaVu Sans", 5.0, weightCode, slantCode, stretchCode);
    FontModel model(bytes.constData(), m_fixture.context());
    model.updateFonts();
    // The record filled position 4, which is font number 5, and its 5.0 mm make 5 / 0.25 = 20
    // pixels.
    const QFont font = model.font(5);
    QCOMPARE(font.pixelSize(), 20);
    QCOMPARE(font.weight(), weight);
    QCOMPARE(int(font.style()), style);
    QCOMPARE(font.stretch(), stretch == 0 ? QFont().stretch() : stretch);
}

void TstFontModel::numberChecks_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("appId"); // 5 has a program model named "Orders"
    QTest::addColumn<int>("code");  // 0: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // With program id -1 the global fonts are asked. Number 0 and numbers above 20 are reported
    // and answered with font 1, so the size is that of font 1, 14 pixels.
    QTest::newRow("global 0: font 1") << 0 << -1 << 146 << QString() << 14;
    QTest::newRow("global 25: font 1") << 25 << -1 << 147 << QStringLiteral("25/20") << 14;
    QTest::newRow("global -21") << -21 << -1 << 147 << QStringLiteral("21/20") << 14;
    // Number 20 is within the range, so it is not replaced by font 1; its position is merely
    // empty. The report names the position counted from 0, hence 19, and the pixel size -1 stands
    // for the application font.
    QTest::newRow("global 20: no font") << 20 << -1 << 207 << QStringLiteral("19") << -1;
    QTest::newRow("global -2") << -2 << -1 << 0 << QString() << 16;
    // Font 1 of the program has 10 mm, which are 40 pixels, so a fallback to the program's own
    // font 1 cannot be mistaken for the global one with 14 pixels. Number 10 has 19 mm and gives
    // 76.
    QTest::newRow("program 0: font 1") << 0 << 5 << 145 << QStringLiteral("Orders") << 40;
    QTest::newRow("program 11: font 1") << 11 << 5 << 148 << QStringLiteral("11/Orders/10") << 40;
    QTest::newRow("program 10") << 10 << 5 << 0 << QString() << 76;
    QTest::newRow("program -2") << -2 << 5 << 0 << QString() << 44;
}

void TstFontModel::numberChecks()
{
    QFETCH(int, number);
    QFETCH(int, appId);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    // The reports for a wrong program font number contain this name in place of the id.
    m_fixture.context()->setAppName(5, QStringLiteral("Orders"));
    SpecialAppModelContainer container;
    const QByteArray program = programRecord("DejaVu Sans", 10.0); // 10 mm, 11 mm, ...
    container.insert(5, new SpecialAppModel(program.constData(), 5, m_fixture.context()));
    ErrorNotifier notifier;
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    model.setContainer(&container);
    model.setNotifier(&notifier);
    const auto spy = errorSpy(&notifier);

    const QFont font = model.font(number, appId);
    if (pixelSize > 0)
        QCOMPARE(font.pixelSize(), pixelSize);
    else
        QCOMPARE(font, QGuiApplication::font());
    QCOMPARE(codes(*spy), code ? QList<int>{code} : QList<int>{});
    if (code) {
        QCOMPARE(spy->at(0).at(1).toString(), text);
        QCOMPARE(spy->at(0).at(2).value<krsGlobals::MessageType>(), krsGlobals::Warning);
        // Program id -1 is reported as 0, since the signal carries an unsigned id.
        QCOMPARE(spy->at(0).at(3).toUInt(), uint(std::max(appId, 0)));
    }
    // The metrics and widths check the number the same way.
    spy->clear();
    model.charWidth(number, 2, appId);
    // Only the first report is compared, so further ones caused by the metrics do not matter.
    // Where no code is expected the list must be empty, since mid of a list with entries would
    // still return one.
    QCOMPARE(codes(*spy).mid(0, 1), code ? QList<int>{code} : QList<int>{});
}

void TstFontModel::missingFont()
{
    // Empty family or zero height: the position stays empty (font 1 keeps the table in use).
    for (QByteArray bytes : {oneFont(2, "", 3.0), oneFont(2, "DejaVu Sans", 0.0)}) {
        // Position 0 gets a valid font because a record without any font is treated differently:
        // there every position is filled with the application font, and position 2 would not stay
        // empty.
        bytes.replace(376, 11, "DejaVu Sans");
        put<double>(bytes, 216, 3.0);
        FontModel model(bytes.constData(), m_fixture.context());
        model.updateFonts();
        ErrorNotifier notifier;
        model.setNotifier(&notifier);
        const auto spy = errorSpy(&notifier);
        // hasFont takes the position from 0, while font takes the number from 1, so both calls are
        // about the same font.
        QVERIFY(!model.hasFont(2));
        QCOMPARE(model.font(3), QGuiApplication::font());
        QCOMPARE(codes(*spy), QList<int>{207});
        QCOMPARE(spy->at(0).at(1).toString(), QStringLiteral("2"));
    }
}

// No font defined at all: every position gets the application font, scaled by the factor.
void TstFontModel::noFontDefined()
{
    const QByteArray bytes = record(1016, 's', 4);
    FontModel model(bytes.constData(), m_fixture.context());
    // The factor may be set before the fonts exist; updateFonts then applies it.
    model.setFontFactor(1.5);
    model.updateFonts();
    // The expected size comes from the application font's height in pixels and is cut to a whole
    // number, unlike the heights in a record, which are rounded.
    const int expected = int(1.5 * QFontMetrics(QGuiApplication::font()).height());
    for (int number = 1; number <= 20; ++number) {
        QVERIFY(model.hasFont(number - 1));
        QCOMPARE(model.font(number).pixelSize(), expected);
        QCOMPARE(model.font(number).family(), QGuiApplication::font().family());
    }
    // Changing the factor is enough to get new sizes; no second updateFonts is needed. The size is
    // worked out from the unscaled height again, so the result is 3.0 times that height and not
    // 4.5 times.
    model.setFontFactor(3.0);
    QCOMPARE(model.font(20).pixelSize(), int(3.0 * QFontMetrics(QGuiApplication::font()).height()));
}

void TstFontModel::fontFactorAndButtonFont()
{
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    ZWFontMetrics *before = model.fontMetrics(1);
    // The width is kept as a number, because the metrics object is not to be relied on once the
    // factor has changed.
    const int narrowBefore = before->narrowWidth();
    QVERIFY(model.setFontFactor(2.0));
    // The factor multiplies the size already snapped to whole pixels: 14 * 2 = 28. Scaling the 3.6
    // mm first would give 28.8 and so 29.
    QCOMPARE(model.font(1).pixelSize(), 28);
    QCOMPARE(model.font(2).pixelSize(), 32);
    QCOMPARE(model.font(13).pixelSize(), 28);
    QVERIFY(model.fontMetrics(1)->narrowWidth() > narrowBefore);

    // The button font height (mm) replaces font 13's size, with the factor; 0 changes nothing.
    QVERIFY(model.setButtonFontHeight(5.0));
    QCOMPARE(model.font(13).pixelSize(), 40);
    QCOMPARE(model.fontMetrics(13)->cellHeight(), QFontMetrics(model.font(13)).ascent()
                                                        + QFontMetrics(model.font(13)).descent());
    QVERIFY(model.setButtonFontHeight(0.0));
    // A height of 0 does not bring back the size from the record, which would be 28 pixels here;
    // the last button height stays.
    QCOMPARE(model.font(13).pixelSize(), 40);
    // Kept across a change of the factor and a rebuild.
    QVERIFY(model.setButtonFontHeight(5.0));
    // The button height is kept in millimetres and scaled anew: 5.0 mm with the factor 1.0 give 20
    // pixels.
    model.setFontFactor(1.0);
    QCOMPARE(model.font(13).pixelSize(), 20);
    QCOMPARE(model.font(1).pixelSize(), 14);
    model.updateFonts();
    QCOMPARE(model.font(13).pixelSize(), 20);
    // A factor that is no positive number counts as 1.0.
    model.setFontFactor(0.0);
    // If 0 were taken as it is, the size would be 0 pixels; counted as 1.0 it gives the 14 pixels
    // of font 1 again.
    QCOMPARE(model.font(1).pixelSize(), 14);
}

void TstFontModel::programFonts()
{
    SpecialAppModelContainer container;
    const QByteArray program = programRecord("DejaVu Sans Mono", 2.0); // font n: 1 + n mm
    container.insert(3, new SpecialAppModel(program.constData(), 3, m_fixture.context()));
    QByteArray nameless = programRecord("", 2.0);
    container.insert(4, new SpecialAppModel(nameless.constData(), 4, m_fixture.context()));
    ErrorNotifier notifier;
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    model.setContainer(&container);
    model.setNotifier(&notifier);
    model.setFontFactor(2.0);
    const auto spy = errorSpy(&notifier);

    SpecialAppModel *programModel = model.programModel(3);
    QVERIFY(programModel);
    QVERIFY(!programModel->hasFont(1));
    // A program's fonts are built one by one when the FontModel is first asked for them. Asked
    // directly before that, the program model has only the application font to return.
    QCOMPARE(programModel->font(1), QGuiApplication::font()); // not built yet
    const QFont second = model.font(2, 3);
    QCOMPARE(second.family(), QStringLiteral("DejaVu Sans Mono"));
    // The model's factor is 2.0 here but does not reach program fonts until setApplyFactor allows
    // it for that program: font 2 has 3 mm, so 12 pixels instead of 24.
    QCOMPARE(second.pixelSize(), 12); // 3 mm, without the factor
    QVERIFY(programModel->hasFont(1));
    QCOMPARE(programModel->font(1), second);
    ZWFontMetrics *metrics = model.fontMetrics(2, 3);
    QCOMPARE(metrics, model.fontMetrics(2, 3));
    QCOMPARE(metrics, programModel->fontMetrics(1, nullptr));
    QCOMPARE(model.charWidth(2, 0, 3), model.charWidth(2, 2, 3)); // monospaced
    // An unlisted kind of width falls back to averageWidth for a program font, whereas the global
    // fonts use averageCharWidth.
    QCOMPARE(model.charWidth(2, 7, 3), metrics->averageWidth());

    // Built fonts stay as they are; new ones take the factor once it applies.
    model.setApplyFactor(3, true);
    // Font 2 was built before the factor applied and stays at 12 pixels. Font 3 is asked for the
    // first time now and is built with it, so one program can have scaled and unscaled fonts side
    // by side.
    QCOMPARE(model.font(2, 3).pixelSize(), 12);
    QCOMPARE(model.font(3, 3).pixelSize(), 32); // 4 mm x 2
    QCOMPARE(spy->count(), 0);

    // A program design without family: 206 and the application font.
    QCOMPARE(model.font(1, 4), QGuiApplication::font());
    QCOMPARE(codes(*spy), QList<int>{206});
    // The text is the font number, counted from 1, and the program id.
    QCOMPARE(spy->at(0).at(1).toString(), QStringLiteral("1/4"));
    QCOMPARE(spy->at(0).at(3).toUInt(), 4u);
}

void TstFontModel::programWithoutModel()
{
    SpecialAppModelContainer container;
    ErrorNotifier notifier;
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    model.setContainer(&container);
    model.setNotifier(&notifier);
    const auto spy = errorSpy(&notifier);

    // A program id without a model is answered with the global font of the same number, 16 pixels
    // for font 2, so a window still gets a usable font.
    QCOMPARE(model.font(2, 9).pixelSize(), 16); // the global font
    QCOMPARE(codes(*spy), QList<int>{136});
    // From font the text has the program id and the position counted from 0; from charWidth,
    // further down, it has only the number as it was passed, 3. Whichever call comes first for a
    // program decides which text is seen.
    QCOMPARE(spy->at(0).at(1).toString(), QStringLiteral("AppId = 9 Fontindex = 1"));
    QCOMPARE(spy->at(0).at(3).toUInt(), 9u);
    model.font(3, 9);
    model.fontMetrics(3, 9);
    model.charWidth(3, 0, 9);
    // The calls for font, metrics and width share the memory of which programs were reported, so
    // three more requests for program 9 add nothing, while program 10 gets its own report.
    QCOMPARE(spy->count(), 1); // once per program
    model.charWidth(3, 0, 10);
    QCOMPARE(codes(*spy), (QList<int>{136, 136}));
    QCOMPARE(spy->at(1).at(1).toString(), QStringLiteral("Fontindex = 3"));
}

// The font check and the metric reports of fonts 1 and 12 wait for the notifier; a family the
// machine lacks is reported as 131, shown the first time and only logged after that.
void TstFontModel::reportsKeptUntilNotifier()
{
    // Positions 0 and 11 are fonts 1 and 12, the two whose metrics are reported. Both have the
    // missing family, so each brings its own 131.
    QByteArray bytes = oneFont(0, "NoSuchFamilyKrs", 3.6);
    bytes.replace(376 + 32 * 11, 15, "NoSuchFamilyKrs");
    put<double>(bytes, 216 + 8 * 11, 3.6);
    FontModel model(bytes.constData(), m_fixture.context());
    model.updateFonts();
    ErrorNotifier notifier;
    const auto spy = errorSpy(&notifier);
    QCOMPARE(spy->count(), 0);
    model.setNotifier(&notifier);
    // Setting the notifier delivers everything that was held back, in order: 208 and 209 with the
    // metrics and then 131, first for font 1 and then for font 12.
    QCOMPARE(codes(*spy), (QList<int>{208, 209, 131, 208, 209, 131}));
    const QString family = QFontInfo(model.font(1)).family();
    QCOMPARE(spy->at(2).at(1).toString(), QStringLiteral(" (0, 'NoSuchFamilyKrs', '") + family
                                               + QStringLiteral("'). "));
    QCOMPARE(spy->at(2).at(2).value<krsGlobals::MessageType>(), krsGlobals::Information);
    QCOMPARE(spy->at(5).at(2).value<krsGlobals::MessageType>(), krsGlobals::LogOnly);
    QCOMPARE(spy->at(0).at(2).value<krsGlobals::MessageType>(), krsGlobals::LogOnly);
    const QString report = spy->at(0).at(1).toString();
    QVERIFY2(report.startsWith(QLatin1String("index = 0 (NoSuchFamilyKrs), ascend = ")), qPrintable(report));
    QVERIFY2(report.contains(QLatin1String(", ZWLinespacing = ")), qPrintable(report));
    // The height reported is that of the snapped font and not that of the record: 3.6 mm became 14
    // pixels, and 14 * 0.25 is 3.5 mm.
    QVERIFY2(report.endsWith(QLatin1String(", smodfon.fheight[index] = 3.5mm.")), qPrintable(report));
    // The toolkit's own metrics keep the leading's sign: the resolved family's is negative.
    const QString toolkit = spy->at(1).at(1).toString();
    QVERIFY(!toolkit.contains(QLatin1String("ZWLinespacing")));
    const QFontMetrics metrics(model.font(1));
    QVERIFY2(metrics.leading() < 0, "the fixture needs a family with a negative leading");
    QVERIFY2(toolkit.contains(QStringLiteral("mm, leading = ") + QString::number(metrics.leading())
                              + QStringLiteral("px / ")),
             qPrintable(toolkit));
    QVERIFY2(toolkit.contains(QStringLiteral("mm, linespacing = ") + QString::number(metrics.lineSpacing())
                              + QStringLiteral("px / ")),
             qPrintable(toolkit));
    // The reports are handed over once; setting the notifier again does not repeat them.
    model.setNotifier(&notifier);
    QCOMPARE(spy->count(), 6);
}

// Fonts of one family and weight in several sizes are checked as the toolkit resolves each of
// them, every position with its own report.
void TstFontModel::fontCheckOfEverySize()
{
    QByteArray bytes = record(1016, 's', 4);
    const struct
    {
        // The same family and weight occur in different sizes, so a check that remembered its
        // result per family and weight would leave out positions and fail the comparison.
        int position;
        QByteArray family;
        double height;
        int weightCode;
    } fonts[] = {{1, "NoSuchFamilyKrs", 3.6, 0}, {2, "DejaVu Sans", 3.0, 9}, {4, "NoSuchFamilyKrs", 6.0, 0},
                 {6, "DejaVu Sans", 7.5, 9},     {7, "DejaVu Sans", 2.5, 1},  {9, "DejaVu Sans", 5.0, 1}};
    for (const auto &font : fonts) {
        bytes.replace(376 + 32 * font.position, font.family.size(), font.family);
        put<double>(bytes, 216 + 8 * font.position, font.height);
        bytes[136 + font.position] = char(font.weightCode);
    }
    FontModel model(bytes.constData(), m_fixture.context());
    model.updateFonts();
    ErrorNotifier notifier;
    const auto spy = errorSpy(&notifier);
    model.setNotifier(&notifier);

    QStringList expected;
    for (const auto &font : fonts) {
        const QFont asked = model.font(font.position + 1);
        const QFontInfo info(asked);
        const QString position = QString::number(font.position);
        // The expected reports are worked out from what the toolkit resolves on this machine, as
        // installed fonts differ. A wrong family is reported as 131 and then its weight is not
        // looked at; a wrong weight in the right family is 133. Weight 0, which is weight code 1,
        // is left out of the weight check.
        if (info.family() != QString::fromLatin1(font.family)) {
            expected << QStringLiteral("131 (") + position + QStringLiteral(", '") + QString::fromLatin1(font.family)
                    + QStringLiteral("', '") + info.family() + QStringLiteral("'). ");
        } else if (asked.weight() != 0 && info.weight() != asked.weight()) {
            expected << QStringLiteral("133 (") + position + QStringLiteral(", '") + info.family()
                    + QStringLiteral("', ") + QString::number(asked.weight()) + QStringLiteral(", ")
                    + QString::number(info.weight()) + QStringLiteral("). ");
        }
    }
    QStringList reported;
    for (const QList<QVariant> &call : *spy) {
        if (call.at(0).toInt() == 131 || call.at(0).toInt() == 133)
            reported << call.at(0).toString() + call.at(1).toString();
    }
    QCOMPARE(reported, expected);
    // The two positions with the missing family must both be reported, so the comparison cannot
    // pass with two empty lists.
    QVERIFY(reported.size() >= 2);
}

// Every font gets its metrics when the model is installed, so a font too small to measure is
// reported then, not when a window first uses it (or never, for a font no window uses).
void TstFontModel::metricsWarningAtInstallation_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("buttonHeight");
    // One pixel on the fixture's screen: an 'i' of no width.
    QTest::newRow("font 6") << 5 << 0.25 << 0.0;
    // Position 12 is font 13, the button font. Its 3.0 mm are 12 pixels and can be measured; only
    // the button height of 0.25 mm set later brings it down to one pixel.
    QTest::newRow("button font") << 12 << 3.0 << 0.25;
}

void TstFontModel::metricsWarningAtInstallation()
{
    QFETCH(int, position);
    QFETCH(double, height);
    QFETCH(double, buttonHeight);
    FontModel model(oneFont(position, "DejaVu Sans", height).constData(), m_fixture.context());
    model.updateFonts();
    ErrorNotifier notifier;
    const auto spy = errorSpy(&notifier);
    model.setNotifier(&notifier);
    model.setFontFactor(1.0);
    model.setButtonFontHeight(buttonHeight);
    // The factor and the button height are set after the notifier, and each may build metrics
    // again, yet the warning must come just once.
    QCOMPARE(codes(*spy).count(204), 1);
    const QList<QVariant> warning = spy->at(codes(*spy).indexOf(204));
    // The text is the family and the pixel size.
    QCOMPARE(warning.at(1).toString(), QStringLiteral("DejaVu Sans/1"));
    QCOMPARE(warning.at(2).value<krsGlobals::MessageType>(), krsGlobals::Warning);
}

void TstFontModel::copyIsIndependent()
{
    SpecialAppModelContainer first;
    SpecialAppModelContainer second;
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    model.setContainer(&first);
    FontModel copy(model, m_fixture.context(), &second);
    // The copy has metrics objects of its own, though they measure the same. Shared ones would
    // change for both models when one of them gets a new factor.
    QVERIFY(copy.fontMetrics(1) != model.fontMetrics(1));
    QCOMPARE(copy.fontMetrics(1)->rowHeight(), model.fontMetrics(1)->rowHeight());
    copy.setFontFactor(2.0);
    QCOMPARE(copy.font(1).pixelSize(), 28);
    QCOMPARE(model.font(1).pixelSize(), 14);
    const QByteArray program = programRecord("DejaVu Sans", 2.0);
    second.insert(6, new SpecialAppModel(program.constData(), 6, m_fixture.context()));
    // The copy looks up program models in the container it was given, not in that of the model it
    // was copied from.
    QVERIFY(copy.programModel(6));
    QVERIFY(!model.programModel(6));
}

void TstFontModel::sizeAnswer_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("find");
    QTest::addColumn<double>("height");
    QTest::addColumn<QByteArray>("characters"); // request bytes at 24
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("plane");
    QTest::addColumn<QVector<uint>>("expected"); // the code points measured
    QTest::addColumn<int>("pixelSize");
    // The byte 0xe4 is measured as the code point of the same value, so the characters of the
    // request are read as Latin-1.
    QTest::newRow("mode 1, font 1")
        << 1 << 1 << 0.0 << QByteArray("Wi \xe4", 4) << 4 << 0 << QVector<uint>{'W', 'i', ' ', 0xe4} << 14;
    // A height above 0 replaces the font's own size: 5 mm are 20 pixels, where font 14 alone has
    // 14. The number may be negative here too.
    QTest::newRow("mode 1, 5 mm") << 1 << -14 << 5.0 << QByteArray("MM0") << 3 << 0
                                  << QVector<uint>{'M', 'M', '0'} << 20;
    // Mode 2 measures a run of codes: the two bytes are the first code, low byte first, and count
    // tells how many follow on from there, so 'A' with 3 gives A, B and C.
    QTest::newRow("mode 2, from 'A'") << 2 << 2 << 0.0 << QByteArray("A\0", 2) << 3 << 0
                                      << QVector<uint>{'A', 'B', 'C'} << 16;
    // The plane supplies the bits above the 16-bit code: plane 1 with 0xf600 gives 0x1f600.
    QTest::newRow("mode 2, plane 1") << 2 << 1 << 6.0 << QByteArray("\x00\xf6", 2) << 2 << 1
                                     << QVector<uint>{0x1f600, 0x1f601} << 24;
    QTest::newRow("mode 0: codes 0, 1, 2") << 0 << 3 << 0.0 << QByteArray() << 3 << 0 << QVector<uint>{0, 1, 2}
                                           << 13;
}

// The r/5 answer, field by field, measured independently with the toolkit.
void TstFontModel::sizeAnswer()
{
    QFETCH(int, mode);
    QFETCH(int, find);
    QFETCH(double, height);
    QFETCH(QByteArray, characters);
    QFETCH(int, count);
    QFETCH(int, plane);
    QFETCH(QVector<uint>, expected);
    QFETCH(int, pixelSize);
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();

    QByteArray request = record(2328, 'b', 4);
    request[8] = char(mode);
    request[9] = char(find);
    request[10] = char(0x55); // not read, not echoed
    request[11] = char(plane);
    put<quint32>(request, 12, quint32(count));
    put<double>(request, 16, height);
    request.replace(24, characters.size(), characters);
    const ZWQbcbfsize requestRecord(request.constData());

    auto reply = std::make_unique<bcallTyp>();
    // The reply is filled with a pattern beforehand, so a field or a remainder that the answer
    // does not write itself shows up as 0x5a instead of passing for 0.
    std::memset(reply->bytes, 0x5a, sizeof reply->bytes);
    int code = 0;
    QString text;
    model.answerFontSizeRequest(*reply, requestRecord, -1, &code, &text);

    QFont font = model.font(find == 0 ? 1 : find);
    font.setPixelSize(pixelSize);
    const ZWFontMetrics cells(font);
    const double ascent = cells.ascent() * MmPerPixel;
    const double descent = cells.descent() * MmPerPixel;
    // The length is that of the full record whatever the count: 120 bytes before the widths and
    // room for 1024 doubles, 120 + 8 * 1024 = 8312.
    QCOMPARE(at<quint32>(*reply, 0), 8312u);
    QCOMPARE(reply->bytes[4], 'r');
    QCOMPARE(int(reply->bytes[5]), 5);
    QCOMPARE(at<quint16>(*reply, 6), quint16(0));
    QCOMPARE(int(at<quint8>(*reply, 8)), mode);
    QCOMPARE(int(at<qint8>(*reply, 9)), find);
    QCOMPARE(at<quint16>(*reply, 10), quint16(0));
    QCOMPARE(at<quint32>(*reply, 12), quint32(expected.size()));
    // This field has the height in points, 72 to the inch of 25.4 mm; the fields from 64 on are in
    // millimetres.
    QCOMPARE(at<double>(*reply, 16), (ascent + descent) / 25.4 * 72.0);
    QCOMPARE(at<double>(*reply, 24), double(pixelSize));
    QCOMPARE(QByteArray(reply->bytes + 32, 32), QByteArray(32, '\0'));
    QCOMPARE(at<double>(*reply, 64), pixelSize * MmPerPixel);
    QCOMPARE(at<double>(*reply, 72), (cells.ascent() + cells.descent()) * MmPerPixel);
    QCOMPARE(at<double>(*reply, 80), ascent);
    QCOMPARE(at<double>(*reply, 88), descent);
    QCOMPARE(at<double>(*reply, 96), cells.margins() * MmPerPixel);
    QCOMPARE(at<double>(*reply, 104), cells.rowHeight() * MmPerPixel);
    double total = 0.0;
    for (int i = 0; i < expected.size(); ++i) {
        const double width = cells.horizontalAdvance(QString::fromUcs4(&expected[i], 1)) * MmPerPixel;
        QCOMPARE(at<double>(*reply, 120 + 8 * i), width);
        total += width;
    }
    QCOMPARE(at<double>(*reply, 112), total);
    const int end = 120 + 8 * expected.size();
    // The check runs to the end of the buffer and not just of the record, so nothing of the
    // pattern may remain behind the last width.
    QCOMPARE(QByteArray(reply->bytes + end, bcallTyp::Size - end), QByteArray(bcallTyp::Size - end, '\0'));

    QCOMPARE(code, 134);
    QVERIFY2(text.startsWith(QStringLiteral(" find:") + QString::number(find) + QStringLiteral(", fheight:")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(", fspx:") + QString::number(pixelSize) + QStringLiteral(", fa:")),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("mm wges: ") + QString::number(total, 'g', 6) + QStringLiteral("mm.")),
             qPrintable(text));
}

// Counts beyond what the buffers hold are cut: 256 characters, 1024 codes, the end of a plane.
void TstFontModel::sizeAnswerLimits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<quint16>("first");
    QTest::addColumn<int>("measured");
    // Mode 1 takes its characters from the request, which holds 256 of them, so a count of 300 is
    // cut to 256.
    QTest::newRow("mode 1, 300") << 1 << 300u << quint16(0x4141) << 256;
    QTest::newRow("mode 0, 4 billion") << 0 << 0xffffffffu << quint16(0) << 256;
    QTest::newRow("mode 2, 5000") << 2 << 5000u << quint16(0x41) << 1024;
    // From 0xfffe only 0xfffe and 0xffff are left in the plane, so a count of 10 is cut to 2 and
    // does not run on into the next plane.
    QTest::newRow("mode 2, end of plane") << 2 << 10u << quint16(0xfffe) << 2;
}

void TstFontModel::sizeAnswerLimits()
{
    QFETCH(int, mode);
    QFETCH(quint32, count);
    QFETCH(quint16, first);
    QFETCH(int, measured);
    FontModel model(builtInFontRecord().constData(), m_fixture.context());
    model.updateFonts();
    QByteArray request = record(2328, 'b', 4);
    request[8] = char(mode);
    request[9] = 1;
    put<quint32>(request, 12, count);
    if (mode == 1)
        request.replace(24, 256, QByteArray(256, 'A'));
    else
        put<quint16>(request, 24, first);
    auto reply = std::make_unique<bcallTyp>();
    int code = 0;
    QString text;
    model.answerFontSizeRequest(*reply, ZWQbcbfsize(request.constData()), -1, &code, &text);
    QCOMPARE(at<quint32>(*reply, 12), quint32(measured));
    // In mode 2 the last code may have no width, for example 0xffff, so only the other modes must
    // show that the last entry was filled.
    QVERIFY(at<double>(*reply, 120 + 8 * (measured - 1)) > 0.0 || mode == 2);
    // The entry behind the last one measured must be empty. For 1024 codes it lies at 120 + 8 *
    // 1024 = 8312, just past the record but still inside the buffer.
    QCOMPARE(at<double>(*reply, 120 + 8 * measured), 0.0);
}

// A bitmap font of one size: the toolkit cannot meet another pixel size, which the log records.
void TstFontModel::sizeAnswerUnmetPixelSize()
{
    // Printable ASCII, each glyph a bar: the font database takes a font only with that much.
    QByteArray bdf = "STARTFONT 2.1\n"
                     "FONT -misc-krsbitmap-medium-r-normal--10-100-75-75-c-60-iso10646-1\n"
                     "SIZE 10 75 75\n"
                     "FONTBOUNDINGBOX 6 10 0 -2\n"
                     "STARTPROPERTIES 14\n"
                     "FAMILY_NAME \"KrsBitmap\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n"
                     "PIXEL_SIZE 10\nPOINT_SIZE 100\nRESOLUTION_X 75\nRESOLUTION_Y 75\n"
                     "SPACING \"C\"\nAVERAGE_WIDTH 60\n"
                     "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
                     "FONT_ASCENT 8\nFONT_DESCENT 2\nDEFAULT_CHAR 65\n"
                     "ENDPROPERTIES\n"
                     "CHARS 95\n";
    // The codes 32 to 126 are the 95 glyphs announced in CHARS. Each is 6 pixels wide with ten
    // rows, matching the box of 6 by 10 given in the header.
    for (int code = 32; code < 127; ++code) {
        bdf += "STARTCHAR c" + QByteArray::number(code) + "\nENCODING " + QByteArray::number(code)
            + "\nSWIDTH 600 0\nDWIDTH 6 0\nBBX 6 10 0 -2\nBITMAP\n" + QByteArray("78\n").repeated(10)
            + "ENDCHAR\n";
    }
    bdf += "ENDFONT\n";
    const int id = QFontDatabase::addApplicationFontFromData(bdf);
    QVERIFY(id >= 0);
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    QVERIFY(!family.isEmpty());

    // 2.5 mm are 10 pixels, the one size the font has, so the model itself starts with a size that
    // can be met.
    FontModel model(oneFont(0, family.toUtf8(), 2.5).constData(), m_fixture.context());
    model.updateFonts();
    QByteArray request = record(2328, 'b', 4);
    request[8] = 1;
    request[9] = 1;
    put<quint32>(request, 12, 1u);
    // 6.0 mm ask for 24 pixels, which a bitmap of 10 pixels cannot give.
    put<double>(request, 16, 6.0);
    request[24] = 'A';
    auto reply = std::make_unique<bcallTyp>();
    int code = 0;
    QString text;
    model.answerFontSizeRequest(*reply, ZWQbcbfsize(request.constData()), -1, &code, &text);

    QFont asked = model.font(1);
    asked.setPixelSize(24);
    const int got = QFontInfo(asked).pixelSize();
    // Makes sure the toolkit really missed the size; if it scaled the bitmap, there would be
    // nothing to log and the test would show nothing.
    QVERIFY2(got != 24, qPrintable(QString::number(got)));
    const QString line = QStringLiteral("Request mm:6Pixel:24got pixel:") + QString::number(got);
    // The log is polled, as the line may reach it only after the call has returned.
    QTRY_VERIFY(m_fixture.log().contains(QStringLiteral("Request mm:6")));
    const QString log = m_fixture.log();
    QVERIFY2(log.contains(line), qPrintable(log.mid(log.indexOf(QStringLiteral("Request mm:")), 80)));
    QCOMPARE(at<quint32>(*reply, 0), 8312u);
    QCOMPARE(at<quint32>(*reply, 12), 1u);
    // The answer carries the pixel size that was asked for; the size the toolkit really used
    // appears only in the log.
    QCOMPARE(at<double>(*reply, 24), 24.0);
    QCOMPARE(code, 134);
}

KRS_TEST_MAIN(TstFontModel)
#include "tst_fontmodel.moc"
