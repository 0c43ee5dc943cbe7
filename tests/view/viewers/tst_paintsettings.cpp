/*
 * Checks that PaintSettings reads its values from the IconEdit group of a QSettings file, falls
 * back to defaults, and saves them so that another reader gets them back. It also checks what is
 * derived from those values: pen, brush, font and the binary pattern, frame and symbol records.
 * The tests put chosen keys into a fresh file through settingsWith(), build a PaintSettings from
 * it and compare its getters; valueAt() picks numbers out of the records. The reading and
 * pen/brush tests take their cases from tables in the matching _data slots. The last test sends
 * the Tool enum through a queued signal from another thread.
 */
#include "krstest.h"

#include "crossthread.h"
#include "view/viewers/paintsettings.h"

#include <QFont>
#include <QSettings>

#include <cstring>
#include <memory>

namespace {

using Values = QVariantMap;

// A settings file in the test's HOME holding `values` in the group IconEdit.
std::unique_ptr<QSettings> settingsWith(const Values &values)
{
    // Counts up over the whole run, so calls get paint1.ini, paint2.ini and so on. QSettings
    // objects on the same path share their contents, so a reused name would let keys of an earlier
    // test leak into a later one.
    static int files = 0;
    auto settings = std::make_unique<QSettings>(
        QDir::homePath() + QStringLiteral("/paint%1.ini").arg(++files), QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("IconEdit"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings->setValue(it.key(), it.value());
    // The object is handed over at its root. With the group still open, a reader that opens
    // IconEdit itself would look in IconEdit/IconEdit and find nothing.
    settings->endGroup();
    return settings;
}

// Reads a T in the machine's own byte order from any offset; memcpy avoids a misaligned access
// through a cast pointer. Nothing checks the range here: offset + sizeof(T) must lie within the
// record, which is why the callers compare the record's size first, as a failed QCOMPARE leaves
// the test.
template <typename T>
T valueAt(const QByteArray &record, int offset)
{
    T value;
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

// Exists only to have a signal with a Tool argument. Q_OBJECT in a .cpp file needs the moc output
// included at the end of that file.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carry(PaintSettings::Tool tool);
};

} // namespace

class TstPaintSettings : public QObject
{
    Q_OBJECT

private slots:
    void emptyGroupGivesDefaults();
    void reading_data();
    void reading();
    void saveAndReadBack();
    void penAndBrush_data();
    void penAndBrush();
    void font();
    void functionRecords();
    void toolCrossesThreads();
};

// With no key present, the getters must return the built-in defaults. Not all are zero or false:
// symFill and symRah start true, and the two function colours start as opaque white and opaque
// black (0xAARRGGBB).
void TstPaintSettings::emptyGroupGivesDefaults()
{
    auto file = settingsWith({});
    const PaintSettings settings(*file);
    QCOMPARE(settings.fontSize(), 11.5);
    QCOMPARE(settings.fontFamily(), QStringLiteral("Dejavu"));
    QVERIFY(!settings.fontItalic() && !settings.fontBold() && !settings.fontUnderline());
    QCOMPARE(settings.tool(), 1);
    QCOMPARE(settings.lineWidth(), 1);
    QCOMPARE(settings.penStyleNumber(), 1);
    QCOMPARE(settings.color(), QRgb(0xFFFFFFFF));
    QCOMPARE(settings.brushStyleNumber(), 0);
    QCOMPARE(settings.fillTolerance(), 0);
    QVERIFY(!settings.tolerateAlpha() && !settings.drawFunc() && !settings.stdColors());
    QCOMPARE(settings.function(), 7);
    QCOMPARE(settings.muster(), 0);
    QCOMPARE(settings.rahmen(), 0);
    QCOMPARE(settings.symbol(), 1);
    QCOMPARE(settings.functionColor1(), QRgb(0xFFFFFFFF));
    QCOMPARE(settings.functionColor2(), QRgb(0xFF000000));
    // QCOMPARE on doubles allows a relative error, which shrinks to nothing at zero, so only an
    // exact 0.0 passes here.
    QCOMPARE(settings.cornerRadius(), 0.0);
    QCOMPARE(settings.frameWidth(), 0.0);
    QCOMPARE(settings.winkel(), 0.0);
    QVERIFY(settings.symFill() && settings.symRah());
    QCOMPARE(settings.customAngle(), 45);
}

// The red key decides whether a colour is read at all. If it is there, missing channels count as
// 0; if it is not, the other channels are ignored and the default stays.
void TstPaintSettings::reading_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QRgb>("functionColor1");
    QTest::addColumn<QRgb>("functionColor2");
    QTest::addColumn<int>("lineWidth");

    // The result has alpha 0 as well, so it is fully transparent and not the opaque default.
    QTest::newRow("red alone: missing channels count 0")
        << Values{{"red", 10}} << qRgba(10, 0, 0, 0) << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 1;
    QTest::newRow("green without red is ignored")
        << Values{{"green", 10}, {"alpha", 7}} << QRgb(0xFFFFFFFF) << QRgb(0xFFFFFFFF)
        << QRgb(0xFF000000) << 1;
    QTest::newRow("all four channels")
        << Values{{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 4}} << qRgba(1, 2, 3, 4)
        << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 1;
    // 300 becomes 255 and -5 becomes 0; the text "x" is no number and counts as 0.
    QTest::newRow("channels out of range are bounded")
        << Values{{"red", 300}, {"green", -5}, {"blue", "x"}, {"alpha", 255}}
        << qRgba(255, 0, 0, 255) << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 1;
    // func_c2_red is 0 here and still counts: the key's presence matters, not its value. The
    // missing green of the first colour becomes 0, and qRgb() supplies alpha 255.
    QTest::newRow("function colours are always opaque")
        << Values{{"func_c1_red", 10}, {"func_c1_blue", 30}, {"func_c2_red", 0}, {"func_c2_green", 9}}
        << QRgb(0xFFFFFFFF) << qRgb(10, 0, 30) << qRgb(0, 9, 0) << 1;
    QTest::newRow("function colour without its red key is ignored")
        << Values{{"func_c1_green", 10}, {"func_c2_blue", 10}} << QRgb(0xFFFFFFFF)
        << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 1;
    // 2.9 must give 2; rounding would give 3.
    QTest::newRow("line width truncated") << Values{{"lineWidth", 2.9}} << QRgb(0xFFFFFFFF)
                                          << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 2;
    // Parsing "4.5" directly as an integer fails, so the text has to be read as a real number
    // first and then cut to 4.
    QTest::newRow("line width as text") << Values{{"lineWidth", "4.5"}} << QRgb(0xFFFFFFFF)
                                        << QRgb(0xFFFFFFFF) << QRgb(0xFF000000) << 4;
}

void TstPaintSettings::reading()
{
    QFETCH(Values, values);
    QFETCH(QRgb, color);
    QFETCH(QRgb, functionColor1);
    QFETCH(QRgb, functionColor2);
    QFETCH(int, lineWidth);

    auto file = settingsWith(values);
    const PaintSettings settings(*file);
    QCOMPARE(settings.color(), color);
    QCOMPARE(settings.functionColor1(), functionColor1);
    QCOMPARE(settings.functionColor2(), functionColor2);
    QCOMPARE(settings.lineWidth(), lineWidth);
}

// Loads a full set of values, changes three through setters, saves into an empty file and reads
// that file again. The loaded values differ from the defaults, so a key lost on the way shows up
// as a default in the second object.
void TstPaintSettings::saveAndReadBack()
{
    const Values values{{"FontSize", 14.25},   {"FontFamily", "Liberation"}, {"FontItalic", 1},
                        {"FontBold", 1},       {"FontUnderline", 1},         {"tool", 6},
                        {"lineWidth", 3},      {"penstyle", 4},              {"red", 11},
                        {"green", 22},         {"blue", 33},                 {"alpha", 44},
                        {"brushstyle", 9},     {"fillTolerance", 35},        {"tolerateAlpha", 1},
                        {"drawFunc", 1},       {"stdColors", 1},             {"function", 9},
                        {"muster", 5},         {"rahmen", 6},                {"symbol", 12},
                        {"func_c1_red", 1},    {"func_c1_green", 2},         {"func_c1_blue", 3},
                        {"func_c2_red", 4},    {"func_c2_green", 5},         {"func_c2_blue", 6},
                        {"func_erad", 1.5},    {"func_rbr", 0.25},           {"func_winkel", 30.5},
                        {"func_symfill", 0},   {"func_symrah", 0},           {"customRot", 90}};
    auto source = settingsWith(values);
    PaintSettings settings(*source);
    // Replaces all four channels, including the alpha of 44 from the file; the 25 must turn up in
    // the saved file.
    settings.setColor(qRgba(200, 100, 50, 25));
    settings.setLineWidth(7);
    // True is also the default, so reading it back proves little by itself; the raw check of
    // func_symrah below shows that the key was really written.
    settings.setSymRah(true);

    auto target = settingsWith({});
    settings.save(*target);
    // save() synchronises: a second reader of the file sees every key.
    QSettings reader(target->fileName(), QSettings::IniFormat);
    reader.beginGroup(QStringLiteral("IconEdit"));
    // The same number of keys as in `values`. The target began empty, so save() must have written
    // them all, including those no setter touched.
    QCOMPARE(reader.childKeys().size(), 33);
    QCOMPARE(reader.value(QStringLiteral("alpha")).toInt(), 25);
    // Flags are stored as "1"; a bool put in directly would read back as "true".
    QCOMPARE(reader.value(QStringLiteral("func_symrah")).toString(), QStringLiteral("1"));
    reader.endGroup();

    const PaintSettings back(reader);
    QCOMPARE(back.fontSize(), 14.25);
    QCOMPARE(back.fontFamily(), QStringLiteral("Liberation"));
    QVERIFY(back.fontItalic() && back.fontBold() && back.fontUnderline());
    QCOMPARE(back.tool(), 6);
    QCOMPARE(back.lineWidth(), 7);
    QCOMPARE(back.penStyleNumber(), 4);
    QCOMPARE(back.color(), qRgba(200, 100, 50, 25));
    QCOMPARE(back.brushStyleNumber(), 9);
    QCOMPARE(back.fillTolerance(), 35);
    QVERIFY(back.tolerateAlpha() && back.drawFunc() && back.stdColors());
    QCOMPARE(back.function(), 9);
    QCOMPARE(back.muster(), 5);
    QCOMPARE(back.rahmen(), 6);
    QCOMPARE(back.symbol(), 12);
    QCOMPARE(back.functionColor1(), qRgb(1, 2, 3));
    QCOMPARE(back.functionColor2(), qRgb(4, 5, 6));
    QCOMPARE(back.cornerRadius(), 1.5);
    QCOMPARE(back.frameWidth(), 0.25);
    QCOMPARE(back.winkel(), 30.5);
    QVERIFY(!back.symFill());
    QVERIFY(back.symRah());
    QCOMPARE(back.customAngle(), 90);
}

// The stored numbers are those of Qt::PenStyle and Qt::BrushStyle, but not all are accepted, and
// some tools override them. Brush 5 would be Dense4Pattern and 8 Dense7Pattern, yet both give no
// brush, while 7 stays Dense6Pattern.
void TstPaintSettings::penAndBrush_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("penStyleNumber");
    QTest::addColumn<int>("brushStyleNumber");
    QTest::addColumn<int>("penStyle");
    QTest::addColumn<int>("brushStyle");

