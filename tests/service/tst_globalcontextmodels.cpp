/*
 * Checks how a GlobalContext gets its design models: from the built-in files, from files in its
 * model folder, or from a caller that hands one over. A test builds a DesignContext, lets it load
 * or receive models, and then compares log lines, emitted signals, saved files and the values the
 * style reports. Test input is made by patching a built-in record at fixed offsets and, where a
 * file is needed, putting the eight-byte header in front. A second context on the same base path
 * plays the next program start. The later tests cover work held back until the first paint and the
 * lifetime of program models, which a counter in their destructor makes visible.
 */
#include "krstest.h"
#include "contextfixture.h"

#include "engine/dynamiczwstyle.h"
#include "model/designfile.h"
#include "model/iconcontainer.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "service/globalcontext.h"
#include "service/logger.h"

#include <QDataStream>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QToolTip>

#include <cstring>

namespace {

// A context on a screen of 4 pixels per millimetre whose folders lie in the fixture's own
// temporary folder, or in those of an earlier run.
class DesignContext : public ContextFixture
{
public:
    DesignContext() : DesignContext(QString()) {}
    // An empty path selects the folder that holds this fixture's settings file. A path taken from
    // another fixture's basePath() makes this context work on the files that one left behind.
    explicit DesignContext(const QString &basePath)
        : ContextFixture([basePath](QSettings &settings) {
              settings.setValue(QStringLiteral("PATHS/BasePath"),
                                basePath.isEmpty() ? QFileInfo(settings.fileName()).absolutePath() : basePath);
          })
    {
        // A pixel is 0.25 mm wide and high; the font sizes expected further down depend on this.
        installHardwareInfo(context(), 0.25, 0.25);
    }

