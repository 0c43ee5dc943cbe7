#include "service/globalcontext.h"

#include "controller/startarguments.h"
#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/iconcontainer.h"
#include "records/designrecords.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/datatransferservice.h"
#include "service/errornotifier.h"
#include "service/iconreceiveworker.h"
#include "service/logger.h"
#include "service/pickedpaths.h"
#include "service/translateservice.h"

#include "zwzeit.h"

#include <QColor>
#include <QImage>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QSettings>
#include <QWriteLocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The record carries the part of a name before its first ".": for ".", ".." or "..." that is no
// name, and the server would be asked for an empty one.
bool isAskableIconName(const QString &name)
{
    return !name.section(QLatin1Char('.'), 0, 0).isEmpty();
}

// Set and read in the GUI thread only.
GlobalContext *s_programContext = nullptr;

// Offsets of the hardware-info record (r/3).
constexpr int HwDpiX = 24;
// The hardware-info offsets count bytes from the start of the record. The dpi, millimetre and
// scroll bar fields are read or written as doubles, the flags and the screen count as single
// bytes.
constexpr int HwDpiY = 32;
constexpr int HwMmPerPixelX = 56;
constexpr int HwMmPerPixelY = 64;
constexpr int HwScreenWidthMm = 72;
constexpr int HwScrollBarMm = 104;
constexpr int HwFlags = 8;
constexpr int HwScreenCount = 22;
constexpr quint8 HwVirtualDesktop = 0x4;

// The icon request c/3.
constexpr int IconRequestSize = 1056;
// Follows from the record's size: names start at byte 32 and take 32 bytes each, so 32 names end
// at 32 + 32 * 32 = 1056. Changing one of the two constants means changing the other.
constexpr int IconsPerRequest = 32;

constexpr int TextReceiveModel = 193;
constexpr int TextProgramModelMissing = 136;
constexpr int TextCreateFolder = 170;
constexpr int TextNoWritePermission = 171;
constexpr int TextPathNotUsable = 195;

// Used when neither the symbol record nor the button and design models give a usable size.
constexpr int DefaultSymbolPixels = 29;
// A record may ask for any size; a symbol larger than a screen shows nothing more.
constexpr int MaxSymbolPixels = 4096;
constexpr int SymbolBackgroundColor = -69;
constexpr int SymbolForegroundColor = -70;

const char *const PathsGroup = "PATHS";
const char *const CustomColorsGroup = "customColors";
constexpr int CustomColorCount = 16;

// A resolution is used as a divisor, so zero, negative, infinite and NaN values are all turned
// down here.
bool usableMmPerPixel(double value)
{
    return std::isfinite(value) && value > 0.0;
}

// Clears the first four bytes only; values further back in the record stay as they are.
void makeEmptyRecord(ZWQobject &record)
{
    record.setValue<quint32>(0, 0);
}

} // namespace

// Takes ownership of the settings and the logger by becoming their parent; either may be null, and
// then no text tables are made. The start arguments are only pointed to, so they must outlive the
// context and its copies.
GlobalContext::GlobalContext(const StartArguments *arguments, QSettings *settings, Logger *logger)
    : QObject(nullptr),
      m_style(new DynamicZWStyle),  // deleted by the destructor (see m_style)
      m_fontModel(this),
      m_pickedPaths(std::make_shared<PickedPaths>()),
      m_mmPerPixelX(ZWRenderer::FallbackMmPerPixel),
      m_mmPerPixelY(ZWRenderer::FallbackMmPerPixel)
{
    // The first context built this way becomes the program's context; later ones leave it in
    // place, and the copy constructor never sets it.
    if (!s_programContext)
        s_programContext = this;
    m_startArguments = arguments;
    // Every model counts as absent until a record of its type is installed.
    m_krsCon.setValue<double>(16, 1.0);
    // Both scale factors start at 1.0, so sizes are left unscaled before a configuration arrives.
    // They survive makeEmptyRecord below, which touches bytes 0 to 3, while the factors lie at 16
    // and 24.
    m_krsCon.setValue<double>(24, 1.0);
    makeEmptyRecord(m_hardwareInfo);
    makeEmptyRecord(m_krsCon);
    makeEmptyRecord(m_designModel);
    makeEmptyRecord(m_colorModel);
    makeEmptyRecord(m_fontModel);
    makeEmptyRecord(m_keyModel);
    makeEmptyRecord(m_buttonModel);
    makeEmptyRecord(m_iconModel);
    // Minutes, clamped into the unsigned range so that a negative clock value becomes 0 instead of
    // wrapping to a huge one. isOlderThanStart compares file times with it.
    m_startTime = quint32(qBound<qint64>(0, zwzeitNowMinutes(nullptr),
                                         std::numeric_limits<quint32>::max()));
    setObjectName(QStringLiteral("GlobalContext"));

    m_settings = settings;
    m_logger = logger;
    if (m_settings)
        m_settings->setParent(this);
    if (m_logger)
        m_logger->setParent(this);

    // Needs the settings and the logger assigned above, since it returns without doing anything
    // when one of them is missing.
    createTextTables();

    m_errorNotifier = new ErrorNotifier(this);
    // Each notifyError name stands for several signals, so the overload has to be chosen
    // explicitly. The ones with an application id are taken because those are what raiseError
    // emits.
    connect(m_errorNotifier,
            qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                &ErrorNotifier::notifyError),
            this,
            qOverload<int, const QString &, krsGlobals::MessageType, uint>(
                &GlobalContext::processModelError));
    connect(m_errorNotifier,
            qOverload<int, const QString &, const QString &, krsGlobals::MessageType, uint>(
                &ErrorNotifier::notifyError),
            this,
            qOverload<int, const QString &, const QString &, krsGlobals::MessageType, uint>(
                &GlobalContext::processModelError));
    connect(&m_programModels, &SpecialAppModelContainer::notifyError, this,
            qOverload<int, const QString &, krsGlobals::MessageType, uint>(&GlobalContext::processModelError));
}