    QTest::newRow("rectangle, brush style 5 is none") << 5 << 2 << 5 << int(Qt::DashLine)
                                                    << int(Qt::NoBrush);
    QTest::newRow("rectangle, brush style 7 kept") << 5 << 1 << 7 << int(Qt::SolidLine)
                                             << int(Qt::Dense6Pattern);
    // Qt has no pen style 7, so the pen falls back to solid; style 0, in the next row, is valid
    // and means no pen.
    QTest::newRow("rectangle, pen style 7 paints solid") << 5 << 7 << 1 << int(Qt::SolidLine)
                                                         << int(Qt::SolidPattern);
    QTest::newRow("ellipse, pen style 0 is no pen") << 6 << 0 << 14 << int(Qt::NoPen)
                                                    << int(Qt::DiagCrossPattern);
    QTest::newRow("ellipse, brush 8 is none") << 6 << 5 << 8 << int(Qt::DashDotDotLine)
                                              << int(Qt::NoBrush);
    QTest::newRow("ellipse, brush 18 is none") << 6 << 3 << 18 << int(Qt::DotLine)
                                               << int(Qt::NoBrush);
    // Only the pen is overridden for this tool: style 3 would be a dotted line, but brush 11 still
    // comes through as CrossPattern.
    QTest::newRow("line always solid") << 3 << 3 << 11 << int(Qt::SolidLine)
                                       << int(Qt::CrossPattern);
    QTest::newRow("pen always solid") << 1 << 0 << 0 << int(Qt::SolidLine) << int(Qt::NoBrush);
    QTest::newRow("fill: solid brush") << 4 << 2 << 0 << int(Qt::SolidLine)
                                       << int(Qt::SolidPattern);
}

