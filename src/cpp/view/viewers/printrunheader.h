#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

class GlobalContext;
class QPagedPaintDevice;
class ZWQobject;

/// The fields of a window record (w/1) that start a print or PDF run: paper, printable area,
/// margins, the viewer bit and the two texts (file or document name, server path). It sets a
/// paged device up from them and rewrites a private context's hardware-info record so that the
/// form measures itself in the device's units.
class PrintRunHeader
{
public:
    // Window functions of the two runs and the page bits of the layout command g/1.
    static constexpr quint8 PrinterRun = 9;
    static constexpr quint8 PdfRun = 16;
    static constexpr quint32 NextPage = 0x2000;
    static constexpr quint32 LastPage = 0x4000;

    explicit PrintRunHeader(const ZWQobject &windowRecord);

    uint windowNumber() const { return m_windowNumber; }
    double leftMargin() const { return m_left; }
    double topMargin() const { return m_top; }
    double printableWidth() const { return m_printableWidth; }
    double printableHeight() const { return m_printableHeight; }
    double paperWidth() const { return m_paperWidth; }
    double paperHeight() const { return m_paperHeight; }
    bool viewerBit() const { return m_viewerBit; }
    QString title() const { return m_title; }
    QString serverPath() const { return m_serverPath; }

    /// A sheet higher than wide is portrait; any other, a square one too, landscape.
    QPageLayout::Orientation orientation() const;
    /// The sheet in portrait terms: the shorter side first.
    QPageSize pageSize() const;
    /// Right and bottom follow from the paper and the printable area.
    QMarginsF margins() const;
    /// Page size, orientation and, when a left margin is given, the margins. False when the
    /// device refused the margins; the reason is then in message.
    bool applyTo(QPagedPaintDevice &device, QString *message) const;

    /// Replaces the context's hardware-info record by a copy of the source's with the device's
    /// resolution and page sizes (millimetres), and rebuilds the context's fonts for it.
    static void installDeviceUnits(GlobalContext &context, const GlobalContext &source, quint8 flags, int dpi,
                                   const QSizeF &pixels, const QSizeF &sizeMm, const QSizeF &availableMm);

private:
    uint m_windowNumber = 0;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_printableWidth = 0.0;
    double m_printableHeight = 0.0;
    double m_paperWidth = 0.0;
    double m_paperHeight = 0.0;
    bool m_viewerBit = false;
    QString m_title;
    QString m_serverPath;
};
