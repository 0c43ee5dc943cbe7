/*
 * Turns the font record into fonts and metrics and hands them out by 1-based number, for the whole
 * application or for one program. updateFonts fills the global caches from the record; until it
 * has run, globalFont finds nothing and falls back to the application font. Program fonts are
 * built on first request and stored in the program's own model. Changes of the factor or button
 * height resize the global fonts and rebuild their metrics, since metrics are measured from a font
 * at its size. Reports raised before a notifier is set wait in a queue that setNotifier delivers.
 */
#include "model/fontmodel.h"

#include "model/lengthsnapping.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "model/zwfontmetrics.h"
#include "records/bcalltyp.h"
#include "service/errornotifier.h"
#include "service/globalcontext.h"
#include "service/logger.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte offsets into the record. Weight, slant and stretch take one byte per position, so 20
// weights fill 136 to 155 and the slants start at 156. Heights are 8-byte doubles: the last one
// starts at 216 + 8 * 19 = 368 and ends where the family names begin.
constexpr int WeightCodesOffset = 136;
constexpr int SlantCodesOffset = 156;
constexpr int StretchCodesOffset = 176;
constexpr int HeightsOffset = 216;
constexpr int FamiliesField = 4; // the 20 family names at 376
constexpr int ButtonFontPosition = 12;
// The positions whose metrics are reported to the log as soon as they are built (208, 209).
constexpr int ReportedMetricsPositions[] = {0, 11};

// Millimetres per pixel of a 96-dpi screen, used only while no context converts.
constexpr double FallbackMmPerPixel = 25.4 / 96.0;
// Heights beyond a metre are damaged values; they are cut so no conversion overflows.
constexpr double MaxFontMillimetres = 1000.0;
// Upper limit for computed pixel sizes, applied while the size is still a double so that the cast
// to int cannot overflow.
constexpr int MaxPixelSize = 4096;

// Font-size request b/4 and answer r/5.
constexpr int ReplySize = 8312;
// The two limits fit the buffers: 1024 widths of 8 bytes starting at offset 120 end at 120 + 8192
// = 8312, which is ReplySize.
constexpr int MaxRequestCharacters = 256;
constexpr int MaxRequestCodes = 1024;

// Maps a record code to the 0 to 99 weight scale of Qt 5, where 50 is normal and 75 is bold. Code
// 7 gives 75; code 0 and codes from 10 up give 50.
int weightOfCode(quint8 code)
{
    static const int weights[10] = {50, 0, 12, 25, 37, 50, 63, 75, 87, 99};
    return code < 10 ? weights[code] : 50;
}

QString general(double value)
{
    return QString::number(value, 'g', 6);
}

// The type T decides how many bytes are written, so callers name it explicitly to fix the width of
// the field. memcpy works at offsets that are not aligned for T. The offset is not checked against
// the buffer.
template <typename T>
void put(bcallTyp &buffer, int offset, T value)
{
    std::memcpy(buffer.bytes + offset, &value, sizeof value);
}

} // namespace

FontModel::FontModel(GlobalContext *context) : m_context(context) {}

FontModel::FontModel(const char *record, GlobalContext *context)
    : ZWQbcsmodfon(record), m_context(context)
{
    // Each height is passed through the snapping before updateFonts reads it. This happens only
    // when a model is built from a raw record; the copy constructors take over heights that have
    // been through it.
    for (int position = 0; position < FontCount; ++position)
        LengthSnapping::snap(*this, HeightsOffset + 8 * position, LengthSnapping::Vertical, context);
}

FontModel::FontModel(const FontModel &other, GlobalContext *context,
                     SpecialAppModelContainer *container)
    : FontModel(other)
{
    // Replaces the context and container that the copy just took over. A null container is stored
    // here, while setContainer ignores null.
    m_context = context;
    m_container = container;
}

FontModel::FontModel(const FontModel &other) : ZWQbcsmodfon(other)
{
    copyCaches(other);
}

FontModel &FontModel::operator=(const FontModel &other)
{
    if (this != &other) {
        ZWQbcsmodfon::operator=(other);
        copyCaches(other);
    }
    return *this;
}

FontModel::~FontModel() = default;