// Makes a context that borrows the source's services and takes over its records and resolution.
// The renderer is shared too, which installHardwareInfo notices by its use count. Registered
// network applications and waiting icon requests are not taken over. Because the service pointers
// are plain copies, the source has to outlive the copy's use of them.
GlobalContext::GlobalContext(const GlobalContext &other)
    : QObject(nullptr),
      m_dataTransferService(other.m_dataTransferService),
      m_settings(other.m_settings),
      m_iconContainer(other.m_iconContainer),
      m_renderer(other.m_renderer),
      m_style(new DynamicZWStyle),  // deleted by the destructor (see m_style)
      m_serviceCommunicator(other.m_serviceCommunicator),
      m_user(other.m_user),
      m_errorNotifier(other.m_errorNotifier),
      m_appNames(other.m_appNames),
      m_startTime(other.m_startTime),
      m_screenPixelSize(other.m_screenPixelSize),
      m_windowMargin(0.0),
      m_windowOffset(other.m_windowOffset),
      m_isCopy(true),
      m_hardwareInfo(other.m_hardwareInfo),
      m_krsCon(other.m_krsCon),
      // The copies ask this context's container, which shares the program models.
      m_designModel(other.m_designModel, &m_programModels),
      m_colorModel(other.m_colorModel, &m_programModels),
      m_fontModel(other.m_fontModel, this, &m_programModels),
      m_buttonModel(other.m_buttonModel),
      m_iconModel(other.m_iconModel),
      m_startArguments(other.m_startArguments),
      m_logger(other.m_logger),
      m_pickedPaths(other.m_pickedPaths),
      m_mmPerPixelX(other.m_mmPerPixelX.load()),
      m_mmPerPixelY(other.m_mmPerPixelY.load()),
      m_fiveMillimetrePixels(other.m_fiveMillimetrePixels.load()),
      m_unitsKnown(other.m_unitsKnown.load())
{
    // Program models are shared with the source, but the container object is the copy's own, so
    // its error signal needs a connection of its own below.
    m_programModels.shareModelsOf(other.m_programModels);
    // The shared error notifier stays connected to the source context only.
    connect(&m_programModels, &SpecialAppModelContainer::notifyError, this,
            qOverload<int, const QString &, krsGlobals::MessageType, uint>(&GlobalContext::processModelError));
    setObjectName(QStringLiteral("GlobalContextCopy"));
}

GlobalContext *GlobalContext::programContext()
{
    return s_programContext;
}

GlobalContext::~GlobalContext()
{
    // Cleared before anything is torn down, so programContext() does not hand out a context that
    // is half destroyed.
    if (s_programContext == this)
        s_programContext = nullptr;
    m_renderer.reset();
    // A copy holds the same pointers and must leave them alone, otherwise the services would be
    // deleted twice.
    if (!m_isCopy) {
        // The receiver's thread ends before the cache it fills and the logger it writes to go.
        delete m_dataTransferService;
        m_dataTransferService = nullptr;
        m_iconReceiver = nullptr;
        delete m_iconContainer;
        m_iconContainer = nullptr;
        // Logger and settings go last because the icon container was built with both. Left to the
        // QObject base as ordinary children, they would be deleted only after this context's own
        // members are gone.
        if (m_logger) {
            m_logger->setParent(nullptr);
            delete m_logger;
            m_logger = nullptr;
        }
        if (m_settings) {
            m_settings->setParent(nullptr);
            delete m_settings;
            m_settings = nullptr;
        }
    }
    // The application owns a style it was given (it takes it as its child).
    if (m_style && !m_style->parent())
        delete m_style.data();
}

// Registers one translation service per text group with the logger, through which tr and trl later
// look texts up. The language number is 4 when SYSTEM/english is set and 1 otherwise.
void GlobalContext::createTextTables()
{
    if (!m_logger || !m_settings)
        return;
    const uint language = m_settings->value(QStringLiteral("SYSTEM/english")).toBool() ? 4 : 1;
    const QString base = m_settings->value(QStringLiteral("PATHS/BasePath")).toString();
    struct Table {
        const char *file;
        const char *resource;
        Logger::TranslateGroup group;
    };
    const Table tables[] = {
        {"krs.ptx", "qtkrs.pts", Logger::ClientTexts},
        {"zwcc.ptx", "zwcc.pts", Logger::FieldConversionTexts},
        {"veltc.ptx", "veltc.pts", Logger::CompilerTexts},
        {"krs_editor.ptx", "krs_editor.pts", Logger::EditorTexts},
    };
    for (const Table &table : tables) {
        auto *service = new TranslateService(QLatin1String(table.resource),  // child of the context
                                             base + QLatin1String(table.file), this);
        // The client texts label the first page; the others wait for their first use.
        if (table.group == Logger::ClientTexts)
            service->setNewLanguage(language, QStringLiteral("Deutsch"));
        else
            service->setLanguageOnFirstUse(language, QStringLiteral("Deutsch"));
        m_logger->addTranslateGroup(table.group, service);
    }
}

DynamicZWStyle *GlobalContext::getStyle() const
{
    return m_style.data();
}

bool GlobalContext::hasArgument(const QString &key, bool nonEmpty) const
{
    return m_startArguments && m_startArguments->contains(key, nonEmpty);
}

