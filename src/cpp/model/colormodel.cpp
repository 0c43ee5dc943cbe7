/*
 * Turns the colour record's float triples into a list of 127 QColor values and answers look-ups
 * from it. The record constructor runs rebuildColors, which clamps the floats in the record, fills
 * the list and sets the dark flags. A look-up with a program number of 0 or more and a colour
 * number of 1 or more goes to that program's model, and falls back to the global entry when there
 * is none. The palette, pattern and frame functions pick their entries from one table row per
 * element kind. Notifier and container are plain pointers and are not owned here.
 */
#include "model/colormodel.h"

#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/errornotifier.h"
#include "utilitys/krsglobals.h"

#include <QPalette>

#include <algorithm>

namespace {

// Byte offset of entry 0; an entry is three floats, 12 bytes. Entry 126 starts at 104 + 12 * 126 =
// 1616 and ends at 1628, the record size DesignFile gives for colours.
constexpr int ColorsOffset = 104;
constexpr int NoEntry = -1;

// The numbers are zero-based entries, not negative colour numbers. A row sets both frame entries
// or neither, since setFrameColors tests firstFrame alone.
struct KindColors
{
    int background;        // palette background, NoEntry: white
    int text;              // palette text
    int firstFrame;        // NoEntry: no frame colours
    int secondFrame;
    int pattern;           // pattern background, NoEntry: none
    int patternVariant;
};

// Element kinds 0 to 13 (kind 8's pattern background is the button state colour).
const KindColors Kinds[14] = {
    {0, 6, 1, 2, 0, 5},           // 0 windows
    {7, 8, 16, 17, 7, 20},        // 1 help dialog
    {22, 35, 31, 32, 22, 22},     // 2 toolbar panel
    {77, 92, 88, 89, 77, 95},     // 3
    {101, 59, 102, 103, 101, 101}, // 4
    {54, 59, 55, 56, 54, 54},     // 5 input fields
    {0, 6, 34, 33, 0, 5},         // 6 main window
    {3, 4, 19, 18, 3, 119},       // 7
    {62, 64, 66, 67, NoEntry, NoEntry}, // 8 buttons
    {NoEntry, 6, NoEntry, NoEntry, NoEntry, NoEntry}, // 9
    {36, 49, 45, 46, 36, 49},     // 10
    {39, 43, 45, 46, 39, 43},     // 11
    {38, 42, 45, 46, 38, 42},     // 12 dialog frame
    {NoEntry, 6, 48, 47, NoEntry, NoEntry}, // 13 frames only
};

const KindColors OtherKind = {NoEntry, 6, NoEntry, NoEntry, NoEntry, NoEntry};

const KindColors &kindColors(int kind)
{
    return kind >= 0 && kind <= 13 ? Kinds[kind] : OtherKind;
}

// The entries whose lightness decides whether a kind has a dark background.
struct DarkSource
{
    int entry;
    int kinds[3];
};
// The -1 slots are padding that rebuildColors skips; the other kinds index m_dark unchecked, so
// they must stay below KindCount. Kind 8 is judged by entry 63, the colour of its default state.
// Kind 9 has no source and its flag stays false.
const DarkSource DarkSources[] = {
    {0, {0, 6, -1}},  {3, {7, -1, -1}},   {7, {1, -1, -1}},   {22, {2, -1, -1}},
    {36, {10, 11, 12}}, {54, {5, -1, -1}}, {63, {8, -1, -1}}, {77, {3, -1, -1}},
    {101, {4, -1, -1}},
};

float clampUnit(float value, bool *outside)
{
    if (value >= 0.0f && value <= 1.0f)
        return value;
    *outside = true;
    // Not a number counts as below the range.
    return value > 1.0f ? 1.0f : 0.0f;
}

QString generalNumber(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

ColorModel::ColorModel() = default;

ColorModel::ColorModel(const char *record, ErrorNotifier *notifier)
    : ZWQbcsmodfab(record), m_notifier(notifier)
{
    rebuildColors();
}

ColorModel::ColorModel(const ColorModel &other, SpecialAppModelContainer *container)
    : ColorModel(other)
{
    m_container = container;
}

ColorModel::~ColorModel() = default;

void ColorModel::setNotifier(ErrorNotifier *notifier)
{
    m_notifier = notifier;
    if (!m_notifier)
        return;
    // Emptying the list before the loop means a kept error is raised once, even if handling it
    // leads back here.
    const auto kept = std::exchange(m_keptErrors, {});
    for (const auto &error : kept)
        m_notifier->raiseError(error.first, error.second, krsGlobals::Warning, 0u);
}

void ColorModel::raise(int code, const QString &text, int appId)
{
    if (m_notifier)
        m_notifier->raiseError(code, text, krsGlobals::Warning, uint(appId));
    else if (appId == 0)
        m_keptErrors.append(qMakePair(code, text));
}

// Maps a colour number to an entry: 126 stays 126, -1 becomes 0, -64 becomes 63 and -127 becomes
// 126. Numbers beyond either end, such as 127 or -128, give entry 0.
int ColorModel::entryOf(int index)
{
    if (index >= 0)
        return index <= 126 ? index : 0;
    if (index < -ColorCount)
        return 0; // also keeps -INT_MIN from overflowing
    return -index - 1;
}

// The static black answers for a model whose colours were not built yet, where the list is empty.
const QColor &ColorModel::entryColor(int entry) const
{
    static const QColor unset(0, 0, 0);
    return entry >= 0 && entry < m_colors.size() ? m_colors.at(entry) : unset;
}

SpecialAppModel *ColorModel::programFor(int appId, int index)
{
    if (m_container && m_container->contains(uint(appId)))
        return m_container->model(uint(appId));
    // Reported once per program; without a notifier it waits for the next look-up.
    if (m_notifier && !m_missingProgramReported.contains(appId)) {
        // Marked before raising, so a look-up made while the error is handled does not report the
        // program again.
        m_missingProgramReported.insert(appId);
        m_notifier->raiseError(138, QStringLiteral("Fontindex = ") + QString::number(index),
                                   krsGlobals::Warning, uint(appId));
    }
    return nullptr;
}

QColor ColorModel::color(int index, int appId)
{
    if (appId >= 0 && index >= 1) {
        if (SpecialAppModel *program = programFor(appId, index))
            return program->color(index);
        return entryColor(index >= ColorCount ? 0 : index);
    }
    return entryColor(entryOf(index));
}

// Reads the floats from the record, not from the QColor list, which rounds them to 16 bits per
// channel. The clamp covers a record that rebuildColors has not been through; its flag is ignored
// because reporting happens there.
void ColorModel::colorRgbF(int index, float rgb[3], int appId)
{
    int entry;
    if (appId >= 0 && index >= 1) {
        if (SpecialAppModel *program = programFor(appId, index)) {
            program->colorRgbF(index, rgb);
            return;
        }
        entry = index >= ColorCount ? 0 : index;
    } else {
        entry = entryOf(index);
    }
    bool outside = false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = clampUnit(value<float>(ColorsOffset + 12 * entry + 4 * i), &outside);
}

QBrush ColorModel::brush(int index, int appId)
{
    if (appId >= 0 && index >= 1) {
        if (SpecialAppModel *program = programFor(appId, index))
            return program->brush(index);
        // 127 and up become -1, which is entry 0, the same fallback color() uses.
        if (index >= ColorCount)
            index = -1;
    }
    // Keyed by the number as given (within the colour range), so the cache cannot grow
    // beyond the 254 numbers that name colours.
    const int key = index >= -ColorCount && index < ColorCount ? index : 0;
    auto found = m_brushes.constFind(key);
    if (found != m_brushes.constEnd())
        return *found;
    const QBrush made(entryColor(entryOf(key)), Qt::SolidPattern);
    m_brushes.insert(key, made);
    return made;
}

// Has to run again after the record's colours change, since list, brushes and flags are all
// derived from them.
void ColorModel::rebuildColors()
{
    m_colors.clear();
    m_brushes.clear();
    m_colors.reserve(ColorCount);
    std::fill(std::begin(m_dark), std::end(m_dark), false);
    for (int n = 0; n < ColorCount; ++n) {
        const int offset = ColorsOffset + 12 * n;
        float found[3];
        float clamped[3];
        bool outside = false;
        for (int i = 0; i < 3; ++i) {
            found[i] = value<float>(offset + 4 * i);
            clamped[i] = clampUnit(found[i], &outside);
            // The clamped value goes back into the record, so readers of the raw floats agree with
            // the list and a second rebuild has nothing to report.
            setValue<float>(offset + 4 * i, clamped[i]);
        }
        if (outside) {
            // Shows the values as received, before clamping, and names the entry by its negative
            // number: entry 4 is reported as -5.
            raise(135,
                  QStringLiteral(" Index = ") + QString::number(-(n + 1)) + QStringLiteral(", r = ")
                      + generalNumber(found[0]) + QStringLiteral(", g = ") + generalNumber(found[1])
                      + QStringLiteral(", b = ") + generalNumber(found[2]) + QLatin1Char('.'),
                  0);
        }
        const QColor built = QColor::fromRgbF(clamped[0], clamped[1], clamped[2], 1.0);
        m_colors.append(built);
        for (const DarkSource &source : DarkSources) {
            if (source.entry != n)
                continue;
            // HSL lightness is the mean of the largest and smallest channel: the blue (0, 0, 0.8)
            // gives 0.4 and counts as dark.
            const bool dark = built.lightnessF() < 0.5;
            for (int kind : source.kinds) {
                if (kind >= 0)
                    m_dark[kind] = dark;
            }
        }
    }
}

bool ColorModel::isDarkBackground(int kind) const
{
    return kind >= 0 && kind < KindCount && m_dark[kind];
}

void ColorModel::setPalette(int kind, QPalette &palette) const
{
    const KindColors &colors = kindColors(kind);
    const QColor background = colors.background == NoEntry ? QColor(Qt::white) : entryColor(colors.background);
    // Input fields have a disabled background of their own, entry 58; the other kinds keep the
    // enabled one.
    const QColor disabled = kind == 5 ? entryColor(58) : background;
    const QColor text = entryColor(colors.text);
    const auto setAll = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    const auto setActive = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    };

    setActive(QPalette::Window, background);
    palette.setColor(QPalette::Disabled, QPalette::Window, disabled);
    setAll(QPalette::WindowText, text);
    setActive(QPalette::Base, background);
    palette.setColor(QPalette::Disabled, QPalette::Base, disabled);
    if (kind == 5) {
        for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark,
                                         QPalette::Mid, QPalette::Shadow, QPalette::AlternateBase})
            setAll(role, entryColor(58));
    }
    setAll(QPalette::AlternateBase, background.darker(150));
    setAll(QPalette::Text, text);
    palette.setColor(QPalette::Disabled, QPalette::Button, disabled);
    setAll(QPalette::ButtonText, text);
    // Has to follow the setAll for Text, which would overwrite it; Active and Disabled keep the
    // kind's text colour.
    palette.setColor(QPalette::Inactive, QPalette::Text, entryColor(92));
    setAll(QPalette::BrightText, entryColor(92));
    setActive(QPalette::Button, entryColor(83));
    // Overrules the ButtonText set above for the enabled groups, so only disabled buttons keep the
    // kind's text colour.
    setActive(QPalette::ButtonText, entryColor(85));
    setAll(QPalette::Highlight, entryColor(78));
    setAll(QPalette::HighlightedText, entryColor(97));
}

