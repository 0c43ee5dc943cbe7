#include "view/viewers/iconedit.h"

#include "engine/dynamiczwstyle.h"
#include "model/krscon.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/zwqobject.h"
#include "service/datatransferworker.h"
#include "service/logger.h"
#include "service/transferpathguard.h"
#include "service/transfertask.h"
#include "utilitys/krsglobals.h"
#include "view/windows/customheaderbarinterface.h"
#include "zwzeit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

// bcficoedit (f/14)
constexpr int FileName = 32;
constexpr int FileNameWidth = 32;
constexpr int ServerPath = 64;
constexpr int ServerPathWidth = 256;
// bcficoeditfkt (f/15)
constexpr int EditFunction = 12;
constexpr int NewServerPath = 16;
enum EditFunctions : quint8 { Save = 16, DiscardChanges = 17, SendCheck = 18, SaveAs = 19 };
// bcsdata (s/8)
constexpr int IconDataFunction = 19;
constexpr int DataBytes = 20;
constexpr quint8 IconFirstChunk = 0x01;
constexpr quint8 IconLastChunk = 0x04;
// e/2 of the modified state and c/7 of the check
constexpr quint8 IconEditSource = 14;
constexpr int CheckSize = 32;
constexpr int CheckName = 8;
constexpr int CheckNameWidth = 16;
constexpr int CheckTime = 24;
constexpr int ConfigurationName = 64;
// Editor texts
constexpr int EditorTexts = 3;
constexpr int IconSizeText = 208;
constexpr int SaveFailedText = 174;

QString lastPart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

IconEdit::IconEdit(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context, QWidget *parent,
                   bool flag)
    : QWidget(parent), ContentWindowBase(windowNumber, appId, context, flag ? 1 : 0), m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("IconEdit ") + QString::number(windowNumber));
    if (record)
        std::memcpy(m_record.data(), record->getPackage(), size_t(std::min(record->recordSize(), RecordSize)));
    ContentWindowBase::setWindowRecord(m_record.constData() + WindowBlock);
    setVisible(false);
    setAutoFillBackground(true);
    if (context && context->getStyle())
        setStyle(context->getStyle());
    auto *layout = new QVBoxLayout(this); // owned by the window
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_picture = new QLabel(this);
    m_picture->setAlignment(Qt::AlignCenter);
    m_sizeLabel = new QLabel(this);
    if (context)
        m_sizeLabel->setToolTip(context->trl(IconSizeText, EditorTexts));
    layout->addWidget(m_picture, 1);
    layout->addWidget(m_sizeLabel);
    if (context)
        connect(context, &GlobalContext::notifyModelReceived, this, &IconEdit::processModelUpdate);
    updatePalette();
    updateFont();
}

IconEdit::~IconEdit() = default;

bool IconEdit::isFixedSize(Qt::Orientation orientation) const
{
    const quint8 flags = quint8(m_record.at(WindowBlock + WwinPlacementFlags));
    return flags & (orientation == Qt::Vertical ? 16 : 8);
}

QSize IconEdit::minimumSizeHint() const
{
    QSize hint = preferredSize();
    const QSize stored = storedSizeHint();
    if (stored.isValid() && !stored.isEmpty())
        hint = hint.expandedTo(stored);
    return hint;
}

QSize IconEdit::sizeHint() const
{
    const QSize stored = storedSizeHint();
    return stored.isValid() && !stored.isEmpty() ? stored : QWidget::sizeHint();
}

void IconEdit::issue(const QString &title, const QString &text, krsGlobals::MessageType type)
{
    emit showIssue(InteractionModel(title, text, type));
}