    QString basePath() const { return settings()->value(QStringLiteral("PATHS/BasePath")).toString(); }
    // Asks the context itself for the folder, so the tests look where the context really reads and
    // writes. The detail text is not used.
    QString modelFolder() const
    {
        QString folder;
        QString detail;
        context()->path(folder, GlobalContext::ModelFolder, detail);
        return folder;
    }
    // Empty parts are dropped so that last() is a real log line even when the log ends with a
    // newline.
    QStringList logLines() const { return log().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Cutting to the record size gives a buffer with the exact length of its type, which the tests can
// patch at fixed offsets and compare byte for byte with a saved file.
QByteArray builtIn(int type)
{
    return DesignFile::read(DesignFile::builtInPath(type)).record.left(DesignFile::recordSize(type));
}

// Builds a model file: type and count as big-endian 32-bit numbers, then the data. The count is
// written as given and not checked against the data, which lets the damaged-file rows disagree on
// purpose. For example, type 4 with count 1628 and 700 data bytes starts 00 00 00 04 00 00 06 5C
// and is 708 bytes long.
QByteArray designFile(qint32 type, qint32 count, const QByteArray &data)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(16);
    stream << type << count;
    // Streaming the QByteArray with << would put a length of its own in front of the data and
    // shift the record by four bytes.
    stream.writeRawData(data.constData(), data.size());
    return bytes;
}

// Stops the whole run on failure, since a partly written file would look like one of the damaged
// inputs under test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A file that is missing or cannot be opened reads as empty, so comparing it with an expected
// model file fails instead of stopping the run.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The built-in record of a type with another name, so it can be told from the built-in one.
QByteArray renamed(int type, const QByteArray &name)
{
    QByteArray record = builtIn(type);
    // The client configuration keeps its name at offset 32, the other types used here at offset 8.
    const int offset = type == DesignFile::ClientConfiguration ? 32 : 8;
    // Padding to 16 bytes wipes the rest of the old name and keeps the record length: "hell"
    // becomes four letters and twelve zero bytes. A name longer than 16 would not be cut and would
    // make the record grow.
    record.replace(offset, 16, name.leftJustified(16, '\0'));
    return record;
}

// Builds the model class that belongs to a design file type. An unlisted type gives null, and
// roundTrip() uses the result without a check, so a new row in roundTrip_data() needs a case here
// as well.
std::unique_ptr<ZWQobject> modelOf(int type, const QByteArray &record, GlobalContext *context)
{
    switch (type) {
    case DesignFile::ClientConfiguration:
        return std::make_unique<KrsCon>(record.constData());
    case DesignFile::ElementDesign:
        return std::make_unique<DesignModel>(record.constData(), context);
    case DesignFile::Colours:
        return std::make_unique<ColorModel>(record.constData(), nullptr);
    case DesignFile::Fonts:
        return std::make_unique<FontModel>(record.constData(), context);
    case DesignFile::Buttons:
        return std::make_unique<ButtonModel>(record.constData(), context);
    case DesignFile::IconSet:
        return std::make_unique<ZWQbcsmodico>(record.constData());
    case DesignFile::Keys:
        return std::make_unique<KeyModel>(record.constData(), nullptr);
    }
    return nullptr;
}

// Plain case-sensitive substring search. The lines keep their log order, which the checks on the
// loading order rely on.
QStringList linesContaining(const QStringList &lines, const QString &text)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

// Releases are counted, so a test sees a replaced program model go.
class CountedProgramModel : public SpecialAppModel
{
public:
    CountedProgramModel(const QByteArray &record, int appId, int *released)
        : SpecialAppModel(record.constData(), appId, nullptr), m_released(released)
    {
    }
    ~CountedProgramModel() override { ++*m_released; }

private:
    // Not owned. The destructor writes through it, so the counter must be declared before whatever
    // ends up owning the model.
    int *m_released;
};

// A zero-filled program record of 6312 bytes with its own length in the first four and the name at
// offset 8. Replacing exactly name.size() bytes keeps the total length unchanged.
QByteArray programRecord(const QByteArray &name)
{
    QByteArray record(6312, '\0');
    const quint32 lenc = 6312;
    // Copied in the machine's own byte order, unlike the big-endian header that designFile()
    // writes.
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 9;
    record.replace(8, name.size(), name);
    return record;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the test of the same name, which then runs once per row with a fresh fixture.
class TstGlobalContextModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants, so enum types used in signals have to be
        // registered before the first spy is created.
        qRegisterMetaType<GlobalContext::ContextModelType>();
        qRegisterMetaType<GlobalContext::ContextChangeType>();
        qRegisterMetaType<krsGlobals::MessageType>();
    }
    void emptyFolderTakesBuiltIns();
    void roundTrip_data();
    void roundTrip();
    void longerRecordSavedAndReadBack();
    void receivedColourModel();
    void receivedIconSetNamesTheIconRequests();
    void damagedFiles_data();
    void damagedFiles();
    void installsFontsForTheStyle();
    void startWorkWaitsForTheFirstPaint();
    void programModels();
    void copySharesProgramModels();
};

// A first start: all seven built-in design files, in their order, none saved, every model there.
void TstGlobalContextModels::emptyFolderTakesBuiltIns()
{
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    for (auto type : {GlobalContext::ClientConfiguration, GlobalContext::ElementDesign, GlobalContext::Colors,
                      GlobalContext::Fonts, GlobalContext::Buttons, GlobalContext::IconSet,
                      GlobalContext::KeyDefinitions})
        QVERIFY(!context->hasModel(type));
    // This one is already present because the fixture's constructor installed it.
    QVERIFY(context->hasModel(GlobalContext::HardwareInfo));
    // The spy has to exist before loadModels(), or the signals sent during loading are missed.
    QSignalSpy installed(context, &GlobalContext::notifyModelReceived);

    context->loadModels();

    const QStringList loads = linesContaining(fixture.logLines(), QStringLiteral("Lade model("));
    // Fonts come after buttons and icons although their type number is lower, so this order is not
    // the numeric one. The announced types further down, 7 before 6, show the same sequence.
    const QStringList order = {QStringLiteral("krscon"), QStringLiteral("design"), QStringLiteral("color"),
                               QStringLiteral("button"), QStringLiteral("icon"),   QStringLiteral("font"),
                               QStringLiteral("keys")};
    // A mismatch ends the test here, which keeps loads.at(i) in the loop within range.
    QCOMPARE(loads.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        QVERIFY2(loads.at(i).contains(QStringLiteral("Lade model(:/krsmods/krsmod_") + order.at(i) + QStringLiteral(").")),
                 qPrintable(loads.at(i)));
    QVERIFY(fixture.logLines().last().contains(QStringLiteral("Modelle geladen.")));
    QVERIFY(linesContaining(fixture.logLines(), QStringLiteral("Receive model from server")).isEmpty());
    // Taking a built-in model must not leave a copy in the folder; a copy would win over the
    // built-in file at the next start.
    QCOMPARE(QDir(fixture.modelFolder()).entryList(QDir::Files), QStringList());

    for (auto type : {GlobalContext::ClientConfiguration, GlobalContext::ElementDesign, GlobalContext::Colors,
                      GlobalContext::Fonts, GlobalContext::Buttons, GlobalContext::IconSet,
                      GlobalContext::KeyDefinitions})
        QVERIFY2(context->hasModel(type), qPrintable(QString::number(type)));
    // The scan ends by starting the icon service, after which every model is ready.
    QVERIFY(context->getIconContainer());
    QVERIFY(context->getDataTransferService());
    QVERIFY(context->allModelsReady());

    QList<int> types;
    QStringList names;
    for (const QList<QVariant> &call : installed) {
        types.append(call.at(0).toInt());
        QCOMPARE(call.at(1).toInt(), 0);
        names.append(call.at(2).toString());
    }
    // The icon set goes unannounced. Colours, fonts and keys carry the configuration's names at
    // 48, 96 and 128; the configuration itself none.
    QCOMPARE(types, (QList<int>{2, 3, 4, 7, 6, 10}));
    QCOMPARE(names, (QStringList{QString(), QStringLiteral("standard"), QStringLiteral("lightblue"),
                                 QStringLiteral("standard"), QStringLiteral("standard"), QStringLiteral("standard")}));
}

// The number serves both as the design file type and as the context's model type. The other
// columns are the name the model is saved under and the record name expected in the log.
void TstGlobalContextModels::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("record");
    QTest::newRow("client configuration") << 2 << "krscon.krsmod" << "bcikrscon";
    QTest::newRow("element design") << 3 << "design.krsmod" << "bcsmoddes";
    QTest::newRow("colours") << 4 << "color.krsmod" << "bcsmodfab";
    QTest::newRow("fonts") << 6 << "font.krsmod" << "bcsmodfon";
    QTest::newRow("buttons") << 7 << "button.krsmod" << "bcsmodkno";
    QTest::newRow("icon set") << 8 << "icon.krsmod" << "bcsmodico";
    QTest::newRow("keys") << 10 << "keys.krsmod" << "bcsmodkey";
}

// A model from the server is saved under its name and wins over the built-in file at the next
// start; every other type still comes from the built-ins.
void TstGlobalContextModels::roundTrip()
{
    QFETCH(int, type);
    QFETCH(QString, file);
    QFETCH(QString, record);
    DesignContext firstRun;
    const QByteArray sent = renamed(type, "roundtrip");
    const auto model = modelOf(type, sent, firstRun.context());
    // With false as the last argument the model counts as received, so the checks below expect it
    // to be saved and logged once.
    firstRun.context()->setModel(GlobalContext::ContextModelType(type), model.get(), false);

    const QString saved = firstRun.modelFolder() + QLatin1Char('/') + file;
    // The expected bytes come from the model's own package rather than from the sent record, so
    // the file is compared with what the model really holds.
    QCOMPARE(readAll(saved), designFile(type, sent.size(), QByteArray(model->getPackage(), sent.size())));
    QCOMPARE(QDir(firstRun.modelFolder()).entryList(QDir::Files), QStringList{file});
    QCOMPARE(linesContaining(firstRun.logLines(), QStringLiteral("Receive model from server: ") + record).size(), 1);

    // firstRun stays in scope because this second context works in its folder.
    DesignContext nextRun(firstRun.basePath());
    nextRun.context()->loadModels();
    const QStringList loads = linesContaining(nextRun.logLines(), QStringLiteral("Lade model("));
    // Still seven: the saved file plus built-ins for the other six types.
    QCOMPARE(loads.size(), 7);
    // The folder is read before the built-ins, so the saved file comes first even for the keys,
    // which are last in the built-in order.
    QVERIFY2(loads.first().contains(saved), qPrintable(loads.first()));
    // section() turns "color.krsmod" into "color", so the search is for "krsmod_color", a text
    // found in the built-in path but not in the saved one.
    QVERIFY(linesContaining(loads, QStringLiteral("krsmod_") + file.section(QLatin1Char('.'), 0, 0)).isEmpty());
    // Read from a file: neither saved again nor announced as received.
    QVERIFY(linesContaining(nextRun.logLines(), QStringLiteral("Receive model from server")).isEmpty());
    QCOMPARE(readAll(saved), designFile(type, sent.size(), QByteArray(model->getPackage(), sent.size())));
    QVERIFY(nextRun.context()->hasModel(GlobalContext::ContextModelType(type)));
}

// A record longer than its type is saved with its own length field as the count and only the
// record size behind it, and is taken from that file at the next start.
void TstGlobalContextModels::longerRecordSavedAndReadBack()
{
    DesignContext firstRun;
    QByteArray sent = renamed(DesignFile::Colours, "longer");
    // Larger than the 1628 bytes a colour record has. The buffer itself is not enlarged, so the
    // expected file is 8 + 1628 = 1636 bytes long with 1700 in its header.
    const quint32 lenc = 1700;
    std::memcpy(sent.data(), &lenc, sizeof lenc);
    ColorModel model(sent.constData(), nullptr);
    firstRun.context()->setModel(GlobalContext::Colors, &model, false);
    const QString saved = firstRun.modelFolder() + QStringLiteral("/color.krsmod");
    QCOMPARE(readAll(saved), designFile(4, 1700, sent));

    DesignContext nextRun(firstRun.basePath());
    nextRun.context()->loadModels();
    QVERIFY(linesContaining(nextRun.logLines(), QStringLiteral("krsmod_color")).isEmpty());
    // The name proves that the model came from the saved file, whose count is larger than the data
    // behind it.
    QCOMPARE(nextRun.context()->getColorModel().text(0), QStringLiteral("longer"));
}

void TstGlobalContextModels::receivedColourModel()
{
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    QSignalSpy installed(context, &GlobalContext::notifyModelReceived);
    QByteArray record = builtIn(DesignFile::Colours);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // Three floats at offset 104 hold the red, green and blue parts of the colour that color(0,
    // -1) returns.
    std::memcpy(record.data() + 104, red, sizeof red);
    ColorModel model(record.constData(), nullptr);
    context->setModel(GlobalContext::Colors, &model, false);

    QCOMPARE(installed.count(), 1);
    QCOMPARE(installed.at(0).at(0).toInt(), 4);
    QCOMPARE(installed.at(0).at(1).toInt(), 0);
    QCOMPARE(installed.at(0).at(2).toString(), QStringLiteral("lightblue"));
    QVERIFY(QFile::exists(fixture.modelFolder() + QStringLiteral("/color.krsmod")));
    QCOMPARE(linesContaining(fixture.logLines(), QStringLiteral("Receive model from server: bcsmodfab")).size(), 1);
    QCOMPARE(context->getStyle()->colorModel()->color(0, -1), QColor(Qt::red));

    // The same model read back from its file is not saved again and not logged as received.
    const QString copy = fixture.basePath() + QStringLiteral("/copy.krsmod");
    // Moving the file out of the model folder makes a second save visible: if readModelFile()
    // stored the model again, color.krsmod would reappear.
    QVERIFY(QFile::rename(fixture.modelFolder() + QStringLiteral("/color.krsmod"), copy));
    context->readModelFile(copy);
    QVERIFY(!QFile::exists(fixture.modelFolder() + QStringLiteral("/color.krsmod")));
    QCOMPARE(linesContaining(fixture.logLines(), QStringLiteral("Receive model from server")).size(), 1);
    // Reading from a file still announces the installed model, so the signal count rises although
    // the "Receive" line count stays at one.
    QCOMPARE(installed.count(), 2);
}

// The icon cache follows the installed icon set: its name (which the icon requests carry) and
// folder are those of the set the server sent last, and the icons are renewed under it.
void TstGlobalContextModels::receivedIconSetNamesTheIconRequests()
{
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    QCOMPARE(context->getIconContainer()->iconModelName(), QStringLiteral("standard"));
    QSignalSpy installed(context, &GlobalContext::notifyModelReceived);

    const ZWQbcsmodico model(renamed(DesignFile::IconSet, "hell").constData());
    context->setModel(GlobalContext::IconSet, const_cast<ZWQbcsmodico *>(&model), false);

    // As at start, installing an icon set sends no notifyModelReceived; the change shows in the
    // icon container instead.
    QCOMPARE(installed.count(), 0);
    QCOMPARE(context->getIconContainer()->iconModelName(), QStringLiteral("hell"));
    QVERIFY2(context->getIconContainer()->iconDir().endsWith(QStringLiteral("/hell")),
             qPrintable(context->getIconContainer()->iconDir()));
    QCOMPARE(linesContaining(fixture.logLines(), QStringLiteral("standard M2 = hell")).size(), 1);
}

void TstGlobalContextModels::damagedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("read");         // a "Lade model(" line for the file
    QTest::addColumn<bool>("builtInColours"); // the built-in colour file filled the gap
    QTest::addColumn<QString>("logged");    // a further line naming the file, empty: none at all

