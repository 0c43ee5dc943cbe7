#include "view/viewers/pdfframewidget.h"

#include "engine/networkapp.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/transfertask.h"
#include "utilitys/user.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QUrl>

#include <cmath>

namespace {

std::unique_ptr<GlobalContext> copyOf(const NetworkApp *app)
{
    const GlobalContext *source = app ? app->globalContext() : nullptr;
    return source ? std::make_unique<GlobalContext>(*source) : nullptr;
}

QString pageLayoutText(const QPageLayout &layout)
{
    QString text;
    QDebug(&text) << layout;
    return text.trimmed();
}

// The title names a file in the PDF folder: a name that climbs out of it or names a folder is
// not one.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

PdfFrameWidget::PdfFrameWidget(ZWQobject *record, NetworkApp *app, bool *ok, QString *errMessage, bool flag)
    : PrintRunFrame(copyOf(app), *record, app ? app->appId() : 0, flag ? 1 : 0), m_app(app)
{
    const bool ready = setUp(errMessage);
    if (ok)
        *ok = ready;
}

PdfFrameWidget::~PdfFrameWidget()
{
    endPainting();
}

bool PdfFrameWidget::fail(int number, const QString &detail, QString *errMessage)
{
    logNumber(number, krsGlobals::Error, detail);
    if (errMessage)
        *errMessage = detail.isEmpty() ? text(number) : text(number) + QLatin1Char(' ') + detail;
    return false;
}

bool PdfFrameWidget::setUp(QString *errMessage)
{
    const PrintRunHeader &run = runHeader();
    m_fileName = run.title();
    m_serverPath = run.serverPath();
    if (m_fileName.isEmpty() || m_serverPath.isEmpty())
        return fail(350, m_fileName + QLatin1Char(' ') + m_serverPath, errMessage);
    if (m_app)
        connect(this, &FrameWidget::sendEvent, m_app, [app = m_app](const bcallTyp &event) {
            emit app->sendPackage(event, -1);
        });

    GlobalContext *ctx = context();
    const QString base = ctx && ctx->getSettings()
                             ? ctx->getSettings()->value(QStringLiteral("PATHS/BasePath")).toString()
                             : QString();
    const QString folderPath = base.isEmpty() ? QDir::homePath() + QStringLiteral("/krs/pdf")
                                              : base + QStringLiteral("/pdf");
    QDir folder(folderPath);
    if (!folder.exists() && !folder.mkpath(QStringLiteral(".")))
        return fail(344, folder.absolutePath(), errMessage);
    m_outputPath = folder.absolutePath() + QLatin1Char('/') + m_fileName;
    if (!isPlainFileName(m_fileName))
        return fail(345, m_outputPath, errMessage);
    {
        QFile probe(m_outputPath);
        if (!probe.open(QIODevice::WriteOnly))
            return fail(345, m_outputPath, errMessage);
    }
    m_writer = std::make_unique<QPdfWriter>(m_outputPath);
    QString marginMessage;
    if (!run.applyTo(*m_writer, &marginMessage))
        logText(marginMessage, krsGlobals::Error);
    m_writer->setTitle(run.title());
    m_writer->setResolution(Resolution);
    if (ctx && ctx->getUser())
        m_writer->setCreator(ctx->getUser()->name());

    const QPageLayout layout = m_writer->pageLayout();
    const double mmPerPixel = 25.4 / Resolution;
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const quint8 flags = quint8(8 + (layout.orientation() == QPageLayout::Portrait ? 1 : 0) + 2);
    if (ctx && m_app && m_app->globalContext())
        PrintRunHeader::installDeviceUnits(*ctx, *m_app->globalContext(), flags, Resolution,
                                           QSizeF(std::floor(paint.width() / mmPerPixel),
                                                  std::floor(paint.height() / mmPerPixel)),
                                           paint.size(), full.size());
    logNumber(346, krsGlobals::Information,
              m_outputPath + QStringLiteral(" Dpi:") + QString::number(Resolution) + QStringLiteral(" Size:")
                  + pageLayoutText(layout));

    if (!beginPainting(m_writer.get())) {
        logNumber(347, krsGlobals::Error, QStringLiteral("QPainter::begin()==false"));
        if (errMessage)
            *errMessage = text(347);
        return false;
    }
    stopReactiveRepaint();
    if (ctx)
        resize(ctx->mmToPixelX(run.printableWidth()), ctx->mmToPixelY(run.printableHeight()));
    if (run.leftMargin() == 0.0) {
        // Without margins the server places the form relative to the sheet's corner.
        const QMargins margins = layout.marginsPixels(Resolution);
        painter()->translate(-margins.left(), -margins.top());
    }
    return true;
}

bool PdfFrameWidget::newPage()
{
    return m_writer && m_writer->newPage();
}

bool PdfFrameWidget::finishRun(QString &errMessage)
{
    bool result = true;
    if (runHeader().viewerBit())
        result = openLocalViewer(&errMessage);
    if (!m_serverPath.isEmpty())
        uploadPdf();
    return result;
}

void PdfFrameWidget::uploadPdf()
{
    TransferTask task(0, m_outputPath, m_serverPath, int(widgetId()), 27, 13, 1, 0);
    task.plainRequest = true;
    logText(QStringLiteral("Pdf:") + m_outputPath + QStringLiteral(" zum Server Senden:") + m_serverPath,
            krsGlobals::Information);
    DataTransferWorker *worker = pictureWorker();
    if (!worker)
        return;
    if (m_app)
        connect(worker, &DataTransferWorkerBase::sendPackageGroup, m_app, &NetworkApp::sendPackages,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    connect(worker, &DataTransferWorker::taskFailed, this, &PdfFrameWidget::uploadFailed, Qt::UniqueConnection);
    worker->addTransferTask(task, true);
}

void PdfFrameWidget::uploadFailed(const TransferTask &task)
{
    // The worker shares its failures with the form's pictures, and reports them to the log
    // only: the printed file that did not reach the server is told. A run has no window that
    // shows messages; its program does.
    if (task.direction != krsGlobals::Upload || task.localPath != m_outputPath)
        return;
    if (m_app)
        m_app->processShowIssue(DataTransferWorker::failureIssue(task));
}

bool PdfFrameWidget::openLocalViewer(QString *errMessage)
{
    // Made from the path, not parsed from "file:///" and the path as text: a "#" in the run's
    // title would begin a fragment and the handler would be given another file's name, and a
    // path that begins with "/" would become one that begins with "//".
    const QUrl url = QUrl::fromLocalFile(m_outputPath);
    const bool opened = QDesktopServices::openUrl(url);
    logText(QStringLiteral("localer Viewer gestartet:") + m_outputPath, krsGlobals::Information);
    // The run's failure is told as a processing error, which would name no cause without it.
    if (!opened)
        *errMessage = QStringLiteral("unable to open url:") + url.toDisplayString();
    return opened;
}