// Program number -1 keeps these look-ups global. Negative button numbers and the table's entries
// both pass through entryOf: state 0 gives -64, which is entry 63, and kind 7 with the variant
// gives entry 119.
void ColorModel::setElementColors(int kind, ZWQobject &pattern, ZWQobject &frame, bool variant, int state)
{
    const KindColors &colors = kindColors(kind);
    float rgb[3];
    if (kind == 8) {
        colorRgbF(defaultButtonColorIndex(state), rgb, -1);
        RecordColour::setRgb(pattern, PatternRecord::Color, rgb);
    } else if (colors.pattern != NoEntry) {
        colorRgbF(variant ? colors.patternVariant : colors.pattern, rgb, -1);
        RecordColour::setRgb(pattern, PatternRecord::Color, rgb);
    }
    setFrameColors(kind, frame);
}

// The frame's style byte must be in place before this call, as DesignModel::setFrameDesign leaves
// it, because the swap depends on it. Kind 1 with style 1 and a dark entry 7 gets entry 17 as
// Color1 and 16 as Color2; without the swap it is 16 and 17.
void ColorModel::setFrameColors(int kind, ZWQobject &frame) const
{
    const KindColors &colors = kindColors(kind);
    if (colors.firstFrame == NoEntry)
        return;
    const quint8 style = frame.value<quint8>(FrameRecord::Style);
    const bool swap = (style == 1 || style == 2) && isDarkBackground(kind);
    const auto rgbOf = [this](int entry, float rgb[3]) {
        bool outside = false;
        for (int i = 0; i < 3; ++i)
            rgb[i] = clampUnit(value<float>(ColorsOffset + 12 * entry + 4 * i), &outside);
    };
    float first[3];
    float second[3];
    rgbOf(colors.firstFrame, first);
    rgbOf(colors.secondFrame, second);
    RecordColour::setRgb(frame, FrameRecord::Color1, swap ? second : first);
    RecordColour::setRgb(frame, FrameRecord::Color2, swap ? first : second);
}