void FontModel::copyCaches(const FontModel &other)
{
    m_context = other.m_context;
    m_notifier = other.m_notifier;
    m_container = other.m_container;
    m_fontFactor = other.m_fontFactor;
    m_buttonFontHeight = other.m_buttonFontHeight;
    m_applicationFonts = other.m_applicationFonts;
    m_fonts = other.m_fonts;
    m_resolved = other.m_resolved;
    // Metrics are owned by unique pointers, so each entry is cloned and the two models never share
    // one. Empty entries are left out; globalMetrics builds them on demand.
    m_metrics.clear();
    for (const auto &entry : other.m_metrics) {
        if (entry.second)
            m_metrics[entry.first] = std::make_unique<ZWFontMetrics>(*entry.second);
    }
    m_applyFactor = other.m_applyFactor;
    m_missingProgramReported = other.m_missingProgramReported;
    m_reportedFamilies = other.m_reportedFamilies;
    m_keptReports = other.m_keptReports;
}

void FontModel::setNotifier(ErrorNotifier *notifier)
{
    // A null notifier is stored and the queue is left as it is, so reports go on collecting until
    // a real notifier arrives.
    m_notifier = notifier;
    if (!m_notifier)
        return;
    // The queue is emptied before delivery, so each report goes out once and anything queued
    // during delivery stays for the next call. A negative appId, which stands for the global
    // fonts, is sent as 0 because a direct cast to uint would make it a huge number.
    const QVector<Report> kept = std::exchange(m_keptReports, {});
    for (const Report &report : kept)
        m_notifier->raiseError(report.code, report.text, report.type, uint(std::max(report.appId, 0)));
}

void FontModel::setContainer(SpecialAppModelContainer *container)
{
    if (container)
        m_container = container;
}

void FontModel::raise(int code, const QString &text, krsGlobals::MessageType type, int appId)
{
    if (m_notifier)
        m_notifier->raiseError(code, text, type, uint(std::max(appId, 0)));
    else
        m_keptReports.append(Report{code, text, type, appId});
}

// Converts a height to whole pixels. NaN and infinity give 0, which callers treat as no usable
// size. Without a context the 96-dpi scale applies: 25.4 mm gives 96 pixels.
int FontModel::mmToPixelsY(double mm) const
{
    if (!std::isfinite(mm))
        return 0;
    mm = std::clamp(mm, -MaxFontMillimetres, MaxFontMillimetres);
    if (m_context)
        return m_context->mmToPixelY(mm);
    return int(std::lround(mm / FallbackMmPerPixel));
}

double FontModel::pixelsToMmX(double pixels) const
{
    return m_context ? m_context->pixelToMmX(pixels) : pixels * FallbackMmPerPixel;
}

double FontModel::pixelsToMmY(double pixels) const
{
    return m_context ? m_context->pixelToMmY(pixels) : pixels * FallbackMmPerPixel;
}

int FontModel::pixelSizeFor(double mm, double factor) const
{
    // The millimetres are rounded to pixels first, then scaled and cut down. Without a context, 3
    // mm is 11.34, so 11 pixels; with factor 1.5 that makes 16.5 and the result is 16.
    const double size = factor * double(mmToPixelsY(mm));
    // Written as a negated comparison so that a NaN size also gives 0.
    if (!(size > 0.0))
        return 0;
    return int(std::min(size, double(MaxPixelSize)));
}

// Pixel size for fonts that have no height of their own, taken from the line height of the
// application font. Unlike pixelSizeFor it returns at least 1, so the result can go straight into
// setPixelSize.
int FontModel::applicationFontPixelSize(double factor) const
{
    const double size = factor * double(QFontMetrics(QGuiApplication::font()).height());
    return std::clamp(int(std::min(size, double(MaxPixelSize))), 1, MaxPixelSize);
}

// Turns a 1-based font number into a 0-based position. The sign is dropped, so -3 and 3 both give
// position 2. Zero or a number above the limit raises a warning and gives position 0, so callers
// always get a usable index. A negative appId selects the limit of the global fonts, any other the
// limit of program fonts.
int FontModel::checkNumber(int number, int appId)
{
    // Widened before negating, since the smallest int has no positive counterpart in 32 bits.
    const qint64 value = number < 0 ? -qint64(number) : qint64(number);
    if (appId < 0) {
        if (value == 0) {
            raise(146, QString(), krsGlobals::Warning, appId);
            return 0;
        }
        if (value > FontCount) {
            raise(147, QString::number(value) + QStringLiteral("/20"), krsGlobals::Warning, appId);
            return 0;
        }
        return int(value) - 1;
    }
    const QString name = m_context ? m_context->getAppName(appId) : QString();
    if (value == 0) {
        raise(145, name, krsGlobals::Warning, appId);
        return 0;
    }
    if (value > SpecialAppModel::maxFontIndex()) {
        raise(148, QString::number(value) + QLatin1Char('/') + name + QStringLiteral("/10"),
              krsGlobals::Warning, appId);
        return 0;
    }
    return int(value) - 1;
}

