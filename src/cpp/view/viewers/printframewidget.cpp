/*
 * Prepares a printer at construction and then serves the page run that the base class drives.
 * Setup goes in a fixed order: create the printer, apply the record's page layout, select the
 * printer by default or by dialog, derive the pixel units from the selected one, begin the
 * painter, and size the form in those units. Afterwards the base calls newPage() between pages and
 * finishRun() once the painter has ended.
 */
#include "view/viewers/printframewidget.h"

#include "printmodule/printerdevice.h"
#include "service/globalcontext.h"
#include "view/viewers/printmodule.h"

#include <QDebug>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int DefaultResolution = 600;

// A null source gives a null copy, so setUp() checks the context before using it.
std::unique_ptr<GlobalContext> copyOfContext(const GlobalContext *source)
{
    return source ? std::make_unique<GlobalContext>(*source) : nullptr;
}

template <typename T>
QString debugText(const T &value)
{
    QString text;
    QDebug(&text) << value;
    return text.trimmed();
}

} // namespace

PrintFrameWidget::PrintFrameWidget(int appId, ZWQobject *record, GlobalContext *context, bool *ok,
                                   QString *errMessage, bool flag)
    : PrintRunFrame(copyOfContext(context), *record, appId, flag ? 1 : 0)
{
    // The caller's context goes along as the source of the units; the base already holds the
    // private copy that receives them.
    const bool good = setUp(context, errMessage);
    if (ok)
        *ok = good;
}

PrintFrameWidget::~PrintFrameWidget()
{
    // Needed here although the base destructor does it too: m_printer is destroyed before the base
    // destructor runs, and the painter must end while its device still exists.
    endPainting();
}

int PrintFrameWidget::chooseResolution(const QList<int> &supported)
{
    // No reported resolution, or 72 alone, gives the default of 600.
    if (supported.isEmpty() || (supported.size() == 1 && supported.first() == 72))
        return DefaultResolution;
    // The highest reported value, capped at 600: {150, 300} gives 300, {300, 1200} gives 600.
    return std::min(*std::max_element(supported.begin(), supported.end()), DefaultResolution);
}

bool PrintFrameWidget::setUp(const GlobalContext *source, QString *errMessage)
{
    QString moduleError;
    m_printer = PrintModule::createPrinter(moduleError);
    if (!m_printer) {
        logNumber(340, krsGlobals::Error, moduleError);
        if (errMessage)
            *errMessage = text(340) + QLatin1Char(' ') + moduleError;
        return false;
    }
    const PrintRunHeader &run = runHeader();
    QString marginMessage;
    if (!run.applyTo(*m_printer->device(), &marginMessage))
        logText(marginMessage, krsGlobals::Error);
    m_printer->setDocName(run.title());
    // Provisional: it is replaced once the printer is selected and its supported resolutions can
    // be asked for.
    m_printer->setResolution(1200);

    bool accepted = false;
    if (run.viewerBit()) {
        if (!m_printer->selectDefaultPrinter()) {
            logNumber(349, krsGlobals::Error, QString());
            if (errMessage)
                *errMessage = text(349);
            return false;
        }
        accepted = true;
    } else {
        const QPageLayout layout = m_printer->pageLayout();
        logText(QStringLiteral("printframe: Drucker Auswahl Dialog gestartet ") + run.title()
                    + QStringLiteral(" Drucker-Layout: ") + debugText(layout) + QStringLiteral(" Papiergroesse: ")
                    + debugText(layout.pageSize()) + QStringLiteral(" , Vorlauf ohne Raender: ")
                    + QString::number(run.printableWidth()) + QStringLiteral(" mm x ")
                    + QString::number(run.printableHeight()) + QStringLiteral(" mm."),
                krsGlobals::Information);
        accepted = m_printer->execDialog(run.title());
    }
    // Returns before beginPainting(), so a cancelled dialog is no error and still leaves the run
    // not painting.
    if (!accepted || !m_printer->isValid())
        return true;

    const int resolution = chooseResolution(m_printer->supportedResolutions());
    m_printer->setResolution(resolution);
    // At 600 dpi one pixel is about 0.0423 mm, so a paint width of 190 mm becomes about 4488
    // pixels.
    const double mmPerPixel = 25.4 / resolution;
    const QRectF page = m_printer->pageRectMillimetres();
    const QRectF paper = m_printer->paperRectMillimetres();
    const QRectF paint = m_printer->pageLayout().paintRect(QPageLayout::Millimeter);
    // Base value 8, plus 1 for portrait and 2 for colour: a portrait colour page gives 11, a
    // landscape page without colour 8.
    const quint8 flags = quint8(8 + (m_printer->pageLayout().orientation() == QPageLayout::Portrait ? 1 : 0)
                                + (m_printer->printsInColour() ? 2 : 0));
    GlobalContext *ctx = context();
    if (ctx && source)
        PrintRunHeader::installDeviceUnits(*ctx, *source, flags, resolution,
                                           QSizeF(paint.width() / mmPerPixel, paint.height() / mmPerPixel),
                                           page.size(), paper.size());

    if (!beginPainting(m_printer->device())) {
        logNumber(340, krsGlobals::Error, QStringLiteral("QPainter::begin()==false"));
        if (errMessage)
            *errMessage = text(340);
        return false;
    }
    // Must follow installDeviceUnits(), so that the millimetres of the run are converted with the
    // printer's units.
    if (ctx)
        resize(ctx->mmToPixelX(run.printableWidth()), ctx->mmToPixelY(run.printableHeight()));
    // Scaling before translating means the shift below is scaled as well: 100 pixels move the
    // origin by 100.1.
    painter()->scale(1.001, 1.001);
    if (run.leftMargin() == 0.0) {
        // With a zero left margin the origin moves from the page rectangle's corner back to that
        // of the sheet.
        const QRectF pixels = m_printer->pageRectPixels();
        painter()->translate(-pixels.left(), -pixels.top());
    }
    logNumber(343, krsGlobals::Information,
              m_printer->printerName() + QStringLiteral(" Dpi:") + QString::number(resolution)
                  + QStringLiteral(" Size:") + debugText(page) + QLatin1Char(' ')
                  + debugText(m_printer->pageLayout()));
    return true;
}

bool PrintFrameWidget::newPage()
{
    // Reached only while a run is painting, so m_printer has been set.
    return m_printer->device()->newPage();
}

bool PrintFrameWidget::finishRun(QString &errMessage)
{
    Q_UNUSED(errMessage)
    return true;
}