    // Pure red tells the test file's colours from the built-in ones, so the colour check in
    // damagedFiles() shows which source was used.
    QByteArray red = builtIn(DesignFile::Colours);
    const float rgb[3] = {1.0f, 0.0f, 0.0f};
    std::memcpy(red.data() + 104, rgb, sizeof rgb);
    QTest::newRow("valid") << "mine.krsmod" << designFile(4, 1628, red) << true << false << QString();
    QTest::newRow("a.b.krsmod is not read") << "a.b.krsmod" << designFile(4, 1628, red) << false << true << QString();
    QTest::newRow("other suffix") << "mine.krsmod.bak" << designFile(4, 1628, red) << false << true << QString();
    // Only 700 of the 1628 announced bytes follow, less than a full record, so the file is opened
    // and logged but its model is not installed.
    QTest::newRow("truncated: refused, built-in read")
        << "cut.krsmod" << designFile(4, 1628, red.left(700)) << true << true << QStringLiteral("700 of 1628");
    QTest::newRow("negative count: absent, built-in read")
        << "neg.krsmod" << designFile(4, -1, red) << true << true << QStringLiteral("negative byte count");
    QTest::newRow("count above the record size: the record read")
        << "big.krsmod" << designFile(4, 1629, red + "x") << true << false << QString();
    // A count that is far too high does no harm as long as a full record follows it; the next row
    // has the same count with nothing behind it and is refused.
    QTest::newRow("count of 2 GiB: the record read")
        << "huge.krsmod" << designFile(4, 0x7fffffff, red) << true << false << QString();
    QTest::newRow("count of 2 GiB without data: refused")
        << "huge.krsmod" << designFile(4, 0x7fffffff, QByteArray()) << true << true << QStringLiteral("cut short");
    // No message beyond the load line is expected. The file supplies no colours, so the built-in
    // colour file is read too.
    QTest::newRow("unknown type: passed over")
        << "five.krsmod" << designFile(5, 16, QByteArray(16, 'x')) << true << true << QString();
    // The explicit length is needed because the literal starts with a zero byte and would
    // otherwise give an empty array.
    QTest::newRow("shorter than its header") << "short.krsmod" << QByteArray("\0\0\0", 3) << true << true
                                             << QStringLiteral("shorter than its 8-byte header");
}