// Returns null for a missing container, a negative appId or an unknown program; callers then go on
// with the global font at the same position.
SpecialAppModel *FontModel::programModel(int appId) const
{
    if (!m_container || appId < 0 || !m_container->contains(uint(appId)))
        return nullptr;
    return m_container->model(uint(appId));
}

// Asking also marks the program as reported, so only the first call for an appId returns true.
// Call it only when the warning is really going to be raised, or that warning is lost.
bool FontModel::isMissingProgramUnreported(int appId)
{
    if (m_missingProgramReported.contains(appId))
        return false;
    m_missingProgramReported.insert(appId);
    return true;
}

// Builds family, weight, stretch and slant of one position but no size; the caller must set the
// pixel size. Unknown stretch or slant codes leave the default of QFont.
QFont FontModel::recordFont(int position) const
{
    QFont font;
    font.setStyleHint(QFont::System, QFont::PreferDevice);
    font.setFamily(text(FamiliesField, position));
    font.setWeight(weightOfCode(value<quint8>(WeightCodesOffset + position)));
    switch (value<quint8>(StretchCodesOffset + position)) {
    case 0:
        font.setStretch(100);
        break;
    case 1:
        font.setStretch(62);
        break;
    case 2:
        font.setStretch(75);
        break;
    case 3:
        font.setStretch(125);
        break;
    case 4:
        font.setStretch(150);
        break;
    default:
        break;
    }
    switch (value<quint8>(SlantCodesOffset + position)) {
    case 0:
        font.setStyle(QFont::StyleNormal);
        break;
    case 1:
        font.setStyle(QFont::StyleItalic);
        break;
    case 2:
        font.setStyle(QFont::StyleOblique);
        break;
    default:
        break;
    }
    return font;
}

void FontModel::updateFonts()
{
    // The caches depend on the record, so all are dropped before the rebuild. The set of reported
    // families stays, so a second run only logs a mismatch it has already shown.
    m_fonts.clear();
    m_metrics.clear();
    m_resolved.clear();
    m_applicationFonts = false;
    for (int position = 0; position < FontCount; ++position) {
        const QString family = text(FamiliesField, position);
        const double height = value<double>(HeightsOffset + 8 * position);
        // Positions without a family or a positive height get no font; the negated comparison also
        // skips a NaN height. globalFont answers for such a position with a warning and the
        // application font.
        if (family.isEmpty() || !(height > 0.0))
            continue;
        const int pixelSize = pixelSizeFor(height, m_fontFactor);
        if (pixelSize <= 0)
            continue;
        QFont font = recordFont(position);
        font.setPixelSize(pixelSize);
        m_fonts.insert(position, font);
        // The font must be in the cache before this call, because createMetrics reads it from
        // there.
        createMetrics(position);
        checkFont(position, font, family, true, 0);
    }
    // With no usable font in the record, every position gets the application font. The flag tells
    // setFontFactor to scale from that font instead of from the record heights.
    if (m_fonts.isEmpty()) {
        m_applicationFonts = true;
        for (int position = 0; position < FontCount; ++position) {
            QFont font = QGuiApplication::font();
            font.setPixelSize(applicationFontPixelSize(m_fontFactor));
            m_fonts.insert(position, font);
            createMetrics(position);
        }
    }
    // Done last, because the loops above have just given the button position its ordinary size.
    if (m_buttonFontHeight > 0.0)
        resizeButtonFont();
}

bool FontModel::isMetricsReported(int position)
{
    return std::find(std::begin(ReportedMetricsPositions), std::end(ReportedMetricsPositions), position)
        != std::end(ReportedMetricsPositions);
}