QVariant GlobalContext::getArgument(const QString &key) const
{
    return m_startArguments ? m_startArguments->value(key) : QVariant();
}

QString GlobalContext::passOnArguments() const
{
    return m_startArguments ? m_startArguments->passOnArguments() : QString();
}

// Texts come from the logger's groups, so without a logger the result is an empty string and
// messages built from it keep only their values.
QString GlobalContext::tr(int id, int group) const
{
    return m_logger ? m_logger->tr(id, group) : QString();
}

QString GlobalContext::trl(int id, int group) const
{
    return m_logger ? m_logger->trl(id, group) : QString();
}

QFont GlobalContext::font(int index, int appId)
{
    return m_fontModel.font(index, appId);
}

ZWFontMetrics *GlobalContext::fontMetrics(int index, int appId)
{
    return m_fontModel.fontMetrics(index, appId);
}

SpecialAppModel *GlobalContext::programFontModel(int appId) const
{
    return m_fontModel.programModel(appId);
}

int GlobalContext::charWidth(int index, int kind, int appId)
{
    return m_fontModel.charWidth(index, kind, appId);
}

int GlobalContext::keyCode(const QKeyEvent *event) const
{
    return m_keyModel.keyCode(event);
}

bool GlobalContext::isKeyFunction(int code, const QKeyEvent *event) const
{
    return m_keyModel.isKeyFunction(code, event);
}

// The reply is returned whether or not the font model reports a problem. A code other than 0 is a
// text number, and is logged here with the detail.
bcallTyp GlobalContext::answerFontSizeRequest(const ZWQobject &request, int appId)
{
    bcallTyp reply;
    int code = 0;
    QString detail;
    m_fontModel.answerFontSizeRequest(reply, request, appId, &code, &detail);
    if (code != 0)
        log(tr(code) + QLatin1Char(' ') + trl(code) + detail, krsGlobals::Information);
    return reply;
}

void GlobalContext::log(const QString &text, krsGlobals::MessageType type) const
{
    if (m_logger)
        m_logger->log(text, type, QString(), -1, krsGlobals::NoCode);
}

// Installs a record that came from the server or from a design file. A null record, an unknown
// type or a refused installation ends without a log line; a record from a file is installed
// silently as well.
void GlobalContext::setModel(ContextModelType type, ZWQobject *model, bool fromFile)
{
    if (!model)
        return;
    switch (type) {
    case HardwareInfo: {
        // The braces end the lock's scope, so the log line after the switch is written without
        // holding it.
        QWriteLocker locker(&m_modelLock);
        installHardwareInfo(*model);
        break;
    }
    case ClientConfiguration:
    case ElementDesign:
    case Colors:
    case Fonts:
    case Buttons:
    case IconSet:
    case KeyDefinitions:
        if (!installModel(type, model, fromFile))
            return;
        break;
    default:
        return;
    }
    if (!fromFile)
        log(trl(TextReceiveModel) + QLatin1Char(' ')
                + krsGlobals::commandName(uchar(model->cmgr()), model->cmd()),
            krsGlobals::Information);
}

// The steps of installing a hardware-info record; the caller holds the write lock.
void GlobalContext::installHardwareInfo(const ZWQobject &model)
{
    static_cast<ZWQobject &>(m_hardwareInfo) = model;
    char *record = m_hardwareInfo.getPackage();
    // Zeroing before the copy makes fields that a shorter record does not reach read as 0 rather
    // than as leftovers of the previous one. The smaller of both sizes bounds the copy, so a
    // longer record is cut.
    std::memset(record, 0, size_t(m_hardwareInfo.recordSize()));
    std::memcpy(record, model.getPackage(),
                size_t(std::min(model.recordSize(), m_hardwareInfo.recordSize())));

    double mmX = m_hardwareInfo.value<double>(HwMmPerPixelX);
    double mmY = m_hardwareInfo.value<double>(HwMmPerPixelY);
    if (!usableMmPerPixel(mmX) || !usableMmPerPixel(mmY)) {
        // A screen that reports no resolution: every length would divide by zero.
        log(QStringLiteral("Der Hardware-Info-Satz nennt keine brauchbare Auflösung "
                           "(mm pro Pixel x: %1 y: %2), es wird mit 96 dpi gerechnet.")
                .arg(mmX, 0, 'g', 6)
                .arg(mmY, 0, 'g', 6),
            krsGlobals::Warning);
        // Each axis is mended by itself: a usable x stays when only y is bad. The replacement is
        // written into the record too, so code reading the record finds the same resolution as the
        // renderer.
        if (!usableMmPerPixel(mmX)) {
            mmX = ZWRenderer::FallbackMmPerPixel;
            m_hardwareInfo.setValue<double>(HwDpiX, 96.0);
            m_hardwareInfo.setValue<double>(HwMmPerPixelX, mmX);
        }
        if (!usableMmPerPixel(mmY)) {
            mmY = ZWRenderer::FallbackMmPerPixel;
            m_hardwareInfo.setValue<double>(HwDpiY, 96.0);
            m_hardwareInfo.setValue<double>(HwMmPerPixelY, mmY);
        }
    }

    // The style and every painter of this context hold the renderer, so a new resolution
    // changes its factors in place and the design values it took stay. A renderer that a copy
    // of this context still shares keeps the copy's resolution: this context then goes on with
    // a copy of it.
    if (!m_renderer)
        m_renderer = std::make_shared<ZWRenderer>(mmX, mmY);
    else if (m_renderer.use_count() > 1)
        m_renderer = std::make_shared<ZWRenderer>(*m_renderer);
    // Sets the factors in all three cases: the kept renderer and the fresh copy still carry the
    // old resolution at this point.
    m_renderer->setFactors(mmX, mmY);
    // The style gets a raw pointer, and the branch above may have replaced the object, so it is
    // handed over again each time.
    m_style->setRenderer(m_renderer.get());

    // These are atomics so that they can be read without the model lock. Each value is whole by
    // itself, but a reader may see the new x beside the old y for a moment.
    m_mmPerPixelX.store(mmX, std::memory_order_relaxed);
    m_mmPerPixelY.store(mmY, std::memory_order_relaxed);
    // At 0.25 mm per pixel this gives 5.0 / 0.25 = 20 pixels.
    m_fiveMillimetrePixels.store(roundToInt(5.0 / mmX), std::memory_order_relaxed);
    m_unitsKnown.store(true, std::memory_order_relaxed);
}

