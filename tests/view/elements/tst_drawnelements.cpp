/*
 * Builds raw display records byte by byte, creates the drawn form elements from them and checks
 * the pixels, sizes and messages that result. The free helpers write a record into a zeroed byte
 * array, and paintElement takes an element through applying, placing and painting on a transparent
 * image. FedDrawnForm instead sends the same bytes through the record factory into a real form, so
 * that routing by layout and element number is tested too. The tests share one context, and a
 * program design registered there stays for the later tests, so each test that needs one uses
 * program numbers of its own. Some images are also saved in an artefacts folder for a look by eye.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "formrecords.h"

#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "model/specialappmodel.h"
#include "records/bceeventtyp.h"
#include "records/bchcmd.h"
#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"
#include "service/network/recordfactory.h"
#include "view/elements/gbild.h"
#include "view/elements/gchart.h"
#include "view/elements/gicon.h"
#include "view/elements/glinie.h"
#include "view/elements/gpath.h"
#include "view/elements/graf.h"
#include "view/elements/gstfeld.h"
#include "view/elements/gsvg.h"
#include "view/elements/gtlist.h"
#include "view/elements/guhr.h"
#include "view/elements/repaintsvg.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalSpy>
#include <QTime>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Millimetres per pixel: records carry millimetres while the tests think in pixels, so a pixel
// count times Mm goes into a record. The icon test expects 8 mm to cover 32 pixels, which makes
// one pixel 0.25 mm.
constexpr double Mm = RenderRecords::Mm;

// The header's length field gets the full size of the array, so record and buffer agree unless a
// test changes one of them on purpose. The caller chooses the size and then writes its fields at
// fixed offsets behind the header.
QByteArray command(char group, int number, int size)
{
    // Zero filling matters: a field that a test does not set reads as 0, and texts shorter than
    // their field are followed by zero bytes.
    QByteArray bytes(size, '\0');
    bchcmd header;
    header.lenc = quint32(size);
    header.cmgr = group;
    header.cmd = quint8(number);
    header.toBytes(bytes.data());
    return bytes;
}

// Copies the value's raw bytes, so offset needs no alignment. Callers name T explicitly because it
// decides how many bytes are written: put<float> fills 4 and put<double> 8, whatever the type of
// the argument. The offset plus that size must stay within the array.
template <typename T>
void put(QByteArray &bytes, int offset, T value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// A colour takes 12 bytes, three floats from 0 to 1 for red, green and blue. The alpha of the
// QColor is not written.
void putRgb(QByteArray &bytes, int offset, const QColor &color)
{
    put<float>(bytes, offset, float(color.redF()));
    put<float>(bytes, offset + 4, float(color.greenF()));
    put<float>(bytes, offset + 8, float(color.blueF()));
}

// A position block at gpos with a rectangle in whole pixels.
void putBlock(QByteArray &bytes, int gpos, const QRect &pixels, qint32 evsub = 5)
{
    // Bytes 0 to 7 of the block are left as they are; tests that need an active element set byte 7
    // themselves. The number at +8 is the one the form and the describe texts name as evsub.
    put<qint32>(bytes, gpos + 8, evsub);
    // Comes back as "parevnr = 77" in the describe texts and in the form's messages, so changing
    // it breaks those comparisons.
    put<qint32>(bytes, gpos + 12, 77);
    // The number of the layout that holds the element. Tests that feed a form overwrite it with 1,
    // the root layout; elements painted on their own keep the 3.
    put<qint32>(bytes, gpos + 16, 3);
    // Four doubles end the block, which therefore takes 56 bytes. A rectangle of 0 x 0 leaves the
    // size to the element.
    put<double>(bytes, gpos + 24, pixels.x() * Mm);
    put<double>(bytes, gpos + 32, pixels.y() * Mm);
    put<double>(bytes, gpos + 40, pixels.width() * Mm);
    put<double>(bytes, gpos + 48, pixels.height() * Mm);
}

// The announced count is separate from the points, so a record can claim more points than it
// holds. A count below 0, the default, stands for the real number of points.
QByteArray polyline(const QVector<QPointF> &pixels, const QColor &color, quint8 flags, int count = -1)
{
    // 112 bytes come before the points and each point takes two doubles: 112 + 16 * 1000 = 16112,
    // so the record has room for 1000 points.
    QByteArray bytes = command('g', 22, 16112);
    bytes[9] = char(flags);
    put<float>(bytes, 12, 1.0f);
    put<qint32>(bytes, 16, count < 0 ? pixels.size() : count);
    putRgb(bytes, 20, color);
    put<double>(bytes, 32, 2 * Mm);
    bytes[56] = 13; // points as drawn
    // The second bound keeps the writing inside the record when a caller passes more than 1000
    // points.
    for (int i = 0; i < pixels.size() && i < 1000; ++i) {
        put<double>(bytes, 112 + 16 * i, pixels[i].x() * Mm);
        put<double>(bytes, 112 + 16 * i + 8, pixels[i].y() * Mm);
    }
    return bytes;
}

// One drawing command of a path record: its number and six values given in pixels. What the values
// mean depends on the command; for the rectangle and ellipse used here they are x, y, width and
// height.
struct PathCommand
{
    quint8 number;
    float c[6];
};

// As in polyline, count may announce another number of commands than the record really carries,
// and a negative one stands for the real number.
QByteArray pathRecord(const QVector<PathCommand> &commands, const QColor &fill, quint8 drawing,
                      int count = -1)
{
    // 120 bytes come before the commands and each takes 28, one number byte padded to 4 and six
    // floats: 120 + 28 * 512 = 14456.
    QByteArray bytes = command('g', 26, 14456);
    bytes[14] = char(drawing);
    put<float>(bytes, 24, 1.0f);
    put<qint32>(bytes, 28, count < 0 ? commands.size() : count);
    putRgb(bytes, 32, fill);
    putRgb(bytes, 44, Qt::black);
    put<double>(bytes, 56, Mm);
    for (int i = 0; i < commands.size() && i < 512; ++i) {
        const int at = 120 + 28 * i;
        bytes[at] = char(commands[i].number);
        // All six values are scaled from pixels to millimetres, whatever they mean. An infinite
        // value stays infinite, which the bounds test relies on.
        for (int k = 0; k < 6; ++k)
            put<float>(bytes, at + 4 + 4 * k, float(commands[i].c[k] * Mm));
    }
    return bytes;
}

// Only the frame of a composite graphic: the position block starts at 16 and fills the record to
// its end at 72. What is drawn comes later as sub-elements made by grafel.
QByteArray grafRecord(const QRect &pixels)
{
    QByteArray bytes = command('g', 27, 72);
    putBlock(bytes, 16, pixels);
    return bytes;
}

// A g/28 sub-element; floats are given in pixels and sent in millimetres where stru converts.
std::unique_ptr<ZWQbcgrafel> grafel(quint16 typ, quint8 stru, quint8 fkt, qint32 id,
                                    const std::function<void(QByteArray &)> &fill)
{
    // The type is written as two bytes at 10 and the element's own number as four bytes at 12; the
    // rest is left to fill.
    QByteArray bytes = command('g', 28, 72);
    bytes[8] = char(fkt);
    bytes[9] = char(stru);
    put<quint16>(bytes, 10, typ);
    put<qint32>(bytes, 12, id);
    // Runs after the common fields, so it may overwrite them too. An empty function leaves the
    // remaining bytes 0, which is enough for sub-elements that carry no values.
    if (fill)
        fill(bytes);
    return std::make_unique<ZWQbcgrafel>(bytes.constData());
}

// Sets the brush for the sub-elements that follow it; it draws nothing itself, so its place in the
// order of sub-elements counts.
std::unique_ptr<ZWQbcgrafel> grafBrush(const QColor &color)
{
    return grafel(1, 2, 0, 1, [&](QByteArray &b) {
        putRgb(b, 20, color);
        put<float>(b, 32, 1.0f);
    });
}

// Uses structure 5, whose coordinates are converted, so the pixels are sent as millimetres. The
// type is a parameter because the tests draw rectangles by both 257 and 258.
std::unique_ptr<ZWQbcgrafel> grafRect(quint16 typ, const QRectF &pixels, qint32 id = 2)
{
    return grafel(typ, 5, 0, id, [&](QByteArray &b) {
        put<float>(b, 16, float(pixels.x() * Mm));
        put<float>(b, 20, float(pixels.y() * Mm));
        put<float>(b, 24, float(pixels.width() * Mm));
        put<float>(b, 28, float(pixels.height() * Mm));
    });
}

// Works on a stored path instead of painting. The path tests use function 0 to create path pind
// and function 2 to append to it; pathCommand says which shape is added. Nothing shows until
// grafDrawPath names the same index.
std::unique_ptr<ZWQbcgrafel> grafPath(quint8 fkt, quint32 pind, quint8 pathCommand, const QRectF &pixels)
{
    return grafel(515, 6, fkt, 0, [&](QByteArray &b) {
        b[16] = char(pathCommand);
        put<quint32>(b, 20, pind);
        put<float>(b, 24, float(pixels.x() * Mm));
        put<float>(b, 28, float(pixels.y() * Mm));
        put<float>(b, 32, float(pixels.width() * Mm));
        put<float>(b, 36, float(pixels.height() * Mm));
    });
}

// Paints a stored path by its index with the brush in force at that moment, not the one set when
// the path was made.
std::unique_ptr<ZWQbcgrafel> grafDrawPath(quint32 index, qint32 id)
{
    return grafel(262, 2, 0, id, [&](QByteArray &b) { put<quint32>(b, 20, index); });
}

// Kind 1 is a row chart and 0 a column chart. Only the axis block belonging to the kind is filled,
// so a test that needs the other axis must write it itself, as the click test does.
QByteArray chartRecord(quint8 kind, const QRect &pixels, double minimum, double maximum, qint16 count,
                       quint8 axisFlags = 0x01, qint16 legend = 3)
{
    QByteArray bytes = command('g', 17, 1760);
    bytes[9] = char(kind);
    put<qint16>(bytes, 30, legend);
    // The two axis blocks are 40 bytes apart and laid out alike: flags first, the count at +6, the
    // minimum at +24 and the maximum at +32.
    const int axis = kind == 1 ? 48 : 88;
    bytes[axis] = char(axisFlags);
    put<qint16>(bytes, axis + 6, count);
    put<double>(bytes, axis + 24, minimum);
    put<double>(bytes, axis + 32, maximum);
    putBlock(bytes, 168, pixels);
    // The colour entries take 48 bytes each, the first at 176 + 48 = 224, right behind the
    // position block. Entry 33 would start at 1760, the end of the record, hence the bound. Entry
    // 1 is red and 2 blue, and the bars refer to these numbers.
    for (int n = 1; n <= 2 && n < 33; ++n)
        putRgb(bytes, 176 + 48 * n, n == 1 ? QColor(Qt::red) : QColor(Qt::blue));
    return bytes;
}

// Each pair in bars is the start and the end of one bar on the chart's axis. The colour is the
// number of a legend entry in the chart record and applies to all bars of the series.
QByteArray seriesRecord(quint8 number, const QVector<QPair<double, double>> &bars, qint8 color = 1,
                        int count = -1)
{
    // 32 bytes come before the bars and each bar takes 32: 32 + 32 * 200 = 6432, so there is room
    // for 200 bars.
    QByteArray bytes = command('g', 18, 6432);
    std::memcpy(bytes.data() + 20, "Row", 3);
    bytes[29] = char(number);
    // The count field has two bytes, so 65535 is the largest number a test can announce.
    put<quint16>(bytes, 30, quint16(count < 0 ? bars.size() : count));
    for (int i = 0; i < bars.size() && i < 200; ++i) {
        bytes[32 + 32 * i] = char(color);
        put<double>(bytes, 32 + 32 * i + 8, bars[i].first);
        put<double>(bytes, 32 + 32 * i + 16, bars[i].second);
    }
    return bytes;
}

// The texts for the bars of series number: a short one written on the bar and a long one. Both
// lists are read with the same index, so longs needs at least as many entries as shorts.
QByteArray textsRecord(quint8 number, const QStringList &shorts, const QStringList &longs, int count = -1)
{
    // 24 + 288 * 48 = 13848: room for 48 pairs, the short text in the first 32 bytes of an entry
    // and the long one in the remaining 256.
    QByteArray bytes = command('g', 20, 13848);
    bytes[21] = char(number);
    put<quint16>(bytes, 22, quint16(count < 0 ? shorts.size() : count));
    for (int i = 0; i < shorts.size(); ++i) {
        // Latin-1 gives one byte for each character, so the length of the string is also the
        // number of bytes to copy.
        std::memcpy(bytes.data() + 24 + 288 * i, shorts[i].toLatin1().constData(), size_t(shorts[i].size()));
        std::memcpy(bytes.data() + 24 + 288 * i + 32, longs[i].toLatin1().constData(), size_t(longs[i].size()));
    }
    return bytes;
}

// The function byte decides what the form does with the record: the tests use 1 to add a picture,
// 3 to remove one overlay, 4 to remove one picture and 5 to remove all pictures. Elements built
// directly use 0.
QByteArray svgRecord(quint8 fkt, quint8 overlay, const QRect &pixels)
{
    QByteArray bytes = command('g', 21, 104);
    bytes[8] = char(fkt);
    bytes[12] = char(overlay);
    putBlock(bytes, 24, pixels);
    return bytes;
}

// One piece of an SVG document for an overlay. Flag 0x01 marks the first piece and 0x04 the last,
// so 0x05 is a whole document in one block and 0x00 a piece in the middle.
ZWQbcsdata svgBlock(quint16 overlay, quint8 flags, const QByteArray &data)
{
    // The text follows the 20 header bytes without a closing zero, so only the length in the
    // header tells where it ends.
    QByteArray bytes = command('s', 8, 20 + data.size());
    // The evsub of the element the document is for, the same 5 that putBlock writes by default.
    put<qint32>(bytes, 12, 5);
    put<quint16>(bytes, 16, overlay);
    bytes[18] = 8;
    bytes[19] = char(flags);
    std::memcpy(bytes.data() + 20, data.constData(), size_t(data.size()));
    return ZWQbcsdata(bytes.constData());
}

QByteArray svgDocument(const QString &body, int width = 40, int height = 40)
{
    // The body is put in last, so a percent sign with a digit inside it is not taken for the place
    // of another argument.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"%1\" height=\"%2\">%3</svg>")
        .arg(width)
        .arg(height)
        .arg(body)
        .toUtf8();
}

// Kind 3 is the clock with hands; 0 and 1 show the time as digits. The caption starts at 104 in a
// record of 136 bytes, so its UTF-8 form may take no more than 32.
QByteArray clockRecord(quint8 kind, const QRect &pixels, const QString &caption = QString())
{
    QByteArray bytes = command('g', 19, 136);
    bytes[8] = char(kind);
    putBlock(bytes, 48, pixels);
    std::memcpy(bytes.data() + 104, caption.toUtf8().constData(), size_t(caption.toUtf8().size()));
    return bytes;
}

// The tests use flag 0x02 for a symbol in place of the value text and 0x20 for a divider in place
// of the frame. State 1 is highlighted, 3 disabled and 4 hidden.
QByteArray statusRecord(quint8 flags, quint8 state, const QString &caption, const QString &valueText)
{
    QByteArray bytes = command('g', 14, 304);
    bytes[6] = 1; // UTF-8 texts
    bytes[9] = char(flags);
    bytes[10] = 3;
    bytes[11] = 0x03;
    bytes[19] = char(state);
    // A place without a size: the field works out its own width and height from its texts.
    putBlock(bytes, 24, QRect(10, 10, 0, 0));
    bytes[24 + 7] = 1; // active
    std::memcpy(bytes.data() + 80, caption.toUtf8().constData(), size_t(caption.toUtf8().size()));
    std::memcpy(bytes.data() + 112, valueText.toUtf8().constData(), size_t(valueText.toUtf8().size()));
    std::memcpy(bytes.data() + 176, "Tip", 3);
    return bytes;
}

// The arguments are not interchangeable: a is the painted pixel and must be nearly opaque, b the
// wanted colour, whose alpha is ignored. Each channel may be off by up to 39, which absorbs
// smoothed edges while keeping pure colours apart. A pixel left transparent matches no colour.
bool similar(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40 && a.alpha() > 200;
}

// Counts by similar, so pixels of a smoothed edge that are far from the pure colour drop out.
// Tests therefore ask for a lower bound instead of an exact area.
int countColor(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (similar(image.pixelColor(x, y), color))
                ++count;
        }
    }
    return count;
}

// Applies, places at the block's position and paints the element as its layout does.
QImage paintElement(GElement &element, GlobalContext *context, QSize size = QSize(200, 150),
                    const std::function<void()> &beforePaint = {})
{
    // The order matters: the record's values are applied first, then the position, and only then
    // is the element moved to its pixels. Painting before that would use a place not yet worked
    // out.
    element.applyRecord();
    element.applyPosition();
    // Copies, because updatePosition takes pointers to the coordinates, and the element's own
    // record should not be what it is given to write to.
    double x = element.gpos()->x;
    double y = element.gpos()->y;
    element.updatePosition(&x, &y);
    // Runs once the element is placed and just before it paints, so the contact sheet can give an
    // SVG its document at that point.
    if (beforePaint)
        beforePaint();
    // Starting from a transparent image lets the tests read "nothing was painted here" as alpha 0,
    // which a white background would hide.
    QImage image = RenderRecords::transparentImage(size.width(), size.height());
    QPainter painter(&image);
    element.paint(&painter, context->getRenderer(), false, 0, 0, QString());
    // The painter must be finished before the image is handed back, since an image should not be
    // copied or changed while one is active on it.
    painter.end();
    return image;
}


QString artefactFolder()
{
    // Lies under the working directory of the test run. mkpath accepts a folder that is already
    // there, and if it cannot be made, the saving that follows fails its own check.
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

// A form fed as the connection feeds it: window 7 with its root layout 1, and records made by
// the record factory; message holds the form's answer to the last record sent.
struct FedDrawnForm
{
    explicit FedDrawnForm(GlobalContext *context) : form(7, 1, context, 1), factory(context, 1) {}

    // False when the form refuses its root layout.
    bool open()
    {
        // Must run before the first send: the element records name layout 1 as their parent, and
        // without the root layout there is nothing to put them in.
        FormRecords::LayoutFields fields;
        fields.typ = 3;
        fields.grox = 1;
        fields.groy = 1;
        root = FormRecords::layout(fields);
        return form.processIncomingData(root.get(), message);
    }

    // Returns false both when the factory makes no record from the bytes and when the form refuses
    // the record. In the first case message is empty, in the second it holds whatever the form
    // wrote.
    bool send(const QByteArray &bytes)
    {
        int error = -1;
        // The record lives only until send returns, just as long as the form needs to process it.
        std::unique_ptr<ZWQobject> record(factory.createPackage(bytes.constData(), &error));
        // Cleared before each record, so a test never reads the answer to an earlier one.
        message.clear();
        return record && form.processIncomingData(record.get(), message);
    }

    // The form placed in 400 x 300 pixels.
    void place()
    {
        // The size is set before the contents are fitted to it. Tests that look up or click an
        // element call this first, since sending records alone does not lay out the form.
        form.resize(400, 300);
        form.checkContentFits(QSize(400, 300), true);
    }

    // The root layout placed and rendered on white.
    QImage render()
    {
        // Laid out anew for each picture, so elements added or removed since the last call are
        // taken into account.
        place();
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        // White and opaque, so with a form the tests count colours instead of looking for alpha 0.
        image.fill(Qt::white);
        form.layoutElement(1)->render(&image);
        return image;
    }

    FrameWidget form;
    QString message;
    // Outlived by the form, as the layout record it was built from is in the client.
    std::unique_ptr<ZWQglayout> root;
    RecordFactory factory;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls initTestCase first; if
// that fails, no other test runs. A slot ending in _data fills the table for the slot of the same
// name, which then runs once for each row.
class TstDrawnElements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void elementsPaint_data();
    void elementsPaint();
    void hostileRecordsStayBounded_data();
    void hostileRecordsStayBounded();
    void pictureFitScalesFromTheOriginal();
    void repeatedFitsKeepThePictureSize_data();
    void repeatedFitsKeepThePictureSize();
    void iconTakesTheSmallerSide();
    void cubicEndPointIsInWholePixels();
    void compositeRestoresExactlyWhatItSaved();
    void compositeReportsPathFaults();
    void compositeTextBelowOnePixelKeepsTheDesignSize_data();
    void compositeTextBelowOnePixelKeepsTheDesignSize();
    void svgTakesOnlySelfContainedDocuments_data();
    void svgTakesOnlySelfContainedDocuments();
    void svgBlocksCollectAndCap();
    void unreadableSvgShowsItsBackgroundAndFrame();
    void animatedSvgRepaintsItsElement();
    void clockHandsShowTheTime();
    void digitalClockIsAsWideAsItsTimeFormat_data();
    void digitalClockIsAsWideAsItsTimeFormat();
    void statusFieldLooks_data();
    void statusFieldLooks();
    void statusFieldFollowsItsState();
    void statusFieldEnablingRestoresItsState_data();
    void statusFieldEnablingRestoresItsState();
    void statusFieldFocusBandKeepsItsWidth();
    void textListFontIndexIsChecked_data();
    void textListFontIndexIsChecked();
    void textListFontStopsAtTheSmallestPointSize();
    void textListFontTakesItsHeight_data();
    void textListFontTakesItsHeight();
    void textListGridTakesItsProgramsLineWidth();
    void textListRulesItsLinesAtEveryWidth_data();
    void textListRulesItsLinesAtEveryWidth();
    void textListCellsAtAPoint_data();
    void textListCellsAtAPoint();
    void formRoutesPartsToTheirElements();
    void svgPicturesLeaveTheForm();
    void chartBarTextsTakeTheRowLabelFont();
    void chartBarOfNoLengthKeepsItsMarks_data();
    void chartBarOfNoLengthKeepsItsMarks();
    void chartClickCarriesChartValues_data();
    void chartClickCarriesChartValues();
    void contactSheet();

private:
    std::unique_ptr<GElement> make(const QString &kind);
    // Program program gets a design of its own whose list lines are lineWidth millimetres wide.
    void giveProgramListLines(int program, double lineWidth);
    // A list of three cells "A", "BB" and "CCC" in the design of a program whose list lines are
    // lineWidth millimetres wide, ruled between the cells, at both ends, above and below.
    std::unique_ptr<Gtlist> ruledList(int program, double lineWidth);
    // Kept for the whole run, because the context used by all tests comes from it.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstDrawnElements::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // Gives the context the same scale for both directions that the helpers use to write records.
    // Without it, pixel positions in the tests and in the painted images would not agree.
    ContextFixture::installHardwareInfo(m_context, Mm, Mm);
    m_context->loadModels();
    // Painting passes the renderer to each element, so a missing one is caught here instead of in
    // every test.
    QVERIFY(m_context->getRenderer());
}

// One ready example of an element, chosen by name, in the design of program 1. An unknown name
// gives a null pointer, which the painting test checks before going on. A picture comes without
// its image and an SVG without its document, so the caller supplies those.
std::unique_ptr<GElement> TstDrawnElements::make(const QString &kind)
{
    if (kind == "polyline") {
        // A closed outline from (20, 20) to (120, 100): the last point repeats the first. The
        // painting test expects the middle, (70, 60), to be filled.
        const QByteArray bytes =
            polyline({{20, 20}, {120, 20}, {120, 100}, {20, 100}, {20, 20}}, Qt::red, 0x08);
        return std::make_unique<GLinie>(bytes.constData(), m_context, 1);
    }
    if (kind == "path") {
        // Command 21 is a rectangle 60 x 40 at (30, 30), command 20 an ellipse in a box 40 x 40 at
        // (100, 30).
        const QByteArray bytes = pathRecord({{21, {30, 30, 60, 40, 0, 0}}, {20, {100, 30, 40, 40, 0, 0}}},
                                            Qt::green, 0x03);
        return std::make_unique<GPath>(bytes.constData(), m_context, 1);
    }
    if (kind == "composite") {
        const QByteArray bytes = grafRecord(QRect(0, 0, 160, 120));
        auto graf = std::make_unique<Graf>(bytes.constData(), m_context, 1);
        // The sub-elements work in order. The rectangle takes the blue brush, path 0 is stored
        // while blue is still set, then the brush turns yellow and the path is drawn. That the
        // ellipse must come out yellow shows that storing a path does not fix its colour.
        graf->addGrafel(grafBrush(Qt::blue));
        graf->addGrafel(grafRect(257, QRectF(10, 10, 50, 40)));
        graf->addGrafel(grafPath(0, 0, 20, QRectF(80, 20, 50, 50)));
        graf->addGrafel(grafBrush(Qt::yellow));
        graf->addGrafel(grafDrawPath(0, 9));
        return graf;
    }
    if (kind == "row chart" || kind == "column chart") {
        const bool row = kind == "row chart";
        // Two rows or columns on an axis from 0 to 10. The first series has a red bar from 1 to 6
        // with a text, the second a blue one from 3 to 9 without.
        const QByteArray bytes = chartRecord(row ? 1 : 0, QRect(0, 0, 180, 120), 0, 10, 2, row ? 0x61 : 0x41);
        auto chart = std::make_unique<GChart>(bytes.constData(), m_context, 1);
        const QByteArray first = seriesRecord(0, {{1, 6}}, 1);
        const QByteArray second = seriesRecord(1, {{3, 9}}, 2);
        const QByteArray texts = textsRecord(0, {"A"}, {"first bar"});
        chart->addChartw(ZWQbcgchartw(first.constData()));
        chart->addChartw(ZWQbcgchartw(second.constData()));
        chart->addChartt(ZWQbcgchartt(texts.constData()));
        return chart;
    }
    if (kind == "svg") {
        // Overlay 1 is prepared but has no document yet, so nothing shows until a block delivers
        // one.
        const QByteArray bytes = svgRecord(0, 1, QRect(20, 20, 80, 80));
        return std::make_unique<GSvg>(bytes.constData(), m_context, 1);
    }
    if (kind == "clock") {
        const QByteArray bytes = clockRecord(3, QRect(10, 10, 120, 120));
        return std::make_unique<GUhr>(bytes.constData(), m_context, 1);
    }
    if (kind == "status field") {
        const QByteArray bytes = statusRecord(0, 0, QStringLiteral("Status"), QStringLiteral("OK"));
        return std::make_unique<GStfeld>(bytes.constData(), m_context, 1);
    }
    if (kind == "picture") {
        QByteArray bytes = command('g', 15, 344);
        // No size in the record: the picture then takes the natural size of the image set later,
        // 40 x 30 in the painting test.
        putBlock(bytes, 32, QRect(30, 20, 0, 0));
        return std::make_unique<GBild>(bytes.constData(), m_context, 1);
    }
    return nullptr;
}

void TstDrawnElements::elementsPaint_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QColor>("color");   // invalid: any opaque paint
    QTest::addColumn<QPoint>("outside"); // left untouched
    QTest::newRow("filled polyline") << "polyline" << QPoint(70, 60) << QColor(Qt::red) << QPoint(150, 130);
    QTest::newRow("path rectangle and ellipse") << "path" << QPoint(60, 50) << QColor(Qt::green) << QPoint(180, 140);
    // The untouched point (101, 31) lies inside the ellipse's box but not in the ellipse: from the
    // centre (120, 50) it is 19 off both ways, about 27 pixels, and the radius is 20. A filled box
    // would fail here.
    QTest::newRow("path ellipse") << "path" << QPoint(120, 50) << QColor(Qt::green) << QPoint(101, 31);
    QTest::newRow("composite rectangle") << "composite" << QPoint(35, 30) << QColor(Qt::blue) << QPoint(70, 100);
    // (105, 45) is the centre of the stored ellipse, a box 50 x 50 at (80, 20).
    QTest::newRow("composite stored path") << "composite" << QPoint(105, 45) << QColor(Qt::yellow) << QPoint(150, 110);
    QTest::newRow("row chart bar in legend colour 1") << "row chart" << QPoint(60, 80) << QColor(Qt::red) << QPoint(190, 140);
    // Only opacity is asked for, since the colour of the face comes from the design.
    QTest::newRow("clock face") << "clock" << QPoint(70, 40) << QColor() << QPoint(150, 140);
    QTest::newRow("picture") << "picture" << QPoint(40, 30) << QColor(Qt::cyan) << QPoint(10, 10);
}

void TstDrawnElements::elementsPaint()
{
    QFETCH(QString, kind);
    QFETCH(QPoint, inside);
    QFETCH(QColor, color);
    QFETCH(QPoint, outside);
    std::unique_ptr<GElement> element = make(kind);
    QVERIFY(element);
    // Set before painting, because the record carries no pixels. At (30, 20) the image covers x
    // from 30 to 69 and y from 20 to 49, so the point (40, 30) is inside it.
    if (auto *picture = dynamic_cast<GBild *>(element.get())) {
        QImage cyan(40, 30, QImage::Format_ARGB32);
        cyan.fill(Qt::cyan);
        picture->setImage(cyan);
    }
    const QImage image = paintElement(*element, m_context);
    const QColor painted = image.pixelColor(inside);
    if (color.isValid())
        QVERIFY2(similar(painted, color), qPrintable(painted.name(QColor::HexArgb)));
    else
        QVERIFY2(painted.alpha() > 200, qPrintable(painted.name(QColor::HexArgb)));
    // The second half of the check: the right colour in the right place is not enough, the element
    // must also leave the area outside its shape alone.
    QCOMPARE(image.pixelColor(outside).alpha(), 0);
}

// The text in the column chooses the branch in the test below; its beginning counts too, as all
// polyline rows and all chart rows share a branch.
void TstDrawnElements::hostileRecordsStayBounded_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("polyline count beyond the record") << "polyline count";
    QTest::newRow("polyline negative count") << "polyline negative";
    QTest::newRow("polyline points not numbers") << "polyline nan";
    QTest::newRow("path count beyond the record") << "path count";
    QTest::newRow("path infinite angles and huge text") << "path hostile";
    QTest::newRow("chart maximum equals minimum") << "chart flat";
    QTest::newRow("chart without series") << "chart empty";
    QTest::newRow("column chart without columns") << "column none";
    QTest::newRow("chart tick range of 1e300") << "chart ticks";
    QTest::newRow("chart counts beyond the records") << "chart counts";
    QTest::newRow("chart bars not numbers") << "chart nan";
    QTest::newRow("truncated chart record") << "chart truncated";
    QTest::newRow("composite self-adding path") << "composite doubling";
    QTest::newRow("composite huge pen and scale 0") << "composite pen";
    QTest::newRow("picture of 1e9 mm in fit width") << "picture huge";
}

// Each branch builds an element from a record whose numbers do not fit its contents, checks the
// limits it can ask for, and hands the element to the common end. There it must paint and describe
// itself, and the test passes if that comes to an end with all limits kept.
void TstDrawnElements::hostileRecordsStayBounded()
{
    QFETCH(QString, what);
    std::unique_ptr<GElement> element;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (what.startsWith("polyline")) {
        QVector<QPointF> points = {{10, 10}, {50, 50}, {90, 10}};
        // 1 << 30 is about a thousand million points, while the record has room for 1000 and
        // carries three.
        int count = what == "polyline count" ? 1 << 30 : what == "polyline negative" ? -7 : -1;
        if (what == "polyline nan")
            points[1] = QPointF(nan, nan);
        const QByteArray bytes = polyline(points, Qt::red, 0x00, count);
        auto line = std::make_unique<GLinie>(bytes.constData(), m_context, 1);
        QVERIFY(line->pointCount() >= 0 && line->pointCount() <= GLinie::MaxPoints);
        element = std::move(line);
    } else if (what == "path count") {
        // One real command, but 99999 announced. The element is expected to take exactly its own
        // maximum; the commands behind the first are all zero.
        const QByteArray bytes = pathRecord({{21, {10, 10, 20, 20, 0, 0}}}, Qt::green, 0x02, 99999);
        auto path = std::make_unique<GPath>(bytes.constData(), m_context, 1);
        QCOMPARE(path->commandCount(), GPath::MaxCommands);
        element = std::move(path);
    } else if (what == "path hostile") {
        const float inf = std::numeric_limits<float>::infinity();
        // Scaling to millimetres leaves the infinities infinite and the large values still far
        // beyond any drawing area.
        QByteArray bytes = pathRecord({{11, {10, 10, 40, 40, inf, 1e30f}}, {22, {10, 10, 1e9f, 0, 0, 0}},
                                       {13, {1, 2, 3, 4, inf, 5}}},
                                      Qt::green, 0x03);
        element = std::make_unique<GPath>(bytes.constData(), m_context, 1);
    } else if (what.startsWith("chart") || what == "column none") {
        QByteArray bytes;
        if (what == "chart flat")
            bytes = chartRecord(1, QRect(0, 0, 100, 80), 50, 50, 2);
        else if (what == "chart empty")
            bytes = chartRecord(1, QRect(0, 0, 100, 80), 0, 100, 3);
        else if (what == "column none")
            bytes = chartRecord(0, QRect(0, 0, 100, 80), 0, 100, 0);
        else if (what == "chart ticks")
            bytes = chartRecord(1, QRect(0, 0, 100, 80), -1e300, 1e300, 32767);
        else if (what == "chart counts")
            bytes = chartRecord(1, QRect(0, 0, 100, 80), 0, 10, 2, 0x61, 30000);
        else if (what == "chart nan")
            bytes = chartRecord(1, QRect(0, 0, 100, 80), nan, 10, 2);
        else
            bytes = chartRecord(1, QRect(0, 0, 100, 80), 0, 10, 2).left(100);
        if (what == "chart truncated") {
            // The length field now says 100 while the buffer is filled up to the full 1760 bytes
            // again. The filling is 0x7f and not zero, so a field read from behind the announced
            // end would bring in large values and not harmless zeros.
            put<quint32>(bytes, 0, 100);
            bytes.append(QByteArray(1760 - bytes.size(), '\x7f'));
        }
        auto chart = std::make_unique<GChart>(bytes.constData(), m_context, 1);
        // Checked at once, since a range of 2e300 with a step that is small against it would
        // otherwise mean an endless number of ticks.
        QVERIFY(chart->tickCount(1) <= GChart::MaxTicks);
        if (what != "chart empty") {
            // One ordinary bar, one without a valid start, and one whose length overflows: 1e308
            // minus -1e308 is more than a double holds and becomes infinite. Colour 5 has no
            // colour set in the chart record.
            QByteArray series = seriesRecord(0, {{1, 5}, {nan, 3}, {-1e308, 1e308}}, 5,
                                             what == "chart counts" ? 65535 : -1);
            QByteArray texts = textsRecord(0, {"x"}, {"y"}, what == "chart counts" ? 65535 : -1);
            chart->addChartw(ZWQbcgchartw(series.constData()));
            chart->addChartt(ZWQbcgchartt(texts.constData()));
        }
        element = std::move(chart);
    } else if (what == "composite doubling") {
        const QByteArray bytes = grafRecord(QRect(0, 0, 100, 100));
        auto graf = std::make_unique<Graf>(bytes.constData(), m_context, 1);
        // Path 0 starts as one rectangle, five elements in a QPainterPath.
        graf->addGrafel(grafPath(0, 0, 21, QRectF(0, 0, 10, 10)));
        for (int i = 0; i < 40; ++i) {
            // Command 101 here adds the path to itself and so doubles it. Without a limit, 40
            // rounds would give 5 * 2^40, more than five million million elements.
            graf->addGrafel(grafPath(2, 0, 101, QRectF()));
        }
        QVERIFY(graf->storedPath(0)->elementCount() <= 2 * 100000 + 10);
        graf->addGrafel(grafDrawPath(0, 1));
        element = std::move(graf);
    } else if (what == "composite pen") {
        const QByteArray bytes = grafRecord(QRect(0, 0, 100, 100));
        auto graf = std::make_unique<Graf>(bytes.constData(), m_context, 1);
        // Asks for a pen width of 3e9, then for a scale of 0, and only then draws a rectangle, so
        // both are in force when it is painted.
        graf->addGrafel(grafel(3, 2, 0, 1, [](QByteArray &b) {
            put<float>(b, 32, 1.0f);
            put<float>(b, 36, 3e9f);
        }));
        graf->addGrafel(grafel(773, 2, 0, 2, [](QByteArray &b) { put<float>(b, 32, 0.0f); }));
        graf->addGrafel(grafRect(258, QRectF(0, 0, 50, 50)));
        element = std::move(graf);
    } else if (what == "picture huge") {
        QByteArray bytes = command('g', 15, 344);
        bytes[11] = 1;
        putBlock(bytes, 32, QRect(0, 0, 10, 10));
        // Overwrites the width after putBlock has set it. At 0.25 mm a pixel, 1e9 mm are 4e9
        // pixels, more than an int can hold.
        put<double>(bytes, 32 + 40, 1e9);
        auto picture = std::make_unique<GBild>(bytes.constData(), m_context, 1);
        QImage source(64, 32, QImage::Format_ARGB32);
        source.fill(Qt::red);
        picture->setImage(source);
        element = std::move(picture);
    }
    // Also catches a row of the table whose text matches no branch.
    QVERIFY(element);
    paintElement(*element, m_context);
    QVERIFY(!element->describe().isEmpty());
}

void TstDrawnElements::pictureFitScalesFromTheOriginal()
{
    QByteArray bytes = command('g', 15, 344);
    bytes[11] = 1; // fit to width
    // The height of 10 pixels is not kept: in fit to width, the image's proportions decide it.
    putBlock(bytes, 32, QRect(0, 0, 40, 10));
    GBild picture(bytes.constData(), m_context, 1);
    QImage source(100, 50, QImage::Format_ARGB32);
    source.fill(Qt::red);
    picture.setImage(source);
    picture.applyRecord();
    picture.applyPosition();
    // 100 x 50 brought to a width of 40 gives 40 x 20. The new height is also written back to the
    // position block, as the next line checks.
    QCOMPARE(picture.shownImage().size(), QSize(40, 20));
    QCOMPARE(picture.gpos()->height, 20 * Mm);
    // A wider element later: scaled again from the 100 x 50 picture, not from the 40 x 20 one.
    picture.gpos()->width = 80 * Mm;
    picture.updateGeometry();
    // The source must still have its full size; if the fitted image had replaced it, each later
    // enlargement would start from fewer pixels.
    QCOMPARE(picture.image().size(), QSize(100, 50));
    QCOMPARE(picture.shownImage().size(), QSize(80, 40));
    // Fit mode 1 without a width falls back to the natural size.
    QByteArray natural = command('g', 15, 344);
    natural[11] = 1;
    GBild fallBack(natural.constData(), m_context, 1);
    fallBack.applyRecord();
    QCOMPARE(fallBack.fitMode(), quint8(0));
    double w = 0;
    double h = 0;
    fallBack.logicalSize(&w, &h, 1);
    QCOMPARE(w, 5.0);
}

// The number is the record's fit byte. The framed rows matter most, since there the image is
// smaller than the space the element takes up.
void TstDrawnElements::repeatedFitsKeepThePictureSize_data()
{
    QTest::addColumn<int>("fit");
    QTest::addColumn<bool>("framed");
    QTest::newRow("to the width, framed") << 1 << true;
    QTest::newRow("to the height, framed") << 2 << true;
    QTest::newRow("inside, framed") << 3 << true;
    QTest::newRow("inside, no frame") << 3 << false;
}

// Every refresh of a form fits its pictures again: the second and later fits give the first
// one's size, frame or not.
void TstDrawnElements::repeatedFitsKeepThePictureSize()
{
    QFETCH(int, fit);
    QFETCH(bool, framed);
    QByteArray bytes = command('g', 15, 344);
    bytes[9] = framed ? 0x01 : 0x00;
    bytes[11] = char(fit);
    put<double>(bytes, 24, 2 * Mm); // a frame of two pixels
    // An image of 40 x 20 in a place of 64 x 40: the proportions differ, so width and height
    // cannot both be filled.
    putBlock(bytes, 32, QRect(0, 0, 64, 40));
    GBild picture(bytes.constData(), m_context, 1);
    QImage source(40, 20, QImage::Format_ARGB32);
    source.fill(Qt::red);
    picture.setImage(source);
    picture.applyRecord();
    picture.applyPosition();
    // Writes the fitted size into the position block, so the next fit starts from a changed value.
    // This is why a fit repeated without care could shrink or grow the picture a little each time.
    QVERIFY(picture.updateGeometry());
    const QSizeF first(picture.gpos()->width, picture.gpos()->height);
    const QRect firstImage = picture.imageRect();
    QVERIFY(first.width() > 0 && first.height() > 0);
    // Fit 3 must stay inside the place in both directions, with the frame counted in.
    if (fit == 3)
        QVERIFY(first.width() <= 64 * Mm && first.height() <= 40 * Mm);
    // Five rounds add up an error of a single pixel to one that is plainly visible. The position
    // is given anew each round, as a layout does when it refreshes.
    for (int i = 0; i < 5; ++i) {
        double x = 0;
        double y = 0;
        picture.updatePosition(&x, &y);
        QVERIFY(picture.updateGeometry());
    }
    QCOMPARE(QSizeF(picture.gpos()->width, picture.gpos()->height), first);
    QCOMPARE(picture.imageRect().size(), firstImage.size());
}

void TstDrawnElements::iconTakesTheSmallerSide()
{
    QByteArray bytes = command('g', 23, 104);
    putBlock(bytes, 16, QRect(4, 4, 0, 0));
    // A name the icon store does not know; the test needs a picture that does not depend on which
    // icons are installed.
    std::memcpy(bytes.data() + 72, "nosuchicon", 10);
    GIcon icon(bytes.constData(), m_context, 1);
    QCOMPARE(icon.iconName(), QStringLiteral("nosuchicon"));
    QCOMPARE(icon.describe(), QStringLiteral("GIcon(evsub = 5, parevnr = 77, name = nosuchicon)"));
    // Placed with the design's edge length, it shows the store's missing-icon picture.
    const QImage image = paintElement(icon, m_context);
    QVERIFY(icon.edgeLength() > 0);
    QVERIFY(!icon.image().isNull());
    QVERIFY(!RenderRecords::paintedArea(image).isEmpty());
    // Given 12 x 8 mm, the square icon takes 8 mm for its edge. That is 8 / 0.25 = 32 pixels,
    // which both the place and the rendered image must show.
    QVERIFY(icon.setLogicalSize(12, 8));
    QCOMPARE(icon.edgeLength(), 8.0);
    QCOMPARE(icon.pixelRect().size(), QSize(32, 32));
    QCOMPARE(icon.image().width(), 32);
    // Placed between whole pixels, it stands on a pixel and leaves the caller's position as given.
    double x = 10.1;
    double y = 5.1;
    icon.updatePosition(&x, &y);
    QCOMPARE(x, 10.1);
    QCOMPARE(y, 5.1);
    QCOMPARE(icon.pixelRect().topLeft(), QPoint(m_context->mmToPixelX(10.1), m_context->mmToPixelY(5.1)));
}

// A curve's end point stands on a pixel like its control points: second value across, first down.
void TstDrawnElements::cubicEndPointIsInWholePixels()
{
    // 1.1 mm are 4.4 pixels and 2.1 mm are 8.4, values that would show it if the end point were
    // left between pixels.
    const QPointF end = GPath::cubicEndPoint(m_context, 1.1, 2.1, 1.0, 1.0);
    QCOMPARE(end, QPointF(m_context->mmToPixelY(2.1), m_context->mmToPixelX(1.1)));
    QCOMPARE(end.x(), std::round(end.x()));
    QCOMPARE(end.y(), std::round(end.y()));
}

// Types 769 and 770 are the save and the restore, and 772 moves the origin. One save is followed
// by three restores, so two of them have nothing of the graphic's own to restore.
void TstDrawnElements::compositeRestoresExactlyWhatItSaved()
{
    const QByteArray bytes = grafRecord(QRect(0, 0, 100, 100));
    Graf graf(bytes.constData(), m_context, 1);
    graf.addGrafel(grafel(769, 2, 0, 1, {}));
    graf.addGrafel(grafel(770, 2, 0, 2, {}));
    graf.addGrafel(grafel(770, 2, 0, 3, {}));
    graf.addGrafel(grafel(770, 2, 0, 4, {}));
    graf.addGrafel(grafel(772, 2, 0, 5, [](QByteArray &b) {
        put<float>(b, 24, 30.0f);
        put<float>(b, 28, 30.0f);
    }));
    // All five are kept, also the restores too many: they are left without effect when painting,
    // not thrown away on arrival.
    QCOMPARE(graf.elementCount(), 5);
    QImage image = RenderRecords::transparentImage(50, 50);
    QPainter painter(&image);
    // This save stands for the state a form holds while its elements paint. If a surplus restore
    // reached it, the transform after painting would no longer be the move by (7, 9).
    painter.save();
    painter.translate(7, 9);
    graf.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    // Shows two things: the surplus restores did not undo the test's own move, and the move by 30
    // made last did not outlive the graphic.
    QCOMPARE(painter.transform(), QTransform::fromTranslate(7, 9));
    painter.restore();
    QCOMPARE(painter.transform(), QTransform());

    // A save left open is closed: the form's own saved state is the next one restored.
    Graf open(bytes.constData(), m_context, 1);
    open.addGrafel(grafel(769, 2, 0, 1, {}));
    open.addGrafel(grafel(772, 2, 0, 2, [](QByteArray &b) {
        put<float>(b, 24, 30.0f);
        put<float>(b, 28, 30.0f);
    }));
    // The same again with a save that is never restored. If the graphic left it on the painter's
    // stack, the restore below would bring back that inner state and the last comparison would
    // fail.
    painter.save();
    painter.translate(7, 9);
    open.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    QCOMPARE(painter.transform(), QTransform::fromTranslate(7, 9));
    painter.restore();
    QCOMPARE(painter.transform(), QTransform());
}

void TstDrawnElements::compositeReportsPathFaults()
{
    // Faults in the sub-elements reach the user as issues sent by the context, so the test listens
    // there instead of asking the graphic.
    QSignalSpy issues(m_context, &GlobalContext::showIssue);
    const QByteArray bytes = grafRecord(QRect(0, 0, 100, 100));
    Graf graf(bytes.constData(), m_context, 1);
    // Takes the last issue off the list and reads its number from the square brackets: for a text
    // with "[291]" it cuts the three characters between them. Taking it away means that a later
    // count of 0 stands for no new issue.
    const auto lastNumber = [&issues]() {
        const auto issue = issues.takeLast().at(0).value<InteractionModel>();
        const QString text = issue.getText();
        const int open = text.indexOf(QLatin1Char('['));
        return text.mid(open + 1, text.indexOf(QLatin1Char(']')) - open - 1).toInt();
    };
    graf.addGrafel(grafPath(0, 0, 21, QRectF(0, 0, 10, 10)));
    QCOMPARE(graf.pathCount(), 1);
    QCOMPARE(issues.count(), 0);
    // Path 0 exists already, so creating it again must be reported.
    graf.addGrafel(grafPath(0, 0, 21, QRectF(0, 0, 10, 10)));
    QCOMPARE(lastNumber(), 291);
    // Only path 0 exists, so index 2 would leave a gap at 1.
    graf.addGrafel(grafPath(0, 2, 21, QRectF(0, 0, 10, 10)));
    QCOMPARE(lastNumber(), 294);
    // Appending to an existing path is no fault. The rectangle alone has five elements, so more
    // than five show that the command was added.
    graf.addGrafel(grafPath(2, 0, 10, QRectF(40, 40, 0, 0)));
    QCOMPARE(issues.count(), 0);
    QVERIFY(graf.storedPath(0)->elementCount() > 5);
    // Function 1 names path 5, which does not exist.
    graf.addGrafel(grafPath(1, 5, 10, QRectF()));
    QCOMPARE(lastNumber(), 247);
    // Index 1 would be the next free one, so the unknown command 77 is the only fault here.
    graf.addGrafel(grafPath(0, 1, 77, QRectF()));
    QCOMPARE(lastNumber(), 292);
    // A structure number of 7 is reported when the sub-element is added, before any painting.
    graf.addGrafel(grafel(257, 7, 0, 3, {}));
    QCOMPARE(lastNumber(), 293);
    // Functions 1 and 2 refer to a sub-element already there; no sub-element has the number 99,
    // and each function has its own issue for that.
    graf.addGrafel(grafel(257, 2, 1, 99, {}));
    QCOMPARE(lastNumber(), 298);
    graf.addGrafel(grafel(257, 2, 2, 99, {}));
    QCOMPARE(lastNumber(), 299);
    // A path never created: reported once however often the graphic is painted.
    graf.addGrafel(grafDrawPath(8, 42));
    // Cleared after the sub-element is added, so the count below covers painting alone.
    issues.clear();
    for (int i = 0; i < 3; ++i)
        paintElement(graf, m_context);
    QCOMPARE(issues.count(), 1);
    QCOMPARE(lastNumber(), 295);
}

void TstDrawnElements::compositeTextBelowOnePixelKeepsTheDesignSize_data()
{
    QTest::addColumn<bool>("path");
    QTest::addColumn<float>("pixels");
    QTest::newRow("path text of 0 pixels") << true << 0.0f;
    QTest::newRow("path text of half a pixel") << true << 0.5f;
    QTest::newRow("text font of half a pixel") << false << 0.5f;
}

// A font size below one pixel is no size: "Abc" is drawn as high as in the design font.
void TstDrawnElements::compositeTextBelowOnePixelKeepsTheDesignSize()
{
    QFETCH(bool, path);
    QFETCH(float, pixels);
    const QByteArray bytes = grafRecord(QRect(0, 0, 150, 100));
    Graf graf(bytes.constData(), m_context, 1);
    // The path text is filled with the brush, so the brush must come first.
    graf.addGrafel(grafBrush(Qt::blue));
    if (path) {
        // The text shares its bytes with the second point's y, so no field is converted.
        graf.addGrafel(grafel(515, 2, 0, 0, [pixels](QByteArray &b) {
            b[16] = 22;
            put<float>(b, 24, 20.0f);
            put<float>(b, 28, 60.0f);
            put<float>(b, 32, pixels);
            std::memcpy(b.data() + 36, "Abc", 3);
        }));
        graf.addGrafel(grafDrawPath(0, 3));
    } else {
        // The other way to a text: a font sub-element with colour and size, then a text
        // sub-element that uses it. The latter has structure 5, so its position is sent in
        // millimetres.
        graf.addGrafel(grafel(5, 2, 0, 4, [pixels](QByteArray &b) {
            putRgb(b, 20, Qt::blue);
            put<float>(b, 36, 1.0f);
            put<float>(b, 40, pixels);
        }));
        graf.addGrafel(grafel(259, 5, 0, 5, [](QByteArray &b) {
            put<float>(b, 16, float(20 * Mm));
            put<float>(b, 20, float(20 * Mm));
            std::memcpy(b.data() + 36, "Abc", 3);
        }));
    }
    const QImage image = paintElement(graf, m_context);
    // Each row gets a file of its own, named after its tag with the spaces replaced.
    QVERIFY(image.save(artefactFolder() + QStringLiteral("/composite_text_")
                       + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                       + QStringLiteral(".png")));
    QImage designed = RenderRecords::transparentImage(image.width(), image.height());
    {
        // The reference: the same word in the design font. The block ends the painter before the
        // image is measured.
        QPainter painter(&designed);
        painter.setPen(Qt::blue);
        painter.setFont(m_context->font(0, 0));
        painter.drawText(QPointF(20, 60), QStringLiteral("Abc"));
    }
    const int height = RenderRecords::paintedArea(image).height();
    const int expected = RenderRecords::paintedArea(designed).height();
    // A height of more than 5 pixels makes sure that the reference shows something; otherwise two
    // empty images would count as equal. One pixel of difference is allowed, as path text and
    // ordinary text are not smoothed alike.
    QVERIFY2(expected > 5 && std::abs(height - expected) <= 1,
             qPrintable(QStringLiteral("%1 px high, the design font %2 px").arg(height).arg(expected)));
}

// "Taken" means that the element accepts the document, not that it can show it. Documents may
// refer to their own parts and to data they carry, but to nothing outside them.
void TstDrawnElements::svgTakesOnlySelfContainedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain shapes") << svgDocument("<rect width=\"10\" height=\"10\" fill=\"red\"/>") << true;
    // Both "#g" references point to an id in the same document.
    QTest::newRow("fragment reference and gradient url")
        << svgDocument("<defs><linearGradient id=\"g\"/></defs><use xlink:href=\"#g\"/>"
                       "<rect fill=\"url(#g)\" width=\"5\" height=\"5\"/>")
        << true;
    // A data address holds the picture itself, so nothing has to be fetched.
    QTest::newRow("embedded data picture")
        << svgDocument("<image xlink:href=\"data:image/png;base64,AAAA\" width=\"1\" height=\"1\"/>") << true;
    QTest::newRow("local file picture")
        << svgDocument("<image xlink:href=\"/etc/passwd\" width=\"1\" height=\"1\"/>") << false;
    // The reference stands inside a style text, so looking at href attributes alone would not find
    // it.
    QTest::newRow("file url in a style")
        << svgDocument("<rect style=\"fill:url(file:///tmp/x.svg#p)\" width=\"5\" height=\"5\"/>") << false;
    // An href without the xlink prefix counts just as much as one with it.
    QTest::newRow("remote href without namespace")
        << svgDocument("<a href=\"http://example.invalid/\"><rect width=\"1\" height=\"1\"/></a>") << false;
    // The reference is in the document type and not in an element, and is refused there.
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&e;</text></svg>")
        << false;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("compressed") << QByteArray("\x1f\x8b\x08\x00\x00\x00", 6) << false;
    QTest::newRow("style sheet import")
        << svgDocument("<style>@import 'other.css';</style>") << false;
    // Taken and shown empty: the renderer cannot read it.
    QTest::newRow("not well-formed") << svgDocument("<rect width=\"10\" height=\"10\">") << true;
    // The wrong end tag comes before the picture, so reading stops there and the reference behind
    // it is never reached.
    QTest::newRow("local file picture after a fault")
        << svgDocument("<rect></g><image xlink:href=\"/etc/passwd\" width=\"1\" height=\"1\"/>") << true;
    // The renderer reads without namespaces, so a prefix nobody declared is no fault.
    QTest::newRow("undeclared prefix")
        << svgDocument("<foo:bar/><rect width=\"10\" height=\"10\" fill=\"red\"/>") << true;
    // The pair to the row above: the undeclared prefix must not end the check before the picture
    // is found.
    QTest::newRow("local file picture under an undeclared prefix")
        << svgDocument("<foo:bar/><image xlink:href=\"/etc/passwd\" width=\"1\" height=\"1\"/>") << false;
}

void TstDrawnElements::svgTakesOnlySelfContainedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, taken);
    const QByteArray record = svgRecord(0, 1, QRect(0, 0, 40, 40));
    GSvg svg(record.constData(), m_context, 1);
    svg.applyRecord();
    svg.applyPosition();
    QString log;
    // Three signs must agree: the return value, the overlay's loaded state, and a reason in the
    // log exactly when the document is refused.
    QCOMPARE(svg.processSdata(svgBlock(1, 0x05, document), &log), taken);
    QCOMPARE(svg.isOverlayLoaded(1), taken);
    QCOMPARE(log.isEmpty(), taken);
    // Painted also after a refusal, since the element stays on the form without a document.
    paintElement(svg, m_context);
}

// First sends one document in three pieces, then an overlay number that does not exist, then a
// document that grows past the limit.
void TstDrawnElements::svgBlocksCollectAndCap()
{
    const QByteArray record = svgRecord(0, 1, QRect(20, 20, 80, 80));
    GSvg svg(record.constData(), m_context, 1);
    const QImage blank = paintElement(svg, m_context);
    // The place is prepared but empty, which makes the magenta pixel at the same point further
    // down a real proof.
    QCOMPARE(blank.pixelColor(60, 60).alpha(), 0);
    const QByteArray document = svgDocument("<rect width=\"40\" height=\"40\" fill=\"#ff00ff\"/>");
    // Rounded down; the last piece takes all that is left, so no byte is lost. 200 bytes would go
    // as 66, 66 and 68.
    const int third = document.size() / 3;
    QString log;
    QVERIFY(svg.processSdata(svgBlock(1, 0x01, document.left(third)), &log));
    QVERIFY(svg.processSdata(svgBlock(1, 0x00, document.mid(third, third)), &log));
    // Two of three pieces are not enough: the overlay counts as loaded only when the block with
    // the end flag has come.
    QVERIFY(!svg.isOverlayLoaded(1));
    QVERIFY(svg.processSdata(svgBlock(1, 0x04, document.mid(2 * third)), &log));
    QVERIFY(svg.isOverlayLoaded(1));
    // A whole document, but for overlay 9. It is refused, and the log names the number.
    QVERIFY(!svg.processSdata(svgBlock(9, 0x05, document), &log));
    QVERIFY(log.contains("sdata.anz(ovlnr)= 9"));
    // Placed again now that there is a picture to place, then painted directly.
    double x = svg.gpos()->x;
    double y = svg.gpos()->y;
    svg.updatePosition(&x, &y);
    QImage image = RenderRecords::transparentImage(200, 150);
    QPainter painter(&image);
    svg.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    painter.end();
    QVERIFY(similar(image.pixelColor(60, 60), QColor(Qt::magenta)));
    QVERIFY(svg.repainter());
    // A still picture starts no animation, so nothing repaints it while the form is idle.
    QCOMPARE(svg.animatedOverlay(), -1);

    // A document that keeps coming is cut off at the cap and never shown.
    const QByteArray chunk(16000, ' ');
    bool refused = false;
    // A block with the start flag begins overlay 1 afresh, although a finished document was loaded
    // there.
    QVERIFY(svg.processSdata(svgBlock(1, 0x01, "<svg xmlns=\"http://www.w3.org/2000/svg\">"), &log));
    // Enough pieces to pass the limit for certain: the whole number of chunks that fit, plus two.
    // The loop ends at the first refusal.
    for (int i = 0; i <= GSvg::MaxDocumentBytes / chunk.size() + 1 && !refused; ++i)
        refused = !svg.processSdata(svgBlock(1, 0x00, chunk), &log);
    QVERIFY(refused);
    // The closing block itself is accepted, but what was cut off must not become a document by it.
    QVERIFY(svg.processSdata(svgBlock(1, 0x04, "</svg>"), &log));
    QVERIFY(!svg.isOverlayLoaded(1));
}

// A document the renderer cannot read leaves its overlay's background and frame on the form,
// with nothing drawn inside.
void TstDrawnElements::unreadableSvgShowsItsBackgroundAndFrame()
{
    QByteArray record = svgRecord(0, 1, QRect(20, 20, 80, 80));
    // Frame and background must be asked for in the record, or an unreadable document would leave
    // nothing to see.
    record[10] = 1;                  // frame style
    record[11] = 1;                  // background style
    put<double>(record, 16, 2 * Mm); // frame width
    GSvg svg(record.constData(), m_context, 1);
    svg.applyRecord();
    svg.applyPosition();
    QString log;
    // The rectangle is never closed, so the document is not well-formed. It is still taken,
    // without an entry in the log.
    QVERIFY(svg.processSdata(svgBlock(1, 0x05, svgDocument("<rect width=\"40\" height=\"40\" fill=\"red\">")), &log));
    QVERIFY(log.isEmpty());
    QVERIFY(svg.isOverlayLoaded(1));
    const QImage image = paintElement(svg, m_context);
    QVERIFY(image.save(artefactFolder() + QStringLiteral("/svg_unreadable.png")));
    // The first record places the element and, inside it, its overlay, both at (20, 20).
    QCOMPARE(RenderRecords::paintedArea(image), QRect(40, 40, 80, 80));
    // Not even the part before the fault, a red rectangle, may be drawn.
    QCOMPARE(countColor(image, Qt::red), 0);
}

// An animation has to repaint its element on its own while the form is idle. The test watches the
// repainter's signal, which should carry the area the element paints.
void TstDrawnElements::animatedSvgRepaintsItsElement()
{
    const QByteArray record = svgRecord(0, 2, QRect(10, 10, 80, 80));
    GSvg svg(record.constData(), m_context, 1);
    // Painted once before any document arrives, so the element is placed and its repaint area is
    // known.
    paintElement(svg, m_context);
    QVERIFY(svg.repainter());
    QSignalSpy repaints(svg.repainter(), SIGNAL(update(QRect)));
    const QByteArray document =
        svgDocument("<circle cx=\"20\" cy=\"20\" r=\"5\" fill=\"red\">"
                    "<animateColor attributeName=\"fill\" from=\"red\" to=\"blue\" dur=\"1s\" repeatCount=\"indefinite\"/>"
                    "</circle>");
    QString log;
    QVERIFY(svg.processSdata(svgBlock(2, 0x05, document), &log));
    QCOMPARE(svg.animatedOverlay(), 2);
    // Waits in the event loop, where the animation's timer runs, and goes on at the first signal;
    // the long limit only matters on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(repaints.count() > 0, 30000);
    QCOMPARE(repaints.first().at(0).toRect(), svg.paintRect());
    // Taking the overlay away also ends its animation and leaves the element without extent. The
    // second attempt below finds nothing to take.
    QVERIFY(svg.removeOverlay(2));
    QCOMPARE(svg.animatedOverlay(), -1);
    QCOMPARE(svg.extent(), QSizeF(0, 0));
    QVERIFY(!svg.removeOverlay(2));
}

void TstDrawnElements::clockHandsShowTheTime()
{
    const QByteArray bytes = clockRecord(3, QRect(0, 0, 100, 100));
    GUhr clock(bytes.constData(), m_context, 1);
    clock.applyRecord();
    clock.applyPosition();
    double x = 0;
    double y = 0;
    clock.updatePosition(&x, &y);
    QVERIFY(clock.repainter());
    const QRectF face = clock.faceRect();
    QVERIFY(face.width() > 40);
    // A clock with hands is round, so its face must be square.
    QCOMPARE(face.width(), face.height());
    const QPointF centre = face.center();
    QImage image = RenderRecords::transparentImage(110, 110);
    QPainter painter(&image);
    // A fixed time makes the result the same at each run. At three o'clock the hour hand has
    // turned 3 * 30 = 90 degrees from the top, while the other two stand at 0.
    clock.paintAt(&painter, nullptr, QTime(3, 0, 0));
    painter.end();
    const QColor hands = clock.color(4);
    const QColor second = clock.color(0);
    // The hour hand points right, the minute and second hands up.
    QVERIFY(similar(image.pixelColor(int(centre.x() + face.width() / 4), int(centre.y())), hands));
    // The minute and second hands lie over each other here, so either colour is right.
    const QColor up = image.pixelColor(int(centre.x()), int(centre.y() - face.width() / 4));
    QVERIFY2(similar(up, second) || similar(up, hands), qPrintable(up.name()));
    // Kind 1 shows seconds, kind 0 minutes, other kinds no time.
    for (const auto &kind : {qMakePair(1, QStringLiteral("hh:mm:ss")), qMakePair(0, QStringLiteral("hh:mm")),
                             qMakePair(2, QString())}) {
        const QByteArray digital = clockRecord(quint8(kind.first), QRect(0, 0, 0, 0), QStringLiteral("Zeit"));
        GUhr element(digital.constData(), m_context, 1);
        element.applyRecord();
        // The format alone is checked; the width that follows from it has its own test.
        QCOMPARE(element.timeFormat(), kind.second);
    }
}

void TstDrawnElements::digitalClockIsAsWideAsItsTimeFormat_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("format");
    QTest::newRow("hours and minutes") << 0 << QStringLiteral("hh:mm");
    QTest::newRow("with seconds") << 1 << QStringLiteral("hh:mm:ss");
    QTest::newRow("no time") << 2 << QString();
}

// The time line is as wide as its format text and a narrow width of the time font on either
// side, no time text leaving just the two narrow widths; the clock takes the wider of its lines
// and the frame on both sides.
void TstDrawnElements::digitalClockIsAsWideAsItsTimeFormat()
{
    QFETCH(int, kind);
    QFETCH(QString, format);
    // No size in the record, so the clock has to work out its width from its text.
    const QByteArray bytes = clockRecord(quint8(kind), QRect(10, 10, 0, 0));
    GUhr clock(bytes.constData(), m_context, 1);
    paintElement(clock, m_context);
    QCOMPARE(clock.timeFormat(), format);
    const int timeNarrow = m_context->charWidth(-15, 0, -1);
    // Measured on the format's letters and not on a time, so the width stays the same as the
    // digits change.
    const int advance = ZWFontMetrics(m_context->font(-15, -1)).horizontalAdvance(format);
    // Four halves are the two narrow widths, one on either side: a narrow width of 8 pixels adds
    // 16. For the kind without a time the advance is 0 and only these remain.
    QCOMPARE(clock.timeRect().width(), advance + 4 * (timeNarrow * 0.5));
    QVERIFY(clock.timeRect().width() > 0);
    const int frame = m_context->mmToPixel(m_context->designModel().value<double>(224), true); // the clock's line width
    // The width is compared in pixels after the way back from millimetres, as the element stores
    // it in its position block.
    QCOMPARE(m_context->mmToPixelX(clock.gpos()->width),
             qRound(std::max(clock.captionRect().width(), clock.timeRect().width()) + 2 * frame));
}

// State 4 is the hidden one: the element exists and is placed, but must paint nothing.
void TstDrawnElements::statusFieldLooks_data()
{
    QTest::addColumn<quint8>("flags");
    QTest::addColumn<quint8>("state");
    QTest::addColumn<bool>("painted");
    QTest::newRow("caption over value") << quint8(0) << quint8(0) << true;
    QTest::newRow("divider instead of a frame") << quint8(0x20) << quint8(0) << true;
    QTest::newRow("hidden at arrival") << quint8(0) << quint8(4) << false;
    QTest::newRow("symbol") << quint8(0x02) << quint8(0) << true;
}

void TstDrawnElements::statusFieldLooks()
{
    QFETCH(quint8, flags);
    QFETCH(quint8, state);
    QFETCH(bool, painted);
    const QByteArray bytes = statusRecord(flags, state, QStringLiteral("Status"), QStringLiteral("OK"));
    GStfeld status(bytes.constData(), m_context, 1);
    const QImage image = paintElement(status, m_context);
    QCOMPARE(status.isElementHidden(), !painted);
    QCOMPARE(!RenderRecords::paintedArea(image).isEmpty(), painted);
    // A hidden field has no text places worth comparing, so the rest applies to visible ones only.
    if (!painted)
        return;
    QVERIFY(status.hasToolTip());
    QCOMPARE(status.toolTipText(), QStringLiteral("Tip"));
    const QRect box = status.pixelRect();
    // With a symbol there is no caption in the description, and the place of the value is a square
    // that holds the symbol.
    if (flags & 0x02) {
        QCOMPARE(status.describe(), QStringLiteral("gstfeld(evsub =5, parevnr = 77)"));
        QVERIFY(status.valueRect().width() > 0);
        QCOMPARE(status.valueRect().width(), status.valueRect().height());
        // The symbol, drawn at the place's corner, is centred in the box even when it is
        // rendered a pixel smaller than its place.
        QVERIFY(!status.image().isNull());
        // The offset is taken from the image really rendered, not from the place: a box of 24 and
        // an image of 19 pixels give 2.5.
        QCOMPARE(status.valueRect().left() - box.left(), (box.width() - status.image().width()) / 2.0);
        QCOMPARE(status.valueRect().top() - box.top(), (box.height() - status.image().height()) / 2.0);
        return;
    }
    QCOMPARE(status.describe(), QStringLiteral("gstfeld(evsub =5, parevnr = 77), 'Status'."));
    // As wide as the wider line plus the frame on both sides (one side with a divider), as high
    // as both lines plus the frame (none with a divider); the caption centred above the value.
    const int frame = int(std::round(status.captionRect().left() - box.left()
                                     - (box.width() - status.captionRect().width()) / 2.0));
    Q_UNUSED(frame)
    const double lines = status.captionRect().height() + status.valueRect().height();
    const double wider = std::max(status.captionRect().width(), status.valueRect().width());
    // Lower bounds that hold for frame and divider alike; the exact height is known only for the
    // divider and checked below.
    QVERIFY(box.height() >= int(lines));
    QVERIFY(box.width() >= int(wider));
    QVERIFY(std::abs(status.captionRect().center().x() - status.valueRect().center().x()) <= 1.0);
    // The two lines meet without a gap, the value directly under the caption.
    QCOMPARE(status.valueRect().top(), status.captionRect().bottom());
    // With a divider there is no frame above or below, so the height is just that of the two
    // lines. The divider stands in the last pixel column of the box, where something must be
    // painted.
    if (flags & 0x20) {
        QCOMPARE(box.height(), int(std::round(lines)));
        QVERIFY(image.pixelColor(box.right(), box.center().y()).alpha() > 0);
    }
}

void TstDrawnElements::statusFieldFollowsItsState()
{
    // Starts highlighted instead of normal, so coming back to state 0 by mistake would be noticed.
    const QByteArray bytes = statusRecord(0, 1, QStringLiteral("Status"), QStringLiteral("OK"));
    GStfeld status(bytes.constData(), m_context, 1);
    paintElement(status, m_context);
    const QColor normal = status.captionColor();
    const QColor background = status.backgroundColor();
    QCOMPARE(normal, m_context->colorModel().color(-65, -1));
    // Disabling changes the state and, with it, the caption's colour; enabling must bring back
    // both, and the background as well.
    status.setDisabled(true);
    QCOMPARE(status.state(), quint8(3));
    QCOMPARE(status.captionColor(), m_context->colorModel().color(-71, -1));
    status.setDisabled(false);
    QCOMPARE(status.state(), quint8(1));
    QCOMPARE(status.captionColor(), normal);
    QCOMPARE(status.backgroundColor(), background);
    // Disabled twice, it still remembers the state before the first time.
    status.setDisabled(true);
    status.setDisabled(true);
    QCOMPARE(status.state(), quint8(3));
    status.setDisabled(false);
    QCOMPARE(status.state(), quint8(1));
    QCOMPARE(status.captionColor(), normal);
}

// The second column is the number of times the field is disabled before it is enabled once. With 0
// there is no earlier state to go back to, so enabling must leave the field as it arrived.
void TstDrawnElements::statusFieldEnablingRestoresItsState_data()
{
    QTest::addColumn<quint8>("state");
    QTest::addColumn<int>("disablings");
    QTest::newRow("disabled by the server, disabled and enabled") << quint8(3) << 1;
    QTest::newRow("disabled by the server, enabled without disabling") << quint8(3) << 0;
    QTest::newRow("highlighted, enabled without disabling") << quint8(1) << 0;
}

// A layout's hide mode disables and enables its fields; each comes back in the state it had,
// also one the server disabled itself.
void TstDrawnElements::statusFieldEnablingRestoresItsState()
{
    QFETCH(quint8, state);
    QFETCH(int, disablings);
    const QByteArray bytes = statusRecord(0, state, QStringLiteral("Status"), QStringLiteral("OK"));
    GStfeld status(bytes.constData(), m_context, 1);
    paintElement(status, m_context);
    const QColor before = status.captionColor();
    for (int i = 0; i < disablings; ++i)
        status.setDisabled(true);
    status.setDisabled(false);
    QCOMPARE(status.state(), state);
    QCOMPARE(status.captionColor(), before);
}

// With the divider instead of a frame, the focus is shown by a band of the focus frame's own
// width, however wide the program's list lines make the divider.
void TstDrawnElements::statusFieldFocusBandKeepsItsWidth()
{
    // Program 16 is used by no other case.
    giveProgramListLines(16, 2.0);
    const QByteArray bytes = statusRecord(0x20, 0, QStringLiteral("Status"), QStringLiteral("OK"));
    GStfeld status(bytes.constData(), m_context, 16);
    const QImage plain = paintElement(status, m_context);
    // Two millimetres are 8 pixels, clearly more than the 3 expected for the focus band, so the
    // two widths cannot be confused.
    QVERIFY(m_context->mmToPixel(2.0, true) > 3);
    // The only change between the two images, so any pixel that differs belongs to the focus.
    status.setFocus(0);
    const QImage focused = paintElement(status, m_context);
    QVERIFY(focused.save(artefactFolder() + QStringLiteral("/statusfield_focus_divider.png")));
    const QRect box = status.pixelRect();
    const int middle = box.center().y();
    int band = 0;
    // Walks in from the left edge at half height and stops at the first pixel that is the same in
    // both images; the number of steps is the band's width.
    while (band < box.width() && focused.pixel(box.left() + band, middle) != plain.pixel(box.left() + band, middle))
        ++band;
    QCOMPARE(band, 3);
}

void TstDrawnElements::textListFontIndexIsChecked_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("corrected");
    QTest::addColumn<int>("issue");
    // The last column is the number of the issue expected, 0 for none.
    QTest::newRow("in range") << -3 << -3 << 0;
    QTest::newRow("above 10") << 50 << 1 << 228;
    QTest::newRow("below -20") << -30 << -1 << 229;
}

void TstDrawnElements::textListFontIndexIsChecked()
{
    QFETCH(int, index);
    QFETCH(int, corrected);
    QFETCH(int, issue);
    QByteArray bytes = command('g', 13, 8520);
    bytes[8] = 1;
    // One signed byte: an index below 0 is stored as such and read back as qint8 at the end.
    bytes[9] = char(index);
    RecordFactory factory(m_context, 1);
    int error = -1;
    // Made by the factory, as a record from the connection would be, and then asked for its
    // checking interface.
    std::unique_ptr<ZWQobject> list(factory.createPackage(bytes.constData(), &error));
    auto *checked = dynamic_cast<SelfCheckingPackageInterface *>(list.get());
    QVERIFY(dynamic_cast<Gtlist *>(list.get()));
    QVERIFY(checked);
    const QList<InteractionModel> issues = checked->checkPackage(m_context);
    QCOMPARE(issues.size(), issue ? 1 : 0);
    if (issue)
        QCOMPARE(issues.first().ptxNr(), issue);
    // The correction is written into the record itself, so whatever reads the index later gets the
    // corrected one.
    QCOMPARE(int(list->value<qint8>(9)), corrected);
}

void TstDrawnElements::textListFontStopsAtTheSmallestPointSize()
{
    // The reduction needs the program's own fonts; program 9 is used by no other case.
    QByteArray program(6312, '\0');
    put<quint32>(program, 0, 6312);
    program[4] = 's';
    program[5] = 9;
    // Seven bytes are replaced by seven, so the record keeps its length.
    program.replace(8, 7, "Reduced");
    m_context->processProfab(9, new SpecialAppModel(program.constData(), 9, m_context));
    QVERIFY(m_context->programFontModel(9));
    QByteArray bytes = command('g', 13, 8520);
    bytes[8] = 2;
    bytes[12] = 0x01;
    // Cells are 132 bytes apart; the first byte holds the text's length and the text starts at the
    // sixth.
    for (int cell = 0; cell < 2; ++cell) {
        const QByteArray text = QByteArray("A rather long cell text ") + QByteArray::number(cell);
        bytes[72 + 132 * cell] = char(text.size());
        std::memcpy(bytes.data() + 72 + 132 * cell + 5, text.constData(), size_t(text.size()));
    }
    Gtlist list(bytes.constData(), m_context, 9);
    list.applyRecord();
    list.applyPosition();
    // A width of 1 is far too narrow for two long texts, so the reduction has to run down to its
    // limit.
    QVERIFY(list.fitFontToWidth(m_context, 9, 1));
    // The limit is the pixel count of 1.5 mm, taken as a point size.
    const int smallest = m_context->mmToPixelY(1.5);
    const double reached = list.font().pointSizeF();
    // The font may end a little below the limit, but by less than a quarter of a point: between
    // 5.75 and 6 here.
    QVERIFY2(reached <= smallest && reached > smallest - 0.25,
             qPrintable(QStringLiteral("%1 pt, smallest %2").arg(reached).arg(smallest)));
}

void TstDrawnElements::textListFontTakesItsHeight_data()
{
    QTest::addColumn<double>("pixels"); // the position block's height
    QTest::addColumn<int>("expected");  // the font's pixel size; 0: the design font's
    QTest::newRow("20 pixels") << 20.0 << 20;
    // 0.4 of a pixel rounds to 0, which is no font size, so the design font's own size has to
    // stay.
    QTest::newRow("below half a pixel") << 0.4 << 0;
}

// A list's height sets its font's pixel size, except one that comes to no pixel at all.
void TstDrawnElements::textListFontTakesItsHeight()
{
    QFETCH(double, pixels);
    QFETCH(int, expected);
    QByteArray bytes = command('g', 13, 8520);
    bytes[8] = 1;
    bytes[72] = 4;
    std::memcpy(bytes.data() + 72 + 5, "Cell", 4);
    // Only the height of the position block is set, which lies 48 bytes into the block at 16.
    put<double>(bytes, 16 + 48, pixels * Mm);
    Gtlist list(bytes.constData(), m_context, 1);
    list.applyRecord();
    list.applyPosition();
    // QFontInfo tells the size of the font really used, also when the font itself was set in
    // points.
    const int designed = QFontInfo(m_context->font(0, -1)).pixelSize();
    QVERIFY(designed > 5);
    QCOMPARE(QFontInfo(list.font()).pixelSize(), expected ? expected : designed);
}

void TstDrawnElements::textListGridTakesItsProgramsLineWidth()
{
    // A list drawn in its program's design rules its lines as wide as the program's list lines;
    // programs 11 and 12 differ in that width alone and are used by no other case.
    const auto listHeight = [this](int program, double lineWidth) {
        giveProgramListLines(program, lineWidth);
        QByteArray bytes = command('g', 13, 8520);
        bytes[8] = 1;
        bytes[10] = char(Gtlist::LineAbove | Gtlist::LineBelow | Gtlist::ProgramDesign);
        bytes[72] = 4;
        std::memcpy(bytes.data() + 72 + 5, "Cell", 4);
        Gtlist list(bytes.constData(), m_context, program);
        list.applyRecord();
        list.applyPosition();
        return list.gpos()->height;
    };
    const double ruled = listHeight(11, 2.0);
    const double unruled = listHeight(12, 0.0);
    const int line = m_context->mmToPixel(m_context->designModel().programRecord(11).value<double>(1384), true);
    QVERIFY(line > 0);
    // 2 mm make a line of 8 pixels, and two of them should make the ruled list 16 pixels higher
    // than the one whose lines have no width.
    QCOMPARE(m_context->mmToPixelY(ruled - unruled), 2 * line);
}

// The design record has the same form of header as the other records, with its length first. The
// width of the list lines is the double at 1384; all else is 0. The design stays in the shared
// context, so use a program number that no other test needs.
void TstDrawnElements::giveProgramListLines(int program, double lineWidth)
{
    QByteArray design(6312, '\0');
    put<quint32>(design, 0, 6312);
    design[4] = 's';
    design[5] = 9;
    put<double>(design, 1384, lineWidth);
    m_context->processProfab(program, new SpecialAppModel(design.constData(), program, m_context));
}

std::unique_ptr<Gtlist> TstDrawnElements::ruledList(int program, double lineWidth)
{
    // The design must be there before the list is built, as the list takes its line width from it.
    giveProgramListLines(program, lineWidth);
    QByteArray bytes = command('g', 13, 8520);
    bytes[8] = 3;
    bytes[10] = char(Gtlist::LineAbove | Gtlist::LineBelow | Gtlist::LinesBetween | Gtlist::LinesOutside
                     | Gtlist::ProgramDesign);
    putBlock(bytes, 16, QRect(10, 10, 0, 0));
    bytes[16 + 7] = 1; // active
    for (int cell = 0; cell < 3; ++cell) {
        // One letter more in each cell gives the columns different widths, so a mix-up between
        // them shows.
        const QByteArray text(cell + 1, char('A' + cell));
        bytes[72 + 132 * cell] = char(text.size());
        std::memcpy(bytes.data() + 72 + 132 * cell + 5, text.constData(), size_t(text.size()));
    }
    auto list = std::make_unique<Gtlist>(bytes.constData(), m_context, program);
    list->applyRecord();
    list->applyPosition();
    // Without being placed the list has no pixel position, and the tests read the image at
    // positions counted from it.
    double x = list->gpos()->x;
    double y = list->gpos()->y;
    list->updatePosition(&x, &y);
    return list;
}

void TstDrawnElements::textListRulesItsLinesAtEveryWidth_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<double>("lineWidth");
    // Programs 13 and 14 are used by no other case.
    QTest::newRow("no width: one-pixel lines") << 13 << 0.0;
    QTest::newRow("two millimetres") << 14 << 2.0;
}

// Every line the list asks for is drawn, also when the design gives its lines no width.
void TstDrawnElements::textListRulesItsLinesAtEveryWidth()
{
    QFETCH(int, program);
    QFETCH(double, lineWidth);
    std::unique_ptr<Gtlist> list = ruledList(program, lineWidth);
    QImage image = RenderRecords::transparentImage(200, 80);
    {
        QPainter painter(&image);
        list->paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    }
    QVERIFY(image.save(artefactFolder() + QStringLiteral("/textlist_lines_program_%1.png").arg(program)));
    const int line = m_context->mmToPixel(lineWidth, true);
    const QRect box = list->pixelRect();
    const QVector<int> widths = list->columnWidths();
    QCOMPARE(widths.size(), 3);
    // The x positions of all four lines. The first column's width includes the line on the left,
    // which is already the first entry, so one line is taken off there. With lines of 8 and
    // columns of 40 and 50 pixels they stand at 0, 32 and 82 from the left.
    QVector<int> rules {box.left()};
    for (int cell = 0; cell < 3; ++cell)
        rules << rules.last() + widths.at(cell) - (cell == 0 ? line : 0);
    const int middle = box.top() + box.height() / 2;
    for (int x : rules)
        QVERIFY2(image.pixelColor(x, middle).alpha() > 0, qPrintable(QStringLiteral("no line at x = %1").arg(x)));
    // Above and below, over the gap at the end of the first cell.
    const int gap = rules.at(1) - 1;
    QVERIFY(image.pixelColor(gap, box.top()).alpha() > 0);
    // The lower line starts one text line below the top; the height comes in millimetres and is
    // rounded to a pixel.
    QVERIFY(image.pixelColor(gap, box.top() + qRound(list->lineHeightMm() / Mm)).alpha() > 0);
}

void TstDrawnElements::textListCellsAtAPoint_data()
{
    QTest::addColumn<int>("from");  // the first cell's right edge (-1), the first line's right edge (1)
    QTest::addColumn<int>("offset"); // pixels from there
    QTest::addColumn<int>("cell");   // -1: none
    QTest::newRow("left edge") << 0 << 0 << 0;
    QTest::newRow("last pixel of the first cell") << -1 << -1 << 0;
    QTest::newRow("line after the first cell") << -1 << 0 << -1;
    QTest::newRow("first pixel of the second cell") << 1 << 0 << 1;
}

// A point chooses the cell whose text and gaps hold it, counted from the list's left edge; the
// lines between the cells belong to none.
void TstDrawnElements::textListCellsAtAPoint()
{
    QFETCH(int, from);
    QFETCH(int, offset);
    QFETCH(int, cell);
    std::unique_ptr<Gtlist> list = ruledList(15, 2.0);
    const int line = m_context->mmToPixel(2.0, true);
    QVERIFY(line > 1);
    // The first column's width holds a line on either side, so two are taken off to get the part
    // that belongs to the cell.
    const int firstCell = list->columnWidths().at(0) - 2 * line;
    // With a first cell of 24 pixels and lines of 8, the rows ask for x = 0, 23, 24 and 32: the
    // cell's first and last pixel, the line, and the start of the second cell.
    const int x = (from == -1 ? firstCell : from == 1 ? firstCell + line : 0) + offset;
    // The return value tells whether a cell was hit. On a miss the current cell is not compared,
    // as the point chooses none.
    QCOMPARE(list->setFocusPartAt(m_context->pixelToMmX(x)), cell >= 0);
    if (cell >= 0)
        QCOMPARE(list->currentCell(), cell);
}

void TstDrawnElements::formRoutesPartsToTheirElements()
{
    // A form fed as the connection feeds it: element records made by the record factory, then
    // the series, sub-elements and document blocks that follow them.
    FedDrawnForm fed(m_context);
    QVERIFY(fed.open());
    QByteArray chart = chartRecord(1, QRect(0, 0, 180, 60), 0, 10, 1, 0x00);
    // Puts the chart into layout 1, the only one this form has; putBlock wrote a 3 there.
    put<qint32>(chart, 168 + 16, 1);
    QVERIFY2(fed.send(chart), qPrintable(fed.message));
    QByteArray graf = grafRecord(QRect(0, 0, 60, 60));
    // The graphic gets number 6, while chart and SVG both keep 5. They do not clash, because an
    // element is looked up by its record type together with its number.
    put<qint32>(graf, 16 + 8, 6);
    put<qint32>(graf, 16 + 16, 1);
    QVERIFY2(fed.send(graf), qPrintable(fed.message));
    // Added by function 1, the only placing whose picture takes the picture bytes that follow.
    QByteArray svg = svgRecord(1, 1, QRect(0, 0, 60, 60));
    put<qint32>(svg, 24 + 16, 1);
    QVERIFY2(fed.send(svg), qPrintable(fed.message));
    // All three elements are on the form but have nothing to show yet, so the colours found later
    // can only come from the parts sent after them.
    QImage before = fed.render();
    QCOMPARE(countColor(before, Qt::red), 0);
    QCOMPARE(countColor(before, Qt::yellow), 0);
    QCOMPARE(countColor(before, Qt::magenta), 0);

    QByteArray series = seriesRecord(0, {{0, 8}}, 1);
    // The series names its chart by layout 1 and element 5.
    put<qint32>(series, 12, 1);
    put<qint32>(series, 16, 5);
    QVERIFY2(fed.send(series), qPrintable(fed.message));
    // Turns a finished block back into raw bytes, so that it passes through the factory like all
    // the others.
    const auto whole = [](const ZWQbcsdata &block) {
        return QByteArray(block.getPackage(), block.packageLength());
    };
    // The sub-elements made by grafel have 72 bytes. The bytes are copied out before the element
    // is destroyed at the end of the call.
    const auto part = [](std::unique_ptr<ZWQbcgrafel> element) {
        return QByteArray(element->getPackage(), 72);
    };
    // The brush goes first: the rectangle is filled with the one set before it.
    QVERIFY(fed.send(part(grafBrush(Qt::yellow))));
    QVERIFY(fed.send(part(grafRect(257, QRectF(5, 5, 40, 40)))));
    QVERIFY(fed.send(whole(svgBlock(1, 0x05, svgDocument("<rect width=\"40\" height=\"40\" fill=\"#ff00ff\"/>")))));
    // A document naming a local file is refused with a reason, and the form goes on.
    QVERIFY(!fed.send(whole(svgBlock(1, 0x05, svgDocument("<image xlink:href=\"/etc/hosts\"/>")))));
    QVERIFY(fed.message.contains(QStringLiteral("/etc/hosts")));
    // Sent again to show that the refusal did not leave the overlay unusable.
    QVERIFY(fed.send(whole(svgBlock(1, 0x05, svgDocument("<rect width=\"40\" height=\"40\" fill=\"#ff00ff\"/>")))));

    const QImage after = fed.render();
    QVERIFY(after.save(artefactFolder() + QStringLiteral("/drawnelements_form.png")));
    QVERIFY(countColor(after, Qt::red) > 100);
    QVERIFY(countColor(after, Qt::yellow) > 100);
    QVERIFY(countColor(after, Qt::magenta) > 100);

    // Function 3 takes the overlay away; a second time there is none to take.
    QByteArray remove = svgRecord(3, 1, QRect(0, 0, 60, 60));
    put<qint32>(remove, 24 + 16, 1);
    QVERIFY2(fed.send(remove), qPrintable(fed.message));
    QCOMPARE(countColor(fed.render(), Qt::magenta), 0);
    // A removal with nothing to remove is refused, with the overlay's number in the message.
    QVERIFY(!fed.send(remove));
    QVERIFY2(fed.message.startsWith(m_context->trl(274)), qPrintable(fed.message));
    QVERIFY2(fed.message.contains(QStringLiteral("gsvg.ovlnr = 1")), qPrintable(fed.message));
    // An SVG the layout does not hold names the element it looked for.
    QByteArray elsewhere = remove;
    put<qint32>(elsewhere, 24 + 8, 99);
    QVERIFY(!fed.send(elsewhere));
    QVERIFY2(fed.message.contains(QStringLiteral("(evsub = 99)")) && fed.message.contains(QStringLiteral("gsvg.fkt = 3")),
             qPrintable(fed.message));
}

// Function 4 takes one SVG picture out of its layout, function 5 every SVG picture of the form.
void TstDrawnElements::svgPicturesLeaveTheForm()
{
    FedDrawnForm fed(m_context);
    QVERIFY(fed.open());
    const auto picture = [](qint32 evsub, quint8 fkt, qint32 layevnr = 1) {
        // The second picture stands 70 pixels lower; each is 60 high, so they do not overlap and
        // the colours can be counted apart.
        QByteArray bytes = svgRecord(fkt, 1, QRect(0, evsub == 5 ? 0 : 70, 60, 60));
        put<qint32>(bytes, 24 + 8, evsub);
        put<qint32>(bytes, 24 + 16, layevnr);
        return bytes;
    };
    const auto document = [](qint32 evsub, const QColor &color) {
        const ZWQbcsdata block = svgBlock(1, 0x05, svgDocument(QStringLiteral("<rect width=\"40\" height=\"40\" fill=\"%1\"/>").arg(color.name())));
        QByteArray bytes(block.getPackage(), block.packageLength());
        // svgBlock always writes element 5, so the number is replaced in the finished bytes.
        put<qint32>(bytes, 12, evsub);
        return bytes;
    };
    QVERIFY2(fed.send(picture(5, 1)), qPrintable(fed.message));
    QVERIFY2(fed.send(picture(6, 1)), qPrintable(fed.message));
    QVERIFY2(fed.send(document(5, Qt::magenta)), qPrintable(fed.message));
    QVERIFY2(fed.send(document(6, Qt::cyan)), qPrintable(fed.message));
    QImage image = fed.render();
    QVERIFY(countColor(image, Qt::magenta) > 100);
    QVERIFY(countColor(image, Qt::cyan) > 100);

    // Layout 9 does not exist. The refusal must name it and must leave the picture in place, as
    // the next removal still finds it.
    QVERIFY(!fed.send(picture(5, 4, 9)));
    QCOMPARE(fed.message, m_context->msgNoLayout(QStringLiteral("WWin"), 7, 9, QStringLiteral("gsvg"), 5));
    QVERIFY2(fed.send(picture(5, 4)), qPrintable(fed.message));
    image = fed.render();
    QCOMPARE(countColor(image, Qt::magenta), 0);
    // Only the picture named by the record may go; the other one is still shown in full.
    QVERIFY(countColor(image, Qt::cyan) > 100);
    QVERIFY(!fed.form.layoutElement(1)->findElement(21, 5));
    // Its document blocks now have nowhere to go.
    QVERIFY(!fed.send(document(5, Qt::magenta)));
    QVERIFY(!fed.send(picture(5, 4)));

    // Function 5 needs no particular picture, but the record still carries one's numbers, which
    // the refusal below repeats.
    QVERIFY2(fed.send(picture(6, 5)), qPrintable(fed.message));
    QCOMPARE(countColor(fed.render(), Qt::cyan), 0);
    QVERIFY(!fed.form.layoutElement(1)->findElement(21, 6));
    QVERIFY(!fed.send(picture(6, 5)));
    // The numbers follow each other without a space between them; the comparison covers the text
    // exactly as the form writes it.
    QCOMPARE(fed.message, m_context->trl(275) + QStringLiteral("gsvg.gpos.evsub = 6gsvg.gpos.parlayevnr = 1gsvg.gpos.parevnr = 77"));
}

// With row labels the painter still holds the row-label font when the bars' short texts are
// drawn; they are not drawn in the smaller tick-label font.
void TstDrawnElements::chartBarTextsTakeTheRowLabelFont()
{
    // One row, no ticks (an hour-unit axis shorter than an hour), no closing line.
    QByteArray bytes = chartRecord(1, QRect(0, 0, 180, 60), 0, 10, 1, 0x22);
    bytes[48 + 1] = 'T';
    GChart chart(bytes.constData(), m_context, 1);
    // One bar over the whole axis, so the text has all the room there is.
    const QByteArray series = seriesRecord(0, {{0, 10}}, 1);
    // Wide letters make the difference in width between the two fonts as large as possible.
    const QString shortText = QStringLiteral("WWWWW");
    const QByteArray texts = textsRecord(0, {shortText}, {QStringLiteral("tip")});
    chart.addChartw(ZWQbcgchartw(series.constData()));
    chart.addChartt(ZWQbcgchartt(texts.constData()));
    const QImage image = paintElement(chart, m_context, QSize(200, 80));
    int barLeft = image.width();
    for (int x = 0; x < image.width(); ++x) {
        // The first red pixel in row 50 is the bar's left edge. The label of the row stands
        // further left and must not be measured with the text.
        if (similar(image.pixelColor(x, 50), Qt::red)) {
            barLeft = x;
            break;
        }
    }
    int inkLeft = image.width();
    int inkRight = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = barLeft; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Dark and opaque counts as ink. The red of the bar does not, because its red channel
            // is far above 100.
            if (c.alpha() > 200 && c.red() < 100 && c.green() < 100 && c.blue() < 100) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
        }
    }
    QVERIFY(inkRight >= inkLeft);
    const int rowWidth = QFontMetrics(m_context->font(-16, -1)).tightBoundingRect(shortText).width();
    const int tickWidth = QFontMetrics(m_context->font(-3, -1)).tightBoundingRect(shortText).width();
    // If both fonts gave the same width, the test would pass with either; this makes such a case
    // fail openly.
    QVERIFY2(std::abs(rowWidth - tickWidth) > 4, "the two fonts must differ for this test");
    const int ink = inkRight - inkLeft + 1;
    // Two pixels are allowed for smoothing at both ends of the text.
    QVERIFY2(std::abs(ink - rowWidth) <= 2,
             qPrintable(QStringLiteral("ink %1, row font %2, tick font %3").arg(ink).arg(rowWidth).arg(tickWidth)));
}

void TstDrawnElements::chartBarOfNoLengthKeepsItsMarks_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("row chart: the arrow") << 1;
    QTest::newRow("column chart: the outline") << 0;
}

// A bar that starts where it ends marks a point in time: its arrow (row chart) or its outline
// (column chart) is still drawn.
void TstDrawnElements::chartBarOfNoLengthKeepsItsMarks()
{
    QFETCH(int, kind);
    QByteArray bytes = chartRecord(quint8(kind), QRect(0, 0, 180, 60), 0, 10, 1, kind == 1 ? 0x02 : 0x42);
    bytes[(kind == 1 ? 48 : 88) + 1] = 'T';
    GChart chart(bytes.constData(), m_context, 1);
    // From 5 to 5: the body of the bar has no width, so a test for length alone would drop it
    // together with its marks.
    QByteArray series = seriesRecord(0, {{5, 5}}, 1);
    series[32 + 2] = 0x02; // arrow at the end
    chart.addChartw(ZWQbcgchartw(series.constData()));
    const QImage image = paintElement(chart, m_context, QSize(200, 80));
    if (kind == 1) {
        // Without a body, red can only come from the arrow, which takes the bar's colour.
        QVERIFY(countColor(image, Qt::red) > 20);
        return;
    }
    int outline = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds 1 for each dark, opaque pixel; the outline is drawn dark, unlike the bar.
            outline += c.alpha() > 200 && c.red() < 100 && c.green() < 100 && c.blue() < 100;
        }
    }
    QVERIFY(outline > 20);
}

void TstDrawnElements::chartClickCarriesChartValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("row chart") << 1;
    QTest::newRow("column chart: the values exchanged") << 0;
}

// A click on an active chart tells the server the chart's values at the point: the value along
// the row axis and the row (as a fraction of the row height), not millimetres.
void TstDrawnElements::chartClickCarriesChartValues()
{
    QFETCH(int, kind);
    FedDrawnForm fed(m_context);
    QVERIFY(fed.open());
    // Four rows from 0 to 100, labels inside the plot, no frame: a row is a quarter of the height.
    QByteArray bytes = chartRecord(quint8(kind), QRect(0, 0, 200, 120), 0, 100, 4, 0x02);
    // The second axis. For a column chart chartRecord filled only the block at 88, so the one at
    // 48 is given the same range and count here; for a row chart this repeats what is already
    // there.
    bytes[48] = 0x02;
    put<qint16>(bytes, 48 + 6, 4);
    put<double>(bytes, 48 + 24, 0.0);
    put<double>(bytes, 48 + 32, 100.0);
    // Only an active element answers a click.
    bytes[168 + 7] = 1; // active
    put<qint32>(bytes, 168 + 16, 1);
    QVERIFY2(fed.send(bytes), qPrintable(fed.message));
    // The chart and the widget that receives the mouse are looked up after the layout has been
    // placed.
    fed.place();
    auto *chart = dynamic_cast<GChart *>(fed.form.layoutElement(1)->findElement(17, 5));
    QVERIFY(chart);
    auto *inner = dynamic_cast<QWidget *>(fed.form.layoutElement(1)->innerLayout());
    QVERIFY(inner);
    // The spy can only keep the signal's argument if Qt knows its type at run time.
    qRegisterMetaType<bcallTyp>();
    QSignalSpy events(&fed.form, &FrameWidget::sendEvent);
    QList<QPointF> values;
    // The chart starts at (0, 0), so widget and chart coordinates are the same. The points lie in
    // the middle of the first row, 15 / 30 = 0.5, and of the third, 75 / 30 = 2.5.
    for (const QPoint &at : {QPoint(100, 15), QPoint(150, 75)}) {
        QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, at);
        // The event may be sent only after the event loop has run, so the test waits for it.
        QTRY_VERIFY(!events.isEmpty());
        bceeventTyp event;
        // The signal carries plain bytes, which are copied into the event structure to read its
        // fields.
        std::memcpy(&event, events.takeLast().at(0).value<bcallTyp>().bytes, sizeof event);
        QCOMPARE(int(event.evtyp), 22);
        QCOMPARE(event.evsub, 5);
        QCOMPARE(QPointF(event.x1, event.y1), chart->valueAt(at));
        // A column chart sends the two values the other way round; after this exchange both kinds
        // are checked by the same lines.
        const QPointF rowValues = kind == 1 ? QPointF(event.x1, event.y1) : QPointF(event.y1, event.x1);
        // y / h with h = 120 px / 4 rows.
        QCOMPARE(rowValues.y(), at.y() / 30.0);
        QVERIFY(rowValues.x() > 0 && rowValues.x() < 100);
        // 100 pixels are 25 mm; the value from the axis must be another number, or millimetres
        // could have been sent unnoticed.
        QVERIFY(rowValues.x() != m_context->pixelToMmX(at.x()));
        values.append(rowValues);
    }
    // The second point lies further right, so its value on the axis must be larger.
    QVERIFY(values.at(1).x() > values.at(0).x());
}

void TstDrawnElements::contactSheet()
{
    // The picture is left out because make gives it no image. The eight names fill the sheet of
    // four by two cells exactly; a ninth would fall outside it.
    const QStringList kinds = {"polyline", "path", "composite", "row chart", "column chart", "svg", "clock",
                               "status field"};
    const QSize cell(200, 150);
    QImage sheet(cell.width() * 4, cell.height() * 2, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < kinds.size(); ++i) {
        std::unique_ptr<GElement> element = make(kinds.at(i));
        GSvg *svg = dynamic_cast<GSvg *>(element.get());
        // Only an SVG needs something before painting: its document, and then its place once more,
        // now that it has a size. The return here leaves the function for the other kinds, not the
        // test.
        const QImage image = paintElement(*element, m_context, cell, [&]() {
            if (!svg)
                return;
            QString log;
            QVERIFY(svg->processSdata(
                svgBlock(1, 0x05,
                         svgDocument("<circle cx=\"20\" cy=\"20\" r=\"18\" fill=\"orange\"/>"
                                     "<path d=\"M5 20 L35 20\" stroke=\"black\"/>")),
                &log));
            double x = svg->gpos()->x;
            double y = svg->gpos()->y;
            svg->updatePosition(&x, &y);
        });
        // The sheet is for the eye, but an element that paints nothing at all fails here, with its
        // name.
        QVERIFY2(!RenderRecords::paintedArea(image).isEmpty(), qPrintable(kinds.at(i)));
        // Index 6 goes to column 2 of the second line, at (400, 150).
        const QPoint at((i % 4) * cell.width(), (i / 4) * cell.height());
        painter.drawImage(at, image);
        painter.drawText(at + QPoint(4, 12), kinds.at(i));
    }
    painter.end();
    QVERIFY(sheet.save(artefactFolder() + QStringLiteral("/drawnelements_contact_sheet.png")));
}

// Supplies the program's entry point for this test class. The moc output is included after it
// because the class with Q_OBJECT is declared in this source and not in a header.
KRS_TEST_MAIN(TstDrawnElements)
#include "tst_drawnelements.moc"