void FontModel::renewMetrics()
{
    // Also drops metrics that globalMetrics made for positions without a font; those are built
    // again when next asked for.
    m_metrics.clear();
    for (int position = 0; position < FontCount; ++position) {
        if (m_fonts.contains(position))
            createMetrics(position);
    }
}

void FontModel::createMetrics(int position)
{
    const QFont font = m_fonts.value(position);
    // Replacing the entry destroys the earlier metrics, so pointers handed out by fontMetrics for
    // this position become invalid. The new entry must be stored before reportMetrics, which looks
    // it up.
    m_metrics[position] = std::make_unique<ZWFontMetrics>(font, m_notifier, 0);
    reportMetrics(position);
}

void FontModel::reportMetrics(int position)
{
    if (!isMetricsReported(position))
        return;
    // Both reports are queued even when a notifier is set; the next setNotifier call with a
    // notifier delivers them.
    const QFont font = m_fonts.value(position);
    m_keptReports.append(Report{208, metricsReport(position, font, true), krsGlobals::LogOnly, 0});
    m_keptReports.append(Report{209, metricsReport(position, font, false), krsGlobals::LogOnly, 0});
}

// The measured metrics of a font for the log: the cell metrics (208) or the toolkit's own (209),
// whose leading keeps its sign.
QString FontModel::metricsReport(int position, const QFont &font, bool cells) const
{
    const auto pair = [this](int pixels) {
        return QString::number(pixels) + QStringLiteral("px / ") + general(pixelsToMmY(pixels));
    };
    int ascent;
    int descent;
    int height;
    int leading;
    int lineSpacing;
    int row = 0;
    if (cells) {
        // Throws if the position has no metrics, so this branch may run only after createMetrics
        // has stored them.
        const ZWFontMetrics &metrics = *m_metrics.at(position);
        ascent = metrics.ascent();
        descent = metrics.descent();
        height = ascent + descent;
        // The leading is made positive before it enters the line spacing. With ascent 12, descent
        // 3 and leading -1 the spacing is 1 + 12 + 3 = 16.
        leading = std::abs(metrics.leading());
        lineSpacing = leading + ascent + descent;
        row = metrics.rowHeight();
    } else {
        const QFontMetrics metrics(font);
        ascent = metrics.ascent();
        descent = metrics.descent();
        height = metrics.height();
        leading = metrics.leading();
        lineSpacing = metrics.lineSpacing();
    }
    QString report = QStringLiteral("index = ") + QString::number(position) + QStringLiteral(" (")
        + font.family() + QStringLiteral("), ascend = ") + pair(ascent) + QStringLiteral("mm, descend = ")
        + pair(descent) + QStringLiteral(". height = ") + pair(height) + QStringLiteral("mm, leading = ")
        + pair(leading) + QStringLiteral("mm, linespacing = ") + pair(lineSpacing) + QStringLiteral("mm");
    if (cells)
        report += QStringLiteral(", ZWLinespacing = ") + pair(row) + QStringLiteral("mm");
    return report + QStringLiteral(", smodfon.fheight[index] = ")
        + general(value<double>(HeightsOffset + 8 * position)) + QStringLiteral("mm.");
}

// The toolkit picks family and weight before the size, so fonts that differ in size only resolve
// alike: asking once spares loading every size of a family.
FontModel::Resolved FontModel::resolve(const QFont &font)
{
    QFont key = font;
    // Every font gets the same size in its key, so 10 and 20 pixels of one family and style share
    // one entry.
    key.setPixelSize(1);
    const auto found = m_resolved.constFind(key);
    if (found != m_resolved.constEnd())
        return *found;
    const QFontInfo info(font);
    const Resolved resolved{info.family(), info.weight()};
    m_resolved.insert(key, resolved);
    return resolved;
}