bool IconEdit::processIncomingData(ZWQobject *package, QString &errMessage)
{
    GlobalContext *ctx = context();
    const auto refuse = [&] {
        errMessage = ctx ? ctx->msgGroupNotProcessed(QStringLiteral("fIcoedit"), widgetId()) : QString();
        return false;
    };
    if (!package)
        return refuse();
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'g' && number == 3) {
        if (header() && header()->processButtonState(package->getPackage()))
            return true;
        errMessage = ctx ? ctx->msgUnknownElement(QStringLiteral("fIcoedit"), widgetId(), QStringLiteral("headerButton"),
                                                  package->value<qint32>(20), QString())
                         : QString();
        return false;
    }
    if (group == 'f' && number == 14)
        return processEditRecord(*package, errMessage);
    if (group == 's' && number == 8) {
        takeChunk(*package);
        return true;
    }
    if (group == 'f' && number == 15)
        return processIcoeditFunction(*package);
    if ((group == 's' && number == 10) || (group == 'd' && number == 2)) {
        if (m_worker)
            m_worker->processPackage(package);
        return true;
    }
    if (group == 'b' && number == 5) {
        bool taken = false;
        processWindowSize(*package, &taken, &errMessage);
        return taken;
    }
    return refuse();
}

void IconEdit::readPaths()
{
    const char *bytes = m_record.constData();
    m_fileName = krsGlobals::readTextField(bytes + FileName, FileNameWidth).trimmed();
    m_serverPath = krsGlobals::readTextField(bytes + ServerPath, ServerPathWidth).trimmed();
    if (CustomHeaderBarInterface *bar = header()) {
        const char *wwin = bytes + WindowBlock;
        bar->setWindowRecord(wwin, wwin + WwinButtons);
        bar->setTitelTooltip(m_serverPath);
    }
}

bool IconEdit::processEditRecord(const ZWQobject &record, QString &errMessage)
{
    std::memcpy(m_record.data(), record.getPackage(), size_t(std::min(record.recordSize(), RecordSize)));
    const quint8 function = quint8(m_record.at(WindowBlock + WwinFunction));
    switch (function) {
    case 1:
    case 6:
    case 8:
        ContentWindowBase::setWindowRecord(m_record.constData() + WindowBlock);
        readPaths();
        if (CustomHeaderBarInterface *bar = header())
            bar->setTitelTexts(m_serverPath, m_serverPath);
        open();
        return true;
    case 5:
        readPaths();
        emit showWindow();
        emit makeImportantWindow(widgetId());
        return true;
    case 2:
    case 7:
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 4:
        emit hideWindow();
        emit notifyToCloseWindow(widgetId(), false);
        return true;
    default:
        break;
    }
    errMessage = context() ? context()->msgFunctionNotImplemented(QStringLiteral("fIcoEdit"), widgetId(),
                                                                  QStringLiteral("ficoedit.wwin.fkt = ")
                                                                      + QString::number(function))
                           : QString();
    return false;
}

QString IconEdit::folder(int *problem, QString *detail) const
{
    QString path;
    QString text;
    const int answer = context() ? context()->path(path, GlobalContext::FileFolder, text) : 0;
    if (problem)
        *problem = answer;
    if (detail)
        *detail = text;
    return path;
}

void IconEdit::open()
{
    int problem = 0;
    QString detail;
    folder(&problem, &detail);
    if (problem > 0 && context())
        issue(context()->tr(problem), context()->trl(problem) + QLatin1Char(' ') + detail, krsGlobals::Warning);
    if (m_worker)
        return;
    m_worker = new DataTransferWorker(int(widgetId()), false, this, context()); // child
    m_worker->init();
    connect(m_worker, &DataTransferWorkerBase::sendPackageGroup, this, &IconEdit::sendData);
    connect(m_worker, &DataTransferWorkerBase::sendPackage, this,
            [this](const bcallTyp &package) { emit sendEvent(package); });
    if (context() && context()->getLogger())
        connect(m_worker, qOverload<QString, krsGlobals::MessageType>(&DataTransferWorkerBase::sendMessage),
                context()->getLogger(), [logger = context()->getLogger()](const QString &text,
                                                                          krsGlobals::MessageType type) {
                    logger->log(text, type);
                });
}