bool ColorModel::hasProgramModel(int appId) const
{
    return m_container && m_container->contains(uint(appId));
}

bool ColorModel::setProgramFrameColors(ZWQobject &frame, int appId)
{
    if (!hasProgramModel(appId))
        return false;
    m_container->model(uint(appId))->frameColors(frame);
    return true;
}

bool ColorModel::programBackgroundColor(float rgb[3], int appId)
{
    if (!hasProgramModel(appId))
        return false;
    m_container->model(uint(appId))->backgroundColor(rgb);
    return true;
}

// Negative numbers stay global whatever the program: states 1, 2 and 3 give entries 62, 61 and 60,
// any other state entry 63.
int ColorModel::defaultButtonColorIndex(int state)
{
    switch (state) {
    case 1:
        return -63;
    case 2:
        return -62;
    case 3:
        return -61;
    default:
        return -64;
    }
}

int ColorModel::defaultButtonTextColorIndex(int state)
{
    switch (state) {
    case 1:
        return -65;
    case 2:
        return -72;
    case 3:
        return -71;
    default:
        return -66;
    }
}

// Writes four negative colour numbers that color() and brush() accept; the caller's array must
// have room for all four. Kind 1 gets entries 7, 20, 8 and 21.
void ColorModel::layoutColorIndices(int kind, int indices[4])
{
    static const int sets[][4] = {
        {-1, -6, -93, -7},      // kinds 0 and 6
        {-8, -21, -9, -22},     // kind 1
        {-23, -23, -36, -36},   // kind 2
        {-102, -102, -107, -108}, // kind 4
        {-55, -55, -60, -60},   // kind 5
        {-4, -120, -5, -5},     // kind 7
        {-78, -96, -93, -97},   // every other kind
    };
    int set;
    switch (kind) {
    case 0:
    case 6:
        set = 0;
        break;
    case 1:
        set = 1;
        break;
    case 2:
        set = 2;
        break;
    case 4:
        set = 3;
        break;
    case 5:
        set = 4;
        break;
    case 7:
        set = 5;
        break;
    default:
        set = 6;
        break;
    }
    std::copy(std::begin(sets[set]), std::end(sets[set]), indices);
}