void TstGlobalContextModels::damagedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(bool, builtInColours);
    QFETCH(QString, logged);
    DesignContext fixture;
    // Must be written before loadModels(), which is what scans the folder.
    writeFile(fixture.modelFolder() + QLatin1Char('/') + name, content);
    fixture.context()->loadModels();

    const QStringList lines = fixture.logLines();
    QCOMPARE(linesContaining(lines, QStringLiteral("Lade model(") + fixture.modelFolder() + QLatin1Char('/') + name
                                         + QStringLiteral(").")).size(),
             read ? 1 : 0);
    QCOMPARE(linesContaining(lines, QStringLiteral("krsmod_color")).size(), builtInColours ? 1 : 0);
    if (!logged.isEmpty()) {
        // Filtering twice makes sure that the message and the file name stand in the same line.
        const QStringList named = linesContaining(linesContaining(lines, logged), name);
        QVERIFY2(named.size() == 1, qPrintable(lines.join(QLatin1Char('\n'))));
    } else {
        // Without an expected message the load line may be the only one to name the file, so any
        // extra warning about it fails the row.
        QVERIFY2(linesContaining(lines, name).size() == (read ? 1 : 0), qPrintable(lines.join(QLatin1Char('\n'))));
    }
    QVERIFY(fixture.context()->hasModel(GlobalContext::Colors));
    ColorModel *colours = fixture.context()->getStyle()->colorModel();
    QCOMPARE(colours->color(0, -1), builtInColours ? QColor::fromRgbF(0.655f, 0.878f, 0.973f) : QColor(Qt::red));
}

