/*
 * Reads the start data of a paged output run from fixed byte offsets of a record in the
 * constructor; the other instance methods work on the stored members alone. applyTo turns them
 * into the orientation, page size and margins of a Qt paged device, with the sheet lengths taken
 * as millimetres. installDeviceUnits needs no instance: it fills a hardware-info record with a
 * device's resolution and sizes and places it in a context, so that conversions there follow the
 * device.
 */
#include "view/viewers/printrunheader.h"

#include "records/zwqobject.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"

#include <QDebug>
#include <QPagedPaintDevice>

#include <algorithm>
#include <cmath>

namespace {

// The print-run header inside w/1.
constexpr int LeftMargin = 16;
constexpr int TopMargin = 24;
constexpr int PrintableWidth = 32;
constexpr int PrintableHeight = 40;
constexpr int HeaderWindowNumber = 48;
constexpr int Options = 63;
// Tested against the byte at Options: 0x05 contains the bit, 0x03 does not.
constexpr quint8 ViewerBit = 0x04;
constexpr int PaperWidth = 104;
constexpr int PaperHeight = 112;
constexpr int Title = 120;
constexpr int TitleWidth = 128;
constexpr int Tooltip = 248;
constexpr int TooltipWidth = 256;

// The hardware-info record r/3.
constexpr int HwFlags = 8;
constexpr int HwDpiX = 24;
constexpr int HwDpiY = 32;
constexpr int HwPixelWidth = 40;
constexpr int HwPixelHeight = 48;
constexpr int HwMmPerPixelX = 56;
constexpr int HwMmPerPixelY = 64;
constexpr int HwWidthMm = 72;
constexpr int HwHeightMm = 80;
constexpr int HwAvailableWidthMm = 88;
constexpr int HwAvailableHeightMm = 96;
constexpr quint32 HwRecordSize = 112;

// Reads a fixed-width text field; the record's cms value decides between UTF-8 and the other field
// encoding.
QString textAt(const ZWQobject &record, int offset, int width)
{
    // A field must fit into the record completely. With a record of 200 bytes, the title (120 +
    // 128 = 248) is already out of reach and comes back empty instead of being read past the end.
    if (offset + width > record.recordSize())
        return QString();
    const char *source = record.getPackage() + offset;
    // Only the padding goes: a leading blank belongs to the file name or the server path.
    QString text = record.cms() == 1 ? krsGlobals::readTextFieldUtf8(source, width)
                                     : krsGlobals::readTextField(source, width);
    krsGlobals::chopTrailingSpaces(text);
    return text;
}

} // namespace

PrintRunHeader::PrintRunHeader(const ZWQobject &record)
    : m_windowNumber(record.value<quint32>(HeaderWindowNumber)),
      m_left(record.value<double>(LeftMargin)),
      m_top(record.value<double>(TopMargin)),
      m_printableWidth(record.value<double>(PrintableWidth)),
      m_printableHeight(record.value<double>(PrintableHeight)),
      m_paperWidth(record.value<double>(PaperWidth)),
      m_paperHeight(record.value<double>(PaperHeight)),
      m_viewerBit(record.value<quint8>(Options) & ViewerBit),
      m_title(textAt(record, Title, TitleWidth)),
      m_serverPath(textAt(record, Tooltip, TooltipWidth))
{
}

QPageLayout::Orientation PrintRunHeader::orientation() const
{
    return m_paperHeight > m_paperWidth ? QPageLayout::Portrait : QPageLayout::Landscape;
}

QPageSize PrintRunHeader::pageSize() const
{
    // QPageSize describes a sheet upright and the orientation turns it: a landscape sheet of 297 x
    // 210 becomes the size 210 x 297 here.
    const QSizeF size = orientation() == QPageLayout::Portrait ? QSizeF(m_paperWidth, m_paperHeight)
                                                               : QSizeF(m_paperHeight, m_paperWidth);
    // The fuzzy match lets a size that is slightly off a standard format, through rounding for
    // instance, still be recognised as that format.
    return QPageSize(size, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
}

QMarginsF PrintRunHeader::margins() const
{
    // The record holds no right or bottom margin, so they are what remains: paper 210, left 10 and
    // printable width 190 give 210 - 10 - 190 = 10 on the right.
    return QMarginsF(m_left, m_top, m_paperWidth - m_left - m_printableWidth,
                     m_paperHeight - m_top - m_printableHeight);
}

bool PrintRunHeader::applyTo(QPagedPaintDevice &device, QString *message) const
{
    // Orientation and size come before the margins, because Qt checks margins against the page
    // layout that is in force at that moment.
    device.setPageOrientation(orientation());
    device.setPageSize(pageSize());
    // A left margin of exactly 0 means that the device keeps its own margins; the top margin is
    // then not applied either, and the call counts as a success.
    if (m_left == 0.0)
        return true;
    const QMarginsF wanted = margins();
    if (device.setPageMargins(wanted, QPageLayout::Millimeter))
        return true;
    if (message) {
        QString text;
        // The temporary QDebug writes into text and is gone at the end of the statement, so the
        // string is complete before it is assigned.
        QDebug(&text) << "Konnte die Raender nicht setzten: " << wanted
                      << ". Ist das Papier des Druckers kleiner als das in den Vorlaufdaten angegebene Format?"
                      << "Drucker-Layout:" << device.pageLayout() << "Papiergroesse:" << device.pageLayout().pageSize()
                      << ", Vorlauf ohne Raender:" << m_printableWidth << "mm x" << m_printableHeight << "mm.";
        *message = text;
    }
    return false;
}

void PrintRunHeader::installDeviceUnits(GlobalContext &context, const GlobalContext &source, quint8 flags, int dpi,
                                        const QSizeF &pixels, const QSizeF &sizeMm, const QSizeF &availableMm)
{
    ZWQbcrbhwinfo record(source.getHardwareInfo());
    // The source's record may still be the absent one (length 0): the copy is a real record.
    record.setValue<quint32>(0, HwRecordSize);
    // A device that reports no resolution is treated as 600 dpi, which also keeps the division
    // below away from zero. 600 dpi gives 25.4 / 600, about 0.0423 mm per pixel, used for both
    // axes.
    const double resolution = dpi > 0 ? double(dpi) : 600.0;
    const double mmPerPixel = 25.4 / resolution;
    record.setValue<quint8>(HwFlags, flags);
    record.setValue<double>(HwDpiX, resolution);
    record.setValue<double>(HwDpiY, resolution);
    record.setValue<double>(HwMmPerPixelX, mmPerPixel);
    record.setValue<double>(HwMmPerPixelY, mmPerPixel);
    record.setValue<double>(HwPixelWidth, pixels.width());
    record.setValue<double>(HwPixelHeight, pixels.height());
    record.setValue<double>(HwWidthMm, sizeMm.width());
    record.setValue<double>(HwHeightMm, sizeMm.height());
    record.setValue<double>(HwAvailableWidthMm, availableMm.width());
    record.setValue<double>(HwAvailableHeightMm, availableMm.height());
    // The record has to be in the context before the refresh, which rebuilds what depends on the
    // units.
    context.setModel(GlobalContext::HardwareInfo, &record, false);
    context.refreshUnitModels();
}