void GlobalContext::reportMissingUnits() const
{
    // The exchange returns the previous value, so even with several threads arriving at once a
    // single one writes the warning.
    if (m_missingUnitsReported.exchange(true))
        return;
    log(QStringLiteral("Noch kein Hardware-Info-Satz installiert: Millimeter werden mit "
                       "96 dpi in Pixel umgerechnet."),
        krsGlobals::Warning);
}

double GlobalContext::scrollBarExtentMm() const
{
    return m_hardwareInfo.value<double>(HwScrollBarMm);
}

// Enlarges the font factor on a single screen more than 800 mm wide, in proportion to 550 mm. A
// width of 1100 mm turns a factor of 1.0 into 2.0, while 800 mm exactly changes nothing. With the
// virtual desktop flag and more than one screen the width is not that of one screen, so the factor
// stays.
double GlobalContext::effectiveFontFactor(double factor) const
{
    const double width = m_hardwareInfo.value<double>(HwScreenWidthMm);
    const bool virtualDesktop = m_hardwareInfo.value<quint8>(HwFlags) & HwVirtualDesktop;
    const int screens = m_hardwareInfo.value<quint8>(HwScreenCount);
    // An infinite width only comes from a screen without a resolution.
    if (width > 800.0 && std::isfinite(width) && (!virtualDesktop || screens <= 1)) {
        const double f = width / 550.0;
        log(QStringLiteral("Der Bildschirm ist breiter als ") + QStringLiteral("55")
                + QStringLiteral("cm. Die Schriftgroesse wird mit dem Faktor ")
                + QString::number(f, 'g', 6) + QStringLiteral(" angepasst."),
            krsGlobals::Debug);
        return factor * f;
    }
    return factor;
}

double GlobalContext::getFontFactor() const
{
    return effectiveFontFactor(m_krsCon.fontScaleFactor());
}

// Draws a symbol into a square, transparent image. The size comes from the record if it names one,
// otherwise from the models, and in that second case the chosen size is written back into the
// caller's record.
QImage GlobalContext::renderSymbolImage(ZWQobject &symbol, int *result)
{
    const double mx = mmPerPixelX();
    const double width = symbol.value<double>(SymbolRecord::Width);
    const double height = symbol.value<double>(SymbolRecord::Height);
    int size = DefaultSymbolPixels;
    if (width > 0.0 || height > 0.0) {
        // The smaller side decides, so the square fits both; a side that is zero or negative
        // counts as not given. For 10 mm by 8 mm at 0.25 mm per pixel, 8 / 0.25 = 32, which the
        // step below makes 31.
        const double side = width > 0.0 && height > 0.0 ? std::min(width, height)
                            : width > 0.0               ? width
                                                        : height;
        size = roundToInt(side / mx);
        // An odd size gives the symbol a middle pixel.
        if (size % 2 == 0)
            --size;
    } else {
        // The button model's symbol size goes before the design model's, and the configuration's
        // scale factor applies to either. If the product is not positive and finite, the 29 pixel
        // default remains.
        const double buttonSymbol = m_buttonModel.symbolSize();
        const double designSize = buttonSymbol > 0.0
            ? buttonSymbol
            : m_designModel.value<double>(ElementDesignRecord::SymbolSize);
        const double side = m_krsCon.symbolScaleFactor() * designSize;
        double written = DefaultSymbolPixels * mx;
        if (side > 0.0 && std::isfinite(side)) {
            size = roundToInt(side / mx);
            written = side;
        }
        // The renderer is given the record, not the pixel count, so the record has to carry the
        // size in millimetres. The default at 0.25 mm per pixel is written as 29 * 0.25 = 7.25.
        symbol.setValue<double>(SymbolRecord::Width, written);
        symbol.setValue<double>(SymbolRecord::Height, written);
    }
    // The lower bound matters for tiny symbols: a side that rounds to 0 pixels counts as even,
    // becomes -1 and is raised to 1 here.
    size = qBound(1, size, MaxSymbolPixels);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without a hardware-info record the symbol is drawn at the stand-in resolution.
    const ZWRenderer fallback(mx, mmPerPixelY());
    const ZWRenderer &renderer = m_renderer ? *m_renderer : fallback;
    const int code = renderer.drawSymbolOnDevice(symbol, &image);
    if (result)
        *result = code;
    return image;
}

namespace {

// Sets no width or height. symbolImage adds them, while symbolImageColored leaves the size to the
// models through renderSymbolImage.
ZWQbcgsym symbolRecord(uchar symbol, float angle, float scale)
{
    ZWQbcgsym record;
    record.setValue<quint8>(SymbolRecord::Number, symbol);
    // Filled in the second colour and outlined in the first.
    record.setValue<quint8>(SymbolRecord::Flags, 3);
    record.setValue<float>(SymbolRecord::Opacity, scale);
    record.setValue<float>(SymbolRecord::Angle, angle);
    return record;
}

} // namespace