void TstPaintSettings::penAndBrush()
{
    QFETCH(int, tool);
    QFETCH(int, penStyleNumber);
    QFETCH(int, brushStyleNumber);
    QFETCH(int, penStyle);
    QFETCH(int, brushStyle);

    // Alpha must be 255 for the comparisons below, since QColor(10, 20, 30) is opaque and QColor
    // compares alpha too.
    auto file = settingsWith(
        {{"tool", tool}, {"penstyle", penStyleNumber}, {"brushstyle", brushStyleNumber},
         {"lineWidth", 4}, {"red", 10}, {"green", 20}, {"blue", 30}, {"alpha", 255}});
    const PaintSettings settings(*file);
    QCOMPARE(int(settings.penStyle()), penStyle);
    QCOMPARE(int(settings.brushStyle()), brushStyle);
    const QPen pen = settings.pen();
    QCOMPARE(int(pen.style()), penStyle);
    QCOMPARE(pen.width(), 4);
    QCOMPARE(pen.color(), QColor(10, 20, 30));
    const QBrush brush = settings.brush();
    QCOMPARE(int(brush.style()), brushStyle);
    // The colour is expected even in the rows whose style is NoBrush.
    QCOMPARE(brush.color(), QColor(10, 20, 30));
}

void TstPaintSettings::font()
{
    auto file = settingsWith({{"FontFamily", "DejaVu Sans"}, {"FontBold", true}});
    PaintSettings settings(*file);
    const QFont font = settings.font();
    QCOMPARE(font.family(), QStringLiteral("DejaVu Sans"));
    // No FontSize is given, so the default 11.5 applies and is cut to 11 whole pixels.
    QCOMPARE(font.pixelSize(), 11);
    // 75 is QFont::Bold on Qt 5's weight scale.
    QCOMPARE(font.weight(), 75);
    QVERIFY(!font.italic());

    // Selection and text mark their area: grey, dashed, width 3, no brush.
    for (int tool : {int(PaintSettings::Select), int(PaintSettings::Text)}) {
        // Brush style 1 and width 9 are set on purpose: the marking pen and brush must ignore
        // them.
        auto toolFile = settingsWith({{"tool", tool}, {"brushstyle", 1}, {"lineWidth", 9}});
        const PaintSettings marking(*toolFile);
        QCOMPARE(marking.pen().color(), QColor(Qt::gray));
        QCOMPARE(marking.pen().width(), 3);
        QCOMPARE(marking.pen().style(), Qt::DashLine);
        QCOMPARE(marking.brush().style(), Qt::NoBrush);
    }

    // A size below one pixel leaves the font's own size instead of an invalid one.
    auto tiny = settingsWith({{"FontSize", 0.5}});
    // 0.5 would be cut to 0, which QFont does not accept as a pixel size. A font sized in points
    // reports -1, so the check only rules out 0.
    QVERIFY(PaintSettings(*tiny).font().pixelSize() != 0);
}