// Compares the wanted font with what the system delivers and reports a different family (131) or,
// if the family matches, a different weight (133). With keep set the report is queued, otherwise
// it goes through raise.
void FontModel::checkFont(int position, const QFont &font, const QString &family, bool keep, int appId)
{
    const Resolved info = resolve(font);
    int code;
    QString detail;
    if (info.family != family) {
        // A wanted weight of 0 is not compared, so record code 1 never leads to a weight report.
        code = 131;
        detail = QStringLiteral(" (") + QString::number(position) + QStringLiteral(", '") + family
            + QStringLiteral("', '") + info.family + QStringLiteral("'). ");
    } else if (font.weight() != 0 && info.weight != font.weight()) {
        code = 133;
        detail = QStringLiteral(" (") + QString::number(position) + QStringLiteral(", '") + info.family
            + QStringLiteral("', ") + QString::number(font.weight()) + QStringLiteral(", ")
            + QString::number(info.weight) + QStringLiteral("). ");
    } else {
        return;
    }
    // The first report of a family is shown, later ones only logged.
    const krsGlobals::MessageType type =
        m_reportedFamilies.contains(family) ? krsGlobals::LogOnly : krsGlobals::Information;
    m_reportedFamilies.insert(family);
    if (keep)
        m_keptReports.append(Report{code, detail, type, appId});
    else
        raise(code, detail, type, appId);
}

QFont FontModel::globalFont(int position)
{
    const auto found = m_fonts.constFind(position);
    if (found != m_fonts.constEnd())
        return *found;
    raise(207, QString::number(position), krsGlobals::Warning, -1);
    return QGuiApplication::font();
}

QFont FontModel::programFont(SpecialAppModel *program, int position, int appId)
{
    // A stored font is returned unchanged, so the factor and the setApplyFactor choice count only
    // when the font is first built.
    if (program->hasFont(position))
        return program->font(position);
    const QString family = program->fontFamily();
    if (family.isEmpty()) {
        raise(206, QString::number(position + 1) + QLatin1Char('/') + QString::number(appId),
              krsGlobals::Warning, appId);
        return QGuiApplication::font();
    }
    // Programs are scaled by the font factor only after setApplyFactor has switched it on for
    // them; the default is 1.0.
    const double factor = m_applyFactor.value(appId, false) ? m_fontFactor : 1.0;
    int pixelSize = pixelSizeFor(program->fontHeight(position), factor);
    if (pixelSize <= 0)
        pixelSize = applicationFontPixelSize(factor); // a program font without height
    QFont font;
    font.setStyleHint(QFont::System, QFont::PreferDevice);
    font.setFamily(family);
    font.setPixelSize(pixelSize);
    // Font and metrics are stored together, with the metrics measured after the size is set.
    // Ownership of the metrics passes to the program model.
    program->storeFont(position, font, std::make_unique<ZWFontMetrics>(font, m_notifier, appId));
    checkFont(position, font, family, false, appId);
    return font;
}

QFont FontModel::font(int number, int appId)
{
    // The number is checked against the program limit even if the program turns out to be missing.
    // So font(3, 7) without program 7 warns once and returns the global font at position 2.
    const int position = checkNumber(number, appId);
    if (appId >= 0) {
        if (SpecialAppModel *program = programModel(appId))
            return programFont(program, position, appId);
        if (isMissingProgramUnreported(appId)) {
            raise(136, QStringLiteral("AppId = ") + QString::number(appId) + QStringLiteral(" Fontindex = ")
                      + QString::number(position),
                  krsGlobals::Warning, appId);
        }
    }
    return globalFont(position);
}

ZWFontMetrics *FontModel::globalMetrics(int position)
{
    // Indexing creates an empty entry when there is none, which is then filled. For a position
    // without a font this measures the fallback from globalFont, and the warning comes only on the
    // first call.
    std::unique_ptr<ZWFontMetrics> &entry = m_metrics[position];
    if (!entry)
        entry = std::make_unique<ZWFontMetrics>(globalFont(position), m_notifier, 0);
    return entry.get();
}

// The returned pointer stays owned by this model or by the program model. Do not delete it or keep
// it across updateFonts, setFontFactor or setButtonFontHeight, which can replace global metrics.
ZWFontMetrics *FontModel::fontMetrics(int number, int appId)
{
    const int position = checkNumber(number, appId);
    if (appId >= 0) {
        if (SpecialAppModel *program = programModel(appId)) {
            // Built first, so the metrics are those of the program font, not a stand-in.
            programFont(program, position, appId);
            return program->fontMetrics(position, m_notifier);
        }
        if (isMissingProgramUnreported(appId))
            raise(136, QString(), krsGlobals::Warning, appId);
    }
    return globalMetrics(position);
}