// Takes the size in pixels, but the record needs millimetres, and renderSymbolImage converts back
// and makes the size odd. With 0.25 mm per pixel on both axes, 32 pixels become 8.0 mm and an
// image of 31 pixels.
QImage GlobalContext::symbolImage(uchar symbol, float angle, int pixelSize)
{
    ZWQbcgsym record = symbolRecord(symbol, angle, 1.0f);
    float rgb[3];
    m_colorModel.colorRgbF(SymbolBackgroundColor, rgb, -1);
    RecordColour::setRgb(record, SymbolRecord::Outline, rgb);
    m_colorModel.colorRgbF(SymbolForegroundColor, rgb, -1);
    RecordColour::setRgb(record, SymbolRecord::Fill, rgb);
    record.setValue<double>(SymbolRecord::Width, pixelSize * mmPerPixelX());
    record.setValue<double>(SymbolRecord::Height, pixelSize * mmPerPixelY());
    return renderSymbolImage(record);
}

QImage GlobalContext::symbolImageColored(uchar symbol, float angle, float scale,
                                         const QColor &foreground, const QColor &background)
{
    ZWQbcgsym record = symbolRecord(symbol, angle, scale);
    // An invalid colour is the caller's way to ask for the design colour of that role, so
    // foreground and background can be overridden one at a time.
    const auto writeColor = [this, &record](int offset, const QColor &color, int designColor) {
        float rgb[3];
        if (color.isValid()) {
            rgb[0] = float(color.redF());
            rgb[1] = float(color.greenF());
            rgb[2] = float(color.blueF());
        } else {
            m_colorModel.colorRgbF(designColor, rgb, -1);
        }
        RecordColour::setRgb(record, offset, rgb);
    };
    writeColor(SymbolRecord::Outline, background, SymbolBackgroundColor);
    writeColor(SymbolRecord::Fill, foreground, SymbolForegroundColor);
    return renderSymbolImage(record);
}

// Finds the folder for a type below the base folder and creates it when it is missing. The path is
// filled in on failure as well, with the folder that caused it, and detail then holds the text to
// show. Needs settings; every return has to close the settings group first, or later keys would be
// looked up inside PATHS.
int GlobalContext::path(QString &path, PathType type, QString &detail)
{
    QSettings &settings = *m_settings;
    settings.beginGroup(QLatin1String(PathsGroup));
    // Writes a default only where the key is missing, so a configured value is never replaced. The
    // sync puts it into the file at once, where it can be found and edited.
    const auto keepDefault = [&settings](const QString &key, const QString &value) {
        if (!settings.contains(key)) {
            settings.setValue(key, value);
            settings.sync();
        }
    };
    keepDefault(QStringLiteral("BasePath"), QDir::homePath() + QStringLiteral("/krs/"));
    QString base = settings.value(QStringLiteral("BasePath")).toString();

    // mkdir creates just the last level, so the parent of the base folder must already exist.
    if (!QDir(base).exists() && !QDir().mkdir(base)) {
        detail = trl(TextCreateFolder) + QLatin1Char(' ') + base + trl(TextNoWritePermission);
        settings.endGroup();
        path = base;
        return FolderNotCreated;
    }
    const QFileInfo baseInfo(base);
    if (!baseInfo.isWritable() || !baseInfo.isReadable()) {
        detail = trl(TextPathNotUsable);
        settings.endGroup();
        path = base;
        return BaseFolderNotUsable;
    }
    // The slash is added to the local value only; the stored setting stays as it was written.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');

    QString result = base;
    switch (type) {
    case LogFolder:
        keepDefault(QStringLiteral("LogPath"), QStringLiteral("log"));
        result += settings.value(QStringLiteral("LogPath")).toString();
        break;
    case CacheFolder:
    case IconFolder:
    case FileFolder:
    case ModelFolder: {
        keepDefault(QStringLiteral("CachePath"), QStringLiteral("cache"));
        const QString cache = settings.value(QStringLiteral("CachePath")).toString();
        if (type == CacheFolder) {
            result += cache;
            break;
        }
        const QString key = type == IconFolder ? QStringLiteral("IconPath")
                            : type == FileFolder ? QStringLiteral("FilePath")
                                                 : QStringLiteral("ModelPath");
        const QString folder = type == IconFolder ? QStringLiteral("/ico")
                               : type == FileFolder ? QStringLiteral("/files")
                                                    : QStringLiteral("/mod");
        // The default is stored together with the cache folder's current name, for example
        // cache/ico. Once stored, it is independent: changing CachePath later does not move the
        // icon, file or model folder.
        keepDefault(key, cache + folder);
        result += settings.value(key).toString();
        break;
    }
    case BaseFolder:
        break;
    }
    settings.endGroup();

    // Unlike the base folder, this one may be several levels deep, so mkpath creates the missing
    // levels in between as well.
    if (!QDir(result).exists() && !QDir().mkpath(result)) {
        detail = trl(TextCreateFolder) + QLatin1Char(' ') + result + trl(TextNoWritePermission);
        path = result;
        return FolderNotCreated;
    }
    path = result;
    return PathOk;
}

// Caching has to be switched on in the settings; a missing key counts as not allowed.
bool GlobalContext::cacheAllowed() const
{
    return m_settings->value(QStringLiteral("CACHE/CacheAllowed"), false).toBool();
}