void IconEdit::takeChunk(const ZWQobject &record)
{
    const quint8 function = record.value<quint8>(IconDataFunction);
    if (function & IconFirstChunk) {
        m_chunks.clear();
        m_receiving = true;
        setIsModified(false);
    }
    if (m_receiving) {
        const int available = record.recordSize() - DataBytes;
        const int length = std::clamp(int(record.lenc()) - DataBytes, 0, std::max(0, available));
        m_chunks.append(record.getPackage() + DataBytes, length);
    }
    if (!(function & IconLastChunk) || !m_receiving)
        return;
    m_receiving = false;
    QBuffer buffer(&m_chunks);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage decoded = reader.read();
    m_chunks.clear();
    if (decoded.isNull()) {
        issue(QString(), QStringLiteral("Fehler beim Öffnen der Datei ") + m_fileName, krsGlobals::Warning);
        return;
    }
    m_image = decoded.convertToFormat(QImage::Format_ARGB32);
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    const int width = m_image.width();
    m_sizeLabel->setText(context() ? context()->tr(IconSizeText, EditorTexts) + QStringLiteral(": ")
                                         + QString::number(width) + QLatin1Char('x') + QString::number(width)
                                         + QStringLiteral(" px")
                                   : QString::number(width));
}

bool IconEdit::processIcoeditFunction(const ZWQobject &record)
{
    switch (record.value<quint8>(EditFunction)) {
    case Save:
        saveIcon();
        return true;
    case DiscardChanges:
        // This window does not change the icon: there is nothing to take back.
        return true;
    case SendCheck: {
        setIsModified(false);
        bcallTyp check;
        check.setHeader(CheckSize, 'c', 7);
        if (context())
            std::memcpy(check.bytes + CheckName, context()->krsCon().getPackage() + ConfigurationName, CheckNameWidth);
        put<quint32>(check, CheckTime, quint32(zwzeitNowMinutes(nullptr)));
        emit sendEvent(check);
        return true;
    }
    case SaveAs:
        m_serverPath = krsGlobals::readTextField(record.getPackage() + NewServerPath, ServerPathWidth).trimmed();
        m_fileName = lastPart(m_serverPath);
        saveIcon();
        return true;
    default:
        return false;
    }
}

void IconEdit::saveIcon()
{
    GlobalContext *ctx = context();
    int problem = 0;
    QString detail;
    const QString base = folder(&problem, &detail);
    const QString failed = ctx ? ctx->trl(SaveFailedText) : QString();
    if (problem > 0) {
        issue(ctx ? ctx->tr(SaveFailedText) : QString(),
              failed + QLatin1Char(' ') + m_fileName + QStringLiteral(". ") + detail, krsGlobals::Error);
        return;
    }
    // The server names the file; it is written into the program's file folder and nowhere else.
    const TransferPathGuard guard(base, ctx ? &ctx->pickedPaths() : nullptr);
    QString localPath;
    QString reason;
    if (base.isEmpty() || !guard.allows(base + QLatin1Char('/') + m_fileName, &localPath, &reason)) {
        issue(QString(), failed + QLatin1Char(' ') + m_fileName + QStringLiteral(": ") + reason, krsGlobals::Error);
        return;
    }
    QImageWriter writer(localPath);
    if (!writer.canWrite() || !writer.write(m_image)) {
        issue(QString(),
              failed + QLatin1Char(' ') + localPath + QStringLiteral(": ") + writer.errorString() + QLatin1Char(' ')
                  + QString::number(int(writer.error())) + QStringLiteral("(")
                  + (m_image.isNull() ? QStringLiteral("kein Bild empfangen") : QStringLiteral("Format der Endung"))
                  + QLatin1Char(')'),
              krsGlobals::Error);
        return;
    }
    TransferTask task(0, localPath, m_serverPath, int(widgetId()), 14, 5, -1, -1);
    task.plainRequest = true;
    if (m_worker)
        m_worker->addTransferTask(task, true);
}

void IconEdit::setIsModified(bool modified)
{
    m_modified = modified;
    bcallTyp event;
    event.setHeader(EventRecord::Size, 'e', 2);
    put<quint32>(event, EventRecord::Window, widgetId());
    event.bytes[EventRecord::Source] = char(IconEditSource);
    event.bytes[EventRecord::Kind] = modified ? 1 : 4;
    emit sendEvent(event);
}

void IconEdit::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                  const QString &dataName)
{
    Q_UNUSED(change)
    Q_UNUSED(dataName)
    if (type == GlobalContext::Colors)
        updatePalette();
    if (type == GlobalContext::Fonts)
        updateFont();
    emit modelChanged(type);
    update();
}