void TstGlobalContextModels::installsFontsForTheStyle()
{
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    QCOMPARE(QToolTip::font().pixelSize(), 14); // font 13: 3.6 mm at 4 px per mm
    const int wide = context->getStyle()->toolBarExtensionMinimum();
    QVERIFY(wide > 0);

    // A client configuration with font factor 2 doubles the fonts and the style's widths.
    QByteArray configuration = builtIn(DesignFile::ClientConfiguration);
    const double two = 2.0;
    std::memcpy(configuration.data() + 16, &two, sizeof two);
    const KrsCon model(configuration.constData());
    context->setModel(GlobalContext::ClientConfiguration, const_cast<KrsCon *>(&model), false);
    // 3.6 mm doubled is 7.2 mm or 28.8 pixels, so the expected 28 rules out rounding the doubled
    // height up to 29.
    QCOMPARE(QToolTip::font().pixelSize(), 28);
    QVERIFY(context->getStyle()->toolBarExtensionMinimum() > wide);
    QCOMPARE(context->getScreenPixelSize(), QSize(2400, 1352));

    // A button font height of 5 mm resizes font 13.
    QByteArray buttons = builtIn(DesignFile::Buttons);
    const double five = 5.0;
    std::memcpy(buttons.data() + 144, &five, sizeof five);
    ButtonModel buttonModel(buttons.constData(), context);
    context->setModel(GlobalContext::Buttons, &buttonModel, false);
    QCOMPARE(context->getStyle()->buttonModel()->fontHeight(), 5.0);
}