// Compares whole minutes, so a file written in the minute of the start is not older. A missing or
// unreadable file has time 0 and counts as older than any start time above 0.
bool GlobalContext::isOlderThanStart(const QString &file) const
{
    return fileModifiedMinutes(file) < m_startTime;
}

void GlobalContext::setAppName(int appId, const QString &name)
{
    m_appNames.insert(appId, name);
}

QString GlobalContext::getAppName(int appId) const
{
    return m_appNames.value(appId);
}

void GlobalContext::removeAppName(int appId)
{
    m_appNames.remove(appId);
}

// Gives, for application 7 named Editor and n = 3, the text "Editor [7][3]: ". For an id without a
// name the text begins with the blank before the bracket.
QString GlobalContext::logPrefix(int appId, int n) const
{
    return getAppName(appId) + QStringLiteral(" [") + QString::number(appId)
           + QStringLiteral("][") + QString::number(n) + QStringLiteral("]: ");
}

// A second registration under the same id replaces the first. The context does not delete the
// application, so it should be unregistered before it goes, as networkApp hands the stored pointer
// out unchecked.
void GlobalContext::registerNetworkApp(uint appId, NetworkApp *app)
{
    m_networkApps.insert(appId, app);
}

void GlobalContext::unregisterNetworkApp(uint appId)
{
    m_networkApps.remove(appId);
}

NetworkApp *GlobalContext::networkApp(uint appId) const
{
    return m_networkApps.value(appId, nullptr);
}

QString GlobalContext::appStateText(krsGlobals::NetworkAppState state) const
{
    // Indexed by the numeric value of the state, so the order must follow the enumeration: state 0
    // takes text 100, state 2 takes text 114. A state outside the 16 entries yields an empty
    // string.
    static const int texts[] = {100, 101, 114, 115, 104, 112, 111, 102,
                                103, 113, 105, 106, 107, 108, 109, 110};
    const int index = int(state);
    if (index < 0 || index >= int(sizeof texts / sizeof texts[0]))
        return QString();
    return tr(texts[index]);
}

namespace {

// The common start of the window messages below; window "Main" with n = 5 gives "Main (evnr = 5)
// ". It ends in a blank, so the text that follows needs none.
QString windowPrefix(const QString &window, uint n)
{
    return window + QStringLiteral(" (evnr = ") + QString::number(n) + QStringLiteral(") ");
}

} // namespace

QString GlobalContext::msgUnexpectedPackage(const QString &window, uint n, const QString &a,
                                            const QString &b) const
{
    return windowPrefix(window, n) + trl(216) + QStringLiteral(" (1) = '") + a
           + QStringLiteral("' (2) = '") + b + QLatin1Char('\'');
}

QString GlobalContext::msgFunctionNotImplemented(const QString &window, uint n,
                                                 const QString &function) const
{
    return windowPrefix(window, n) + trl(211) + QLatin1Char(' ') + function;
}

QString GlobalContext::msgGroupNotProcessed(const QString &window, uint n) const
{
    return windowPrefix(window, n) + trl(212);
}

QString GlobalContext::msgNoMainWindow(const QString &name, uint n, const QString &detail) const
{
    return windowPrefix(name, n) + trl(213) + QLatin1Char(' ') + detail;
}

QString GlobalContext::msgNoLayout(const QString &window, uint n, int parlayevnr,
                                   const QString &subelement, int evsub) const
{
    QString text = windowPrefix(window, n) + trl(215) + QStringLiteral(" parlayevnr = ")
                   + QString::number(parlayevnr) + QStringLiteral(" subelement = ") + subelement;
    // A negative evsub means there is none to name, so that part is left out.
    if (evsub >= 0)
        text += QStringLiteral(" (evsub = ") + QString::number(evsub) + QStringLiteral(") ");
    return text;
}

QString GlobalContext::msgUnknownElement(const QString &window, uint n, const QString &a,
                                         int evsub, const QString &b) const
{
    return windowPrefix(window, n) + trl(214) + a + QStringLiteral(" (evsub = ")
           + QString::number(evsub) + QStringLiteral(") ") + b;
}

QString GlobalContext::msgMainWindowCannotHandle(uint n, const QString &detail) const
{
    // Text 221 is used twice: as the window's name in the prefix and as the message itself.
    return windowPrefix(tr(221), n) + trl(221) + QLatin1Char(' ') + detail;
}

// A fault in a design model that the server or a design file brought is not the person's doing:
// its message waits beside a window the person types in.
void GlobalContext::processModelError(int errorCode, const QString &msg,
                                      krsGlobals::MessageType type, uint appId)
{
    QString text;
    // Only a known application is put in front; the overload with two values below adds the name
    // part for every id other than 0.
    if (appId != 0 && m_appNames.contains(int(appId)))
        text = m_appNames.value(int(appId)) + QStringLiteral(": ");
    QString message = msg;
    // This text is about one program's model, so the program's number is added in front of the
    // message: id 7 gives "7. " and then the message.
    if (errorCode == TextProgramModelMissing && appId != 0)
        message = QString::number(appId) + QStringLiteral(". ") + message;
    text += QLatin1Char('[') + QString::number(errorCode) + QStringLiteral("] ") + trl(errorCode)
            + QLatin1Char(' ') + message;
    // Logged for every type here, and shown as well unless the type is LogOnly. The overload below
    // does one or the other.
    log(text, type);
    if (type != krsGlobals::LogOnly)
        emit showIssue(InteractionModel::unasked(InteractionModel(tr(errorCode), text, type)));
}