int FontModel::charWidth(int number, int kind, int appId)
{
    const int position = checkNumber(number, appId);
    if (appId >= 0) {
        if (SpecialAppModel *program = programModel(appId)) {
            // Called for its effect: it makes sure the program font is stored before its width is
            // asked for.
            programFont(program, position, appId);
            return program->charWidth(position, kind, m_notifier);
        }
        if (isMissingProgramUnreported(appId))
            raise(136, QStringLiteral("Fontindex = ") + QString::number(number), krsGlobals::Warning, appId);
    }
    const ZWFontMetrics *metrics = globalMetrics(position);
    switch (kind) {
    case 0:
        return metrics->narrowWidth();
    case 1:
        return metrics->averageWidth();
    case 2:
        return metrics->wideWidth();
    case 3:
        return metrics->digitWidth();
    default:
        return metrics->averageCharWidth();
    }
}

bool FontModel::setFontFactor(double factor)
{
    // A factor that is not a positive number would make every font vanish.
    m_fontFactor = std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        // Sizes are computed again from the source heights, not from the present size, so repeated
        // calls do not add up: factor 2 followed by 1 restores the first size. Positions that
        // updateFonts left out are not added here.
        const int pixelSize = m_applicationFonts
            ? applicationFontPixelSize(m_fontFactor)
            : pixelSizeFor(value<double>(HeightsOffset + 8 * it.key()), m_fontFactor);
        it->setPixelSize(std::max(pixelSize, 1));
    }
    // Must follow the resizing, as the metrics are measured from the cached fonts. The button font
    // comes after it because the loop has overwritten its size.
    renewMetrics();
    if (m_buttonFontHeight > 0.0)
        resizeButtonFont();
    return true;
}

bool FontModel::setButtonFontHeight(double mm)
{
    // Zero, a negative or a non-finite height ends the override. The button font then keeps its
    // present size until setFontFactor or updateFonts sets it from its ordinary source.
    m_buttonFontHeight = std::isfinite(mm) ? mm : 0.0;
    if (m_buttonFontHeight > 0.0)
        resizeButtonFont();
    return true;
}

void FontModel::resizeButtonFont()
{
    const auto found = m_fonts.find(ButtonFontPosition);
    if (found == m_fonts.end())
        return;
    found->setPixelSize(std::max(pixelSizeFor(m_buttonFontHeight, m_fontFactor), 1));
    createMetrics(ButtonFontPosition);
}

void FontModel::setApplyFactor(int appId, bool apply)
{
    m_applyFactor.insert(appId, apply);
}

int FontModel::smallHeightPixels() const
{
    // At the fallback scale 1.5 mm is 5.67 pixels, which rounds to 6.
    return mmToPixelsY(1.5);
}