// With a main window coming, the work its first paint does not need waits for that paint, and
// later work runs at once; the logged font metrics are not part of it: they are written while the
// fonts are installed.
void TstGlobalContextModels::startWorkWaitsForTheFirstPaint()
{
    const QString metricsLine = QStringLiteral("index = 0 (");
    // A context without deferral supplies the reference values, so neither the number of metrics
    // lines nor the text compared below is fixed in the test.
    DesignContext immediate;
    immediate.context()->loadModels();
    const int expectedLines = linesContaining(immediate.logLines(), metricsLine).size();
    // Without a lower bound the later comparison would also pass if both contexts logged nothing.
    QVERIFY(expectedLines >= 2);

    DesignContext fixture;
    GlobalContext *context = fixture.context();
    // Has to be set before loadModels(), since the work to be held back arises during loading.
    context->setStartWorkDeferred(true);
    context->loadModels();
    QVERIFY(context->hasModel(GlobalContext::Fonts));
    QCOMPARE(QToolTip::font().pixelSize(), 14);
    int ran = 0;
    // Queued, because the main window has not been reported as shown yet. The lambda refers to a
    // local variable, which is fine here as the queue is run before the test ends.
    context->deferUntilShown([&ran] { ++ran; });
    QCOMPARE(ran, 0);
    QCOMPARE(linesContaining(fixture.logLines(), metricsLine).size(), expectedLines);

    context->processMainWindowShown();
    QCOMPARE(ran, 1);
    // The text must equal that of the context that did not defer. The check for a non-empty text
    // follows because two empty strings would also be equal.
    QCOMPARE(context->getLogger()->tr(22, Logger::EditorTexts), immediate.context()->getLogger()->tr(22, Logger::EditorTexts));
    QVERIFY(!context->getLogger()->tr(22, Logger::EditorTexts).isEmpty());
    context->deferUntilShown([&ran] { ++ran; });
    QCOMPARE(ran, 2);
    // A second report must not run the queued work again, so the counter stays at two.
    context->processMainWindowShown();
    QCOMPARE(ran, 2);
}