void GlobalContext::processModelError(int errorCode, const QString &isValue,
                                      const QString &maxValue, krsGlobals::MessageType type,
                                      uint appId)
{
    QString text;
    if (appId != 0)
        text = getAppName(int(appId)) + QStringLiteral(": ");
    // Lists the value found before the allowed maximum, for example " : 300 / 255" after the text.
    text += trl(errorCode) + QStringLiteral(" : ") + isValue + QStringLiteral(" / ") + maxValue;
    if (type == krsGlobals::LogOnly)
        log(text, type);
    else
        emit showIssue(InteractionModel::unasked(InteractionModel(tr(errorCode), text, type)));
}

void GlobalContext::processFontIssue(int ptx, const QString &message,
                                     krsGlobals::MessageType type)
{
    // The message is attached without a separator, so the caller has to bring its own blank.
    const QString text = trl(ptx) + message;
    if (type == krsGlobals::LogOnly)
        log(text, type);
    else
        emit showIssue(InteractionModel::unasked(InteractionModel(tr(ptx), text, type)));
}

// Returns the time of the last change in the same minutes as the context's start time. 0 stands
// for everything that cannot be dated: a missing file, a folder, an unreadable file or an invalid
// time.
quint32 fileModifiedMinutes(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return 0;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return 0;
    const qint64 minutes = zwzeitToMinutes(modified.toSecsSinceEpoch(), nullptr);
    return quint32(qBound<qint64>(0, minutes, std::numeric_limits<quint32>::max()));
}

// Reads one of the 16 stored colours, index 0 to 15. The caller's colour changes only if all three
// components are stored, and the result says whether they were.
bool loadCustomColor(int index, QSettings *settings, QColor *color)
{
    if (index < 0 || index >= CustomColorCount || !settings || !color)
        return false;
    const QString key = QStringLiteral("customColor") + QString::number(index);
    // A hand-edited file may hold anything; the colour stays valid.
    const auto component = [settings](const QString &name) {
        // Text that is no number converts to 0, and 300 is cut to 255. The names are relative, so
        // this must run between beginGroup and endGroup.
        return qBound(0, settings->value(name).toInt(), 255);
    };
    settings->beginGroup(QLatin1String(CustomColorsGroup));
    const bool stored = settings->contains(key + QStringLiteral("red"))
                        && settings->contains(key + QStringLiteral("green"))
                        && settings->contains(key + QStringLiteral("blue"));
    if (stored)
        color->setRgb(component(key + QStringLiteral("red")),
                      component(key + QStringLiteral("green")),
                      component(key + QStringLiteral("blue")), 255);
    settings->endGroup();
    return stored;
}

// Counterpart of loadCustomColor with the same keys. Transparency is not stored, so a colour comes
// back fully opaque. An index out of range or missing settings are ignored.
void saveCustomColor(int index, const QColor &color, QSettings *settings)
{
    if (index < 0 || index >= CustomColorCount || !settings)
        return;
    const QString key = QStringLiteral("customColor") + QString::number(index);
    settings->beginGroup(QLatin1String(CustomColorsGroup));
    settings->setValue(key + QStringLiteral("red"), color.red());
    settings->setValue(key + QStringLiteral("green"), color.green());
    settings->setValue(key + QStringLiteral("blue"), color.blue());
    settings->endGroup();
    settings->sync();
}

// The icon service.

IconContainer *GlobalContext::getIconContainer()
{
    // Pairs with the write lock in createIconContainer, since other threads may ask while the
    // container is being made. The result is null until then.
    QReadLocker lock(&m_modelLock);
    return m_iconContainer;
}

// The first call builds the container, the receiver and its transfer service; later calls only
// hand the container the icon model again.
void GlobalContext::createIconContainer()
{
    // Reported once the lock is released: a receiver may ask the context for its models.
    std::optional<InteractionModel> folderIssue;
    QWriteLocker lock(&m_modelLock);
    if (!m_iconContainer) {
        QString folder;
        QString detail;
        const int result = path(folder, IconFolder, detail);
        // A folder that cannot be used is no reason to stop: the container is still built with the
        // path found, and the person is told at the end.
        if (result != PathOk)
            folderIssue = InteractionModel(tr(result), detail, krsGlobals::Warning);
        m_iconContainer = new IconContainer(&m_iconModel, folder, m_logger, m_settings, this);
        connect(m_iconContainer, &IconContainer::notifyIconUpdate, this,
                &GlobalContext::notifyIconReceived);
        // Icons the container lacks come back as these signals and leave as c/3 requests, so
        // asking for an icon does not wait for the server.
        connect(m_iconContainer, &IconContainer::notifyNeedIcon, this, &GlobalContext::requestIcon);
        connect(m_iconContainer, &IconContainer::notifyNeedIcons, this,
                &GlobalContext::requestIcons);
        connect(this, &GlobalContext::checkIcons, m_iconContainer,
                qOverload<>(&IconContainer::updateAllIcons));

        // Moved into the service's thread, which deletes it when it ends.
        m_iconReceiver = new IconReceiveWorker(m_iconContainer);
        if (m_logger) {
            // Queued because the receiver emits in the service's thread, while the log entry is to
            // be made in the logger's thread.
            connect(m_iconReceiver, qOverload<InteractionModel>(&DataTransferWorkerBase::sendMessage),
                    m_logger, qOverload<const InteractionModel &>(&Logger::log),
                    Qt::QueuedConnection);
            // The lambda captures the logger itself rather than this context, and the logger is
            // also the connection's receiver, so the connection ends with the object it uses.
            Logger *logger = m_logger;
            connect(m_iconReceiver,
                    qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage),
                    m_logger,
                    [logger](const QString &text, krsGlobals::MessageType type) { logger->log(text, type); },
                    Qt::QueuedConnection);
        }
        connect(m_iconReceiver, &DataTransferWorkerBase::showIssue, this,
                &GlobalContext::showIssue, Qt::QueuedConnection);
        // Released early because building the service may lead back to the context, for instance
        // to getIconContainer, which takes the same lock. The unlock after the branch then does
        // nothing.
        lock.unlock();
        // The context is the parent only: icons come unasked and report no progress, so they
        // get no progress window that would take the person's keyboard.
        m_dataTransferService = new DataTransferService(m_iconReceiver, static_cast<QObject *>(this));
    } else {
        m_iconContainer->setIconModel(&m_iconModel);
    }
    lock.unlock();
    if (m_style)
        m_style->setIconContainer(m_iconContainer);
    if (folderIssue)
        emit showIssue(*folderIssue);
}