void FontModel::answerFontSizeRequest(bcallTyp &reply, const ZWQobject &request, int appId, int *code,
                                      QString *text)
{
    // Clearing comes first because it covers the header as well. It also leaves zeros in the width
    // slots that are not used.
    std::memset(reply.bytes, 0, sizeof reply.bytes);
    reply.setHeader(ReplySize, 'r', 5);

    const quint8 mode = request.value<quint8>(8);
    const qint8 find = request.value<qint8>(9);
    const quint8 plane = request.value<quint8>(11);
    const quint32 requested = request.value<quint32>(12);
    const double height = request.value<double>(16);

    // A positive number names a font of the program, any other a global font.
    const int programId = find > 0 ? appId : -1;
    const int position = checkNumber(find, programId);
    SpecialAppModel *program = programId >= 0 ? programModel(programId) : nullptr;
    // The order of the conditions matters: isMissingProgramUnreported marks the program, so it is
    // asked only once the program is known to be missing.
    if (programId >= 0 && !program && isMissingProgramUnreported(programId)) {
        raise(136, QStringLiteral("AppId = ") + QString::number(programId) + QStringLiteral(" Fontindex = ")
                  + QString::number(position),
              krsGlobals::Warning, programId);
    }
    QFont font = program ? programFont(program, position, programId) : globalFont(position);

    std::unique_ptr<ZWFontMetrics> ownMetrics;
    const ZWFontMetrics *metrics;
    int pixelSize;
    // A requested height overrides the size of the chosen font on a local copy, with metrics of
    // its own, so the cached fonts stay as they are. Without a valid height the cached metrics
    // serve. ownMetrics lives to the end of the method because metrics points into it.
    if (std::isfinite(height) && height > 0.0) {
        pixelSize = std::clamp(mmToPixelsY(height), 1, MaxPixelSize);
        font.setPixelSize(pixelSize);
        const int resolved = QFontInfo(font).pixelSize();
        if (resolved != pixelSize && m_context && m_context->getLogger()) {
            m_context->getLogger()->log(235, krsGlobals::Warning,
                                        QStringLiteral("Request mm:") + general(height)
                                            + QStringLiteral("Pixel:") + QString::number(pixelSize)
                                            + QStringLiteral("got pixel:") + QString::number(resolved));
        }
        ownMetrics = std::make_unique<ZWFontMetrics>(font, m_notifier, std::max(appId, 0));
        metrics = ownMetrics.get();
    } else {
        if (program) {
            metrics = program->fontMetrics(position, m_notifier);
        } else {
            metrics = globalMetrics(position);
        }
        // QFont returns -1 as pixel size when the size was set in points, as can happen with the
        // application font; QFontInfo then gives the real one.
        pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    }

    // The reply holds 1024 widths; the request text 256 characters.
    QVector<uint> codes;
    if (mode == 1) {
        const int count = int(std::min<quint32>(requested, MaxRequestCharacters));
        for (int i = 0; i < count; ++i)
            codes.append(request.value<quint8>(24 + i));
    } else if (mode == 2) {
        // A run of consecutive 16-bit codes from the one at the start of the text field,
        // cut at the end of the plane.
        const uint first = request.value<quint16>(24);
        // With first 0xFFFE and 10 codes requested, 0x10000 - 0xFFFE leaves 2. In plane 1 these
        // are 0x1FFFE and 0x1FFFF.
        const int count = int(std::min<quint32>({requested, MaxRequestCodes, 0x10000u - first}));
        for (int i = 0; i < count; ++i)
            codes.append((uint(plane) << 16) + first + uint(i));
    } else {
        const int count = int(std::min<quint32>(requested, MaxRequestCharacters));
        for (int i = 0; i < count; ++i)
            codes.append(uint(i));
    }

    double total = 0.0;
    for (int i = 0; i < codes.size(); ++i) {
        // Each code is measured alone, so the total is the sum of single widths and takes no
        // account of kerning between neighbours.
        const double width = pixelsToMmX(metrics->horizontalAdvance(QString::fromUcs4(&codes[i], 1)));
        put<double>(reply, 120 + 8 * i, width);
        total += width;
    }
    const int ascent = metrics->ascent();
    const int descent = metrics->descent();
    const double ascentMm = pixelsToMmY(ascent);
    const double descentMm = pixelsToMmY(descent);
    const double heightMm = pixelsToMmY(ascent + descent);
    // An inch is 25.4 mm or 72 points, so a height of 5.08 mm gives 14.4 points.
    const double points = heightMm / 25.4 * 72.0;
    const double sizeMm = pixelsToMmY(pixelSize);
    const double marginsMm = pixelsToMmY(metrics->margins());

    put<quint8>(reply, 8, mode);
    put<qint8>(reply, 9, find);
    // The number of widths really written, which can be less than requested after the limits
    // above.
    put<quint32>(reply, 12, quint32(codes.size()));
    put<double>(reply, 16, points);
    put<double>(reply, 24, double(pixelSize));
    put<double>(reply, 64, sizeMm);
    put<double>(reply, 72, heightMm);
    put<double>(reply, 80, ascentMm);
    put<double>(reply, 88, descentMm);
    put<double>(reply, 96, marginsMm);
    put<double>(reply, 104, pixelsToMmY(metrics->rowHeight()));
    put<double>(reply, 112, total);

    // Both outputs are optional. The method only fills in the code and the text; it leaves
    // reporting them to the caller.
    if (code)
        *code = 134;
    if (text) {
        *text = QStringLiteral(" find:") + QString::number(find) + QStringLiteral(", fheight:")
            + general(height) + QStringLiteral(", fspx:") + QString::number(pixelSize)
            + QStringLiteral(", fa:") + general(ascentMm) + QStringLiteral(", fs:") + general(sizeMm)
            + QStringLiteral("mm fh:") + general(heightMm) + QStringLiteral("mm fhpt:") + general(points)
            + QStringLiteral(" fd:") + general(descentMm) + QStringLiteral("mm fi:") + general(marginsMm)
            + QStringLiteral("mm wges: ") + general(total) + QStringLiteral("mm.");
    }
}
