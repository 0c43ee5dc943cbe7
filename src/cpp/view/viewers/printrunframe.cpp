/*
 * Turns a stream of form commands into pages. Each package first goes through FrameWidget, which
 * updates the form; a g/1 command with the next-page or last-page bit then renders the form with
 * the painter that beginPainting() opened. After the last page the painter is ended and
 * finishRun() called, otherwise newPage() moves the device on. A subclass must therefore have
 * begun painting before the first page command arrives.
 */
#include "view/viewers/printrunframe.h"

#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "service/logger.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>

namespace {

constexpr int CommandFunction = 8; // g/1: the function mask

} // namespace

// The base is initialised first and takes the raw pointer before the move; the move changes only
// the owner, so that pointer stays valid.
PrintRunFrame::PrintRunFrame(std::unique_ptr<GlobalContext> context, const ZWQobject &record, int appId,
                             int flag)
    : FrameWidget(record.value<quint32>(48), appId, context.get(), flag),
      m_context(std::move(context)),
      m_header(record)
{
    // The window record starts 48 bytes into the package, where the window number was read above.
    setWindowRecord(record.getPackage() + 48);
}

PrintRunFrame::~PrintRunFrame()
{
    // Does nothing if a subclass destructor already ended the painter, because endPainting()
    // leaves it null.
    endPainting();
    // The form's elements use the context while they go; an owned context goes after them.
    clearFormNow();
}

GlobalContext *PrintRunFrame::takePrivateContext()
{
    // Ownership passes to the caller; the context itself lives on, so the pointer given to the
    // base remains usable.
    return m_context.release();
}

bool PrintRunFrame::beginPainting(QPaintDevice *device)
{
    m_painter = std::make_unique<QPainter>();
    // A null device or a failed begin() leaves m_painting false, and page commands then update the
    // form without rendering.
    m_painting = device && m_painter->begin(device);
    return m_painting;
}

void PrintRunFrame::endPainting()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
}

void PrintRunFrame::logText(const QString &message, krsGlobals::MessageType type) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(message, type);
}

void PrintRunFrame::logNumber(int number, krsGlobals::MessageType type, const QString &detail) const
{
    if (GlobalContext *ctx = context(); ctx && ctx->getLogger())
        ctx->getLogger()->log(number, type, detail);
}

QString PrintRunFrame::text(int number) const
{
    // Without a context the bare number stands in for the message, such as "341".
    return context() ? context()->trl(number) : QString::number(number);
}

bool PrintRunFrame::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!FrameWidget::processIncomingData(package, errMessage))
        return false;
    // Other commands, and packages of a run that is not painting, are complete once the base has
    // handled them.
    if (!m_painting || !m_painter || package->cmgr() != 'g' || package->cmd() != 1)
        return true;
    if (stopsRepaintOnEveryCommand())
        stopReactiveRepaint();
    const quint32 function = package->value<quint32>(CommandFunction);
    // Either bit is enough to print; a command with neither only changes the form.
    if (!(function & (PrintRunHeader::NextPage | PrintRunHeader::LastPage)))
        return true;
    return renderPage(function, errMessage);
}

void PrintRunFrame::renderForm()
{
    // The frame and the scroll areas of every layout fill themselves with the screen's window
    // colours; backgrounds the design asks for are drawn by the layouts and elements.
    QList<QWidget *> filled;
    QList<QWidget *> widgets = findChildren<QWidget *>();
    // findChildren() leaves out the frame itself, which fills its background too.
    widgets.prepend(this);
    for (QWidget *widget : widgets) {
        if (widget->autoFillBackground()) {
            filled.append(widget);
            widget->setAutoFillBackground(false);
        }
    }
    // DrawChildren without DrawWindowBackground keeps the frame's own background off the page.
    render(m_painter.get(), QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    // Only the widgets changed above are switched back; the others never had the fill.
    for (QWidget *widget : filled)
        widget->setAutoFillBackground(true);
}

bool PrintRunFrame::renderPage(quint32 function, QString &errMessage)
{
    // The form held its updates back for the command; the page shows it as it is now.
    setUpdatesEnabled(true);
    checkContentFits(size(), true);
    ++m_pages;
    const QString page = pageLogText() + QLatin1Char(' ') + QString::number(m_pages);
    logText(page, krsGlobals::Debug);
    renderForm();
    logText(page + QStringLiteral("... fertig"), krsGlobals::Debug);
    stopDelayedReorder();

    bool result = true;
    if (function & PrintRunHeader::LastPage) {
        // Ended before finishRun(), because the output is complete only after end() and a subclass
        // may pass the file on there.
        if (m_painter->end()) {
            logText(endLogText(), krsGlobals::Information);
            result = finishRun(errMessage);
        } else {
            logText(QStringLiteral("Fehler beim Beenden des Druckens: QPainter::end() liefert false"),
                    krsGlobals::Error);
            errMessage = text(341);
            result = false;
        }
    } else if (!newPage()) {
        logText(QStringLiteral("Fehler beim Seitenwechsel: QPrinter::newPage() liefert false"), krsGlobals::Error);
        errMessage = text(342);
        result = false;
    }
    // Pending events run here, before the caller sees the result, so handlers may act on the form
    // in between.
    QCoreApplication::processEvents();
    return result;
}