// Compares single fields of the three records at fixed byte offsets, so moving a field breaks this
// test. Colour channels are stored as floats from 0 to 1: 51 / 255 = 0.2 and 102 / 255 = 0.4. The
// channel values are chosen so that the two function colours can be told apart.
void TstPaintSettings::functionRecords()
{
    auto file = settingsWith({{"muster", 3}, {"rahmen", 4}, {"symbol", 21}, {"func_erad", 2.5},
                              {"func_rbr", 0.75}, {"func_winkel", 30}, {"func_symfill", 1},
                              {"func_symrah", 0}, {"func_c1_red", 255}, {"func_c1_green", 0},
                              {"func_c1_blue", 51}, {"func_c2_red", 0}, {"func_c2_green", 102},
                              {"func_c2_blue", 255}});
    const PaintSettings settings(*file);

    const QByteArray pattern = settings.patternRecord();
    QCOMPARE(pattern.size(), 96);
    // The record begins with its own length in bytes.
    QCOMPARE(valueAt<quint32>(pattern, 0), 96u);
    QCOMPARE(pattern.at(4), 'g');
    QCOMPARE(int(pattern.at(5)), 4);
    QCOMPARE(int(pattern.at(8)), 3);
    QCOMPARE(valueAt<float>(pattern, 16), 1.0f);
    QCOMPARE(valueAt<float>(pattern, 20), 1.0f);
    QCOMPARE(valueAt<float>(pattern, 24), 0.0f);
    QCOMPARE(valueAt<float>(pattern, 28), 0.2f);
    QCOMPARE(valueAt<double>(pattern, 32), 2.5);

    const QByteArray frame = settings.frameRecord();
    QCOMPARE(frame.size(), 112);
    QCOMPARE(int(frame.at(5)), 6);
    QCOMPARE(int(frame.at(8)), 4);
    QCOMPARE(valueAt<float>(frame, 12), 1.0f);
    QCOMPARE(valueAt<float>(frame, 16), 1.0f);
    // The first function colour's blue, followed by the second colour's red, green and blue (0,
    // 102, 255) at 28, 32 and 36.
    QCOMPARE(valueAt<float>(frame, 24), 0.2f);
    QCOMPARE(valueAt<float>(frame, 28), 0.0f);
    QCOMPARE(valueAt<float>(frame, 32), 0.4f);
    QCOMPARE(valueAt<float>(frame, 36), 1.0f);
    QCOMPARE(valueAt<double>(frame, 40), 2.5);
    QCOMPARE(valueAt<double>(frame, 48), 0.75);

    const QByteArray symbol = settings.symbolRecord();
    QCOMPARE(symbol.size(), 104);
    QCOMPARE(int(symbol.at(5)), 8);
    QCOMPARE(int(symbol.at(8)), 21);
    QCOMPARE(int(symbol.at(9)), 1);
    QCOMPARE(valueAt<float>(symbol, 16), 1.0f);
    QCOMPARE(valueAt<float>(symbol, 20), 30.0f);
    // Here the second function colour comes first, from offset 24, and the first one follows from
    // 36, the reverse of the frame record.
    QCOMPARE(valueAt<float>(symbol, 24), 0.0f);
    QCOMPARE(valueAt<float>(symbol, 28), 0.4f);
    QCOMPARE(valueAt<float>(symbol, 36), 1.0f);
    QCOMPARE(valueAt<float>(symbol, 44), 0.2f);

    // Position and size stay zero for the canvas to fill.
    QCOMPARE(valueAt<double>(pattern, 56), 0.0);
    QCOMPARE(valueAt<double>(symbol, 88), 0.0);
}

void TstPaintSettings::toolCrossesThreads()
{
    // A queued connection copies its arguments into an event, for which Qt must know the type at
    // run time; unregistered, the call would be dropped with a warning.
    qRegisterMetaType<PaintSettings::Tool>("PaintSettings::Tool");

    Carrier carrier;
    QList<PaintSettings::Tool> received;
    // With `this` as context the lambda runs in the test's own thread, so `received` needs no
    // lock.
    connect(&carrier, &Carrier::carry, this,
            [&](PaintSettings::Tool tool) { received.append(tool); }, Qt::QueuedConnection);
    KrsTest::runInOtherThread([&] {
        emit carrier.carry(PaintSettings::Ellipse);
        emit carrier.carry(PaintSettings::Text);
    });
    // Queued calls arrive only when this thread's event loop runs; QTRY_COMPARE keeps it running
    // until both are in or the time is up.
    QTRY_COMPARE(received.size(), 2);
    // Events posted from one thread to one receiver at equal priority keep their order, so the
    // sequence can be compared as well.
    QCOMPARE(received, (QList<PaintSettings::Tool>{PaintSettings::Ellipse, PaintSettings::Text}));
}

KRS_TEST_MAIN(TstPaintSettings)
#include "tst_paintsettings.moc"