// Builds one c/3 record: the size in pixels at byte 8, the number of names at 10, the model name
// at 16 and the names from 32 on. The third name therefore starts at 32 + 32 * 2 = 96. Callers
// pass at most 32 names, because the count is written as given while the loop stops at 32.
QByteArray GlobalContext::iconRequest(const QStringList &names, QSize size) const
{
    bcallTyp record;
    record.setHeader(IconRequestSize, 'c', 3);
    // The design model's icon size in pixels when it asks for more. Read without the model lock:
    // models are installed in this (GUI) thread, and the cache may ask for icons while
    // createIconContainer holds the lock.
    const double designPixels =
        std::round(m_designModel.value<double>(ElementDesignRecord::SymbolSize) / mmPerPixelX());
    // The larger of both sizes is asked for: 24 requested pixels against a design size of 8 mm at
    // 0.25 mm per pixel gives 32. The design size is bounded before the cast, since converting a
    // double that does not fit an int is undefined.
    const int pixels = std::max(
        size.height(), std::isfinite(designPixels) ? int(qBound(0.0, designPixels, 65535.0)) : 0);
    const quint16 requested = quint16(qBound(0, pixels, 0xffff));
    std::memcpy(record.bytes + 8, &requested, sizeof requested);
    record.bytes[10] = char(names.count());
    const QString model = m_iconContainer ? m_iconContainer->iconModelName() : QString();
    krsGlobals::writeTextField(model, record.bytes + 16, 16);
    // Only the part before the first dot is sent, so "folder.png" asks for "folder".
    for (int i = 0; i < names.count() && i < IconsPerRequest; ++i)
        krsGlobals::writeTextField(names.at(i).section(QLatin1Char('.'), 0, 0),
                                   record.bytes + 32 + 32 * i, 32);
    // The explicit length keeps the zero bytes between the fields, which a conversion from a C
    // string would end at. The copy also outlives the local record.
    return QByteArray(record.bytes, IconRequestSize);
}

void GlobalContext::requestIcon(QString name, QSize size)
{
    if (!isAskableIconName(name))
        return;
    const QByteArray record = iconRequest({name}, size);
    // Without a connection the record joins the waiting group, which goes out with
    // processFirstConnectionReady or with the next requestIcons that finds a connection.
    if (m_serviceCommunicator)
        emit sendServiceRequest(NetworkPackageGroupe(record.constData()));
    else
        m_serviceRequests.addPackage(record.constData());
}

void GlobalContext::requestIcons(QStringList iconNames, QSize size)
{
    // Filtered before the split into records, so unusable names neither take up a place nor count.
    iconNames.erase(std::remove_if(iconNames.begin(), iconNames.end(),
                                   [](const QString &name) { return !isAskableIconName(name); }),
                    iconNames.end());
    // One record per 32 names: 70 names make three records with 32, 32 and 6.
    for (int first = 0; first < iconNames.count(); first += IconsPerRequest)
        m_serviceRequests.addPackage(
            iconRequest(iconNames.mid(first, IconsPerRequest), size).constData());
    if (m_serviceCommunicator) {
        // Sends the whole group, including requests that were waiting from before the connection
        // was set.
        emit sendServiceRequest(m_serviceRequests);
        m_serviceRequests.clear();
    }
}

void GlobalContext::processFirstConnectionReady()
{
    // Requests are sent here once the connection can take them, then cleared so that a second call
    // does not ask for the same icons again.
    if (m_serviceCommunicator && m_serviceRequests.count() > 0) {
        emit sendServiceRequest(m_serviceRequests);
        m_serviceRequests.clear();
    }
}

// Replaces the connection that carries icon requests; null only detaches the old one. Waiting
// requests are not sent from here but by processFirstConnectionReady.
void GlobalContext::setServiceCommunicator(QObject *com)
{
    if (m_serviceCommunicator) {
        // Without this the previous connection would go on receiving each request, and its later
        // deletion would clear the pointer to the new one.
        disconnect(this, SIGNAL(sendServiceRequest(NetworkPackageGroupe)), m_serviceCommunicator,
                   SLOT(sendPackages(NetworkPackageGroupe)));
        disconnect(m_serviceCommunicator, &QObject::destroyed, this,
                   &GlobalContext::processServiceCommunicatorDeleted);
    }
    m_serviceCommunicator = com;
    if (!com)
        return;
    // Queued: the records are sent in the connection's thread.
    connect(this, SIGNAL(sendServiceRequest(NetworkPackageGroupe)), com,
            SLOT(sendPackages(NetworkPackageGroupe)), Qt::QueuedConnection);
    connect(com, &QObject::destroyed, this, &GlobalContext::processServiceCommunicatorDeleted);
}

void GlobalContext::processServiceCommunicatorDeleted()
{
    // From here on requests are collected again until another connection is set.
    m_serviceCommunicator = nullptr;
}