void TstGlobalContextModels::programModels()
{
    int released = 0;  // outlives the fixture, whose context releases the models last
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    // Set before the model arrives, because the expected log line contains the program's name next
    // to its id.
    context->setAppName(7, QStringLiteral("Orders"));
    context->processProfab(7, new CountedProgramModel(programRecord("first"), 7, &released));
    QVERIFY(linesContaining(fixture.logLines(), QStringLiteral("Profab erhalten: id=7 Orders. bcsprofab.name = first"))
                .size() == 1);
    QVERIFY(context->getStyle()->colorModel()->hasProgramModel(7));

    // The context owns the models it is given. A second one for id 7 replaces the first, which is
    // released at once and takes the counter to one.
    context->processProfab(7, new CountedProgramModel(programRecord("second"), 7, &released));
    QCOMPARE(released, 1);
    context->removeProgramModel(7);
    QCOMPARE(released, 2);
    QVERIFY(!context->getStyle()->colorModel()->hasProgramModel(7));
    // Removing an id that has no model must change nothing and release nothing twice.
    context->removeProgramModel(7);
    QCOMPARE(released, 2);

    SpecialAppModelContainer container;
    QSignalSpy errors(&container, &SpecialAppModelContainer::notifyError);
    // Asking for an unknown id returns null and reports one error, which carries the id both as
    // text and as a number.
    QCOMPARE(container.model(12), nullptr);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toInt(), 136);
    QCOMPARE(errors.at(0).at(1).toString(), QStringLiteral("12"));
    QCOMPARE(errors.at(0).at(3).toUInt(), 12u);
}

// A print preview's copy holds the models and the same program models; a program model the
// source drops stays alive while the copy still lists it.
void TstGlobalContextModels::copySharesProgramModels()
{
    int released = 0;  // outlives the fixture, whose context releases the models last
    DesignContext fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    context->processProfab(7, new CountedProgramModel(programRecord("first"), 7, &released));
    {
        // The inner block ends the copy's life before the final check, so its destructor is part
        // of what is tested.
        GlobalContext copy(*context);
        for (GlobalContext::ContextModelType type :
             {GlobalContext::ClientConfiguration, GlobalContext::ElementDesign, GlobalContext::Colors,
              GlobalContext::Fonts, GlobalContext::Buttons, GlobalContext::IconSet})
            QVERIFY2(copy.hasModel(type), qPrintable(QString::number(type)));
        // Ownership is shared: dropping id 7 from the source leaves the counter at zero, and the
        // model goes only when the copy drops it too.
        context->removeProgramModel(7);
        QCOMPARE(released, 0);
        copy.removeProgramModel(7);
        QCOMPARE(released, 1);
        // Added after the copy was made. The counter must still be one after the block, so
        // destroying the copy may not release a model that the source holds.
        context->processProfab(8, new CountedProgramModel(programRecord("second"), 8, &released));
    }
    QCOMPARE(released, 1);
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp and not
// in a header.
KRS_TEST_MAIN(TstGlobalContextModels)
#include "tst_globalcontextmodels.moc"
