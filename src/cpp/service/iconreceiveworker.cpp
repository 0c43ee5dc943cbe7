/*
 * Puts icons together from received records, hands them to the icon container and lets a timer
 * drive the saving of the container's cache. processPackage passes an s/6 header to processHeader
 * and a d/1 chunk to processChunk; the header that announces an icon has to come before its
 * chunks. m_current and m_data hold the icon in progress, while m_refusing marks a refused icon
 * whose chunks are passed over. The chunk with flag byte 0 completes the icon and starts the save
 * timer. That timer is created by init, so nothing is saved before init has run.
 */
#include "service/iconreceiveworker.h"

#include "model/iconcacheentry.h"
#include "model/iconcontainer.h"
#include "model/iconimagereader.h"
#include "records/bcalltyp.h"
#include "records/zwqobject.h"
#include "utilitys/krsglobals.h"

#include <QImage>
#include <QThread>
#include <QTimer>

#include <cstring>

namespace {

// s/6 bcsicon, the icon header.
constexpr int HeaderStatus = 8;
constexpr int HeaderSize = 10;
// The text fields lie back to back: the name takes bytes 24 to 55 and the message bytes 56 to 311.
// A changed width therefore moves whatever follows.
constexpr int HeaderName = 24;
constexpr int HeaderNameWidth = 32;
constexpr int HeaderMessage = 56;
constexpr int HeaderMessageWidth = 256;
constexpr quint8 StatusFollows = 0;
constexpr quint8 StatusNotAvailable = 1;
constexpr quint8 StatusCurrent = 2;
constexpr quint8 StatusRenewAll = 3;

// d/1 bcddata: the data follow the command header; its flag byte gives the chunk's role.
constexpr int ChunkData = 8;
// Tested as a bit, unlike the flag byte 0 of the last chunk. Any other nonzero flag byte means
// that more chunks follow.
constexpr quint8 BCH_DATA_ERR = 2;

// c/7 bccicocheck.
constexpr int CheckSize = 32;
constexpr int CheckModelName = 8;
constexpr int CheckModelNameWidth = 16;
constexpr int CheckTime = 24;

constexpr int SaveInterval = 1000;
constexpr int IconsPerSave = 20;

constexpr int TextIconNotReady = 164;
constexpr int TextUnknownStatus = 165;
constexpr int TextNoHeader = 166;

bool isRecord(const ZWQobject *package, char group, quint8 number)
{
    return package && package->cmgr() == group && package->cmd() == number;
}

// The texts of s/6 are UTF-8, whatever the session's code page: read in that code page, a name
// outside ASCII would become another name, and the file of another name.
QString fieldText(const ZWQobject *record, int offset, int width)
{
    QString text = krsGlobals::readTextFieldUtf8(record->getPackage() + offset, width);
    krsGlobals::chopTrailingSpaces(text);
    return text;
}

} // namespace

IconReceiveWorker::IconReceiveWorker(IconContainer *container, QObject *parent)
    : DataTransferWorkerBase(parent), m_container(container)
{
    setObjectName(QStringLiteral("Icons receiver"));
    if (m_container)
        connect(m_container, &IconContainer::notifySaveIconsEnabled, this,
                &IconReceiveWorker::processSaveIconsEnabled);
}

// The container is not owned here, so its pointer is just dropped; an unfinished icon goes with
// the worker.
IconReceiveWorker::~IconReceiveWorker()
{
    m_data.clear();
    m_current.reset();
    m_container = nullptr;
}

ThreadSafeDataInterface::ProcessReturnCode IconReceiveWorker::canProcessData(ZWQobject *package)
{
    if (isRecord(package, 'd', 1) || isRecord(package, 's', 6))
        return TakenEndOffer;
    return NotTaken;
}

void IconReceiveWorker::init()
{
    DataTransferWorkerBase::init();
    if (m_container)
        m_container->clearIcons();
    // A repeated init keeps the existing timer. The timer is not started here but by the first
    // finished icon, and it repeats until it is stopped.
    if (!m_saveTimer) {
        m_saveTimer = new QTimer(this);
        m_saveTimer->setObjectName(QStringLiteral("IconReceiveWorker::cacheSaveTimer"));
        m_saveTimer->setInterval(SaveInterval);
    }
    // Has to come after the timer exists, because the slot connects the timeout only when there is
    // a timer. A change signalled before init merely sets m_savingEnabled, and the container's
    // current state is picked up here.
    processSaveIconsEnabled(m_container && m_container->isSavingEnabled());
}

bool IconReceiveWorker::isSaveTimerActive() const
{
    return m_saveTimer && m_saveTimer->isActive();
}

void IconReceiveWorker::processPackage(ZWQobject *packages)
{
    // The handlers behind this check use m_container without testing it again.
    if (!packages || !m_container || !isAccepting())
        return;
    if (isRecord(packages, 's', 6))
        processHeader(packages);
    else if (isRecord(packages, 'd', 1))
        processChunk(packages);
}

void IconReceiveWorker::processHeader(ZWQobject *header)
{
    const quint8 status = header->value<quint8>(HeaderStatus);
    const int pixels = header->value<quint16>(HeaderSize);
    const QString name = fieldText(header, HeaderName, HeaderNameWidth);

    if ((status == StatusFollows || status == StatusNotAvailable)
        && !IconContainer::isSafeFileName(name)) {
        // The name would become a file name in the icon cache's folder.
        if (status == StatusFollows && m_current)
            abandonIcon();
        // The chunks of a refused icon still arrive. The flag makes processChunk swallow them up
        // to the last one instead of reporting each as data without a header.
        m_refusing = status == StatusFollows;
        report(InteractionModel(QStringLiteral("Icon abgelehnt"),
                                QStringLiteral("Der Iconname '") + name
                                    + QStringLiteral("' ist leer, beginnt mit \".\" oder enthält einen "
                                                     "Pfadtrenner oder ein Steuerzeichen."),
                                krsGlobals::Error));
        return;
    }

    switch (status) {
    case StatusFollows:
        emit transferStarted(krsGlobals::Download, 0, 0);
        if (m_current) {
            // The unfinished icon is given up in favour of the new one; the message names both.
            report(InteractionModel(TextIconNotReady, krsGlobals::Error,
                                    QStringLiteral("akt = '") + m_current->name()
                                        + QStringLiteral("' new = '") + name + QLatin1Char('\'')));
        }
        // Every icon starts from an empty buffer: a smaller icon must not keep the tail of a
        // larger one.
        m_data.clear();
        m_refusing = false;
        // The entry's name ends in .png in any case: "save" becomes "save.png", while "SAVE.PNG"
        // stays as it is.
        m_current = std::make_unique<IconCacheEntry>(
            name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? name
                                                                         : name + QStringLiteral(".png"));
        m_current->setSize(pixels);
        break;
    case StatusNotAvailable:
        emit sendMessage(QStringLiteral("Icon '") + name + QStringLiteral("' not available!"),
                         krsGlobals::Debug);
        if (m_container->markIconUpdated(name, QSize(pixels, pixels), QString())) {
            // The icon cache asked for it on its own: the message waits beside a window the
            // person types in.
            InteractionModel issue(QStringLiteral("Icon ") + name, fieldText(header, HeaderMessage, HeaderMessageWidth),
                                   krsGlobals::Warning);
            issue.setUnasked(true);
            emit showIssue(issue);
        }
        break;
    case StatusCurrent:
        emit sendMessage(QStringLiteral("Icon '") + name + QStringLiteral("' up to date!"),
                         krsGlobals::Debug);
        break;
    case StatusRenewAll:
        m_container->updateAllIcons(pixels);
        break;
    default:
        report(InteractionModel(TextUnknownStatus, krsGlobals::Error));
        break;
    }
}

void IconReceiveWorker::processChunk(ZWQobject *chunk)
{
    const quint8 flags = chunk->header().cmfl;
    if (m_refusing) {
        // The refused icon ends with its last chunk or with an error chunk; after that, chunks
        // count again.
        if (flags == 0 || (flags & BCH_DATA_ERR))
            m_refusing = false;
        return;
    }
    if (!m_current) {
        report(InteractionModel(TextNoHeader, krsGlobals::Error));
        return;
    }
    const quint32 lenc = chunk->lenc();
    // Checked before the length is used: a value under 8 would not even cover the command header,
    // and one above the record size would reach past the record.
    if (lenc < quint32(ChunkData) || lenc > quint32(chunk->recordSize())) {
        report(InteractionModel(QStringLiteral("Icon abgebrochen"),
                                QStringLiteral("Der Datensatz bcddata für das Icon '")
                                    + m_current->name() + QStringLiteral("' hat die Länge ")
                                    + QString::number(lenc) + QStringLiteral("."),
                                krsGlobals::Error));
        abandonIcon();
        return;
    }
    const int length = chunk->packageLength() - ChunkData;
    // An error chunk carries a message text in place of image bytes, so it must be caught before
    // the append. Unlike the header's texts, it is not read as UTF-8.
    if (flags & BCH_DATA_ERR) {
        const QString text = krsGlobals::readTextField(chunk->getPackage() + ChunkData, length);
        report(InteractionModel(QStringLiteral("Icon"), text, krsGlobals::Error,
                                QString(),
                                QLatin1Char('\'') + m_current->name()
                                    + QStringLiteral("'. bcddata.h.cmfl = BCH_DATA_ERR.")));
        abandonIcon();
        return;
    }
    // Tested before the append, so the buffer never grows past the limit; an icon of exactly
    // MaxIconBytes is still accepted.
    if (m_data.size() + length > MaxIconBytes) {
        report(InteractionModel(QStringLiteral("Icon abgebrochen"),
                                QStringLiteral("Das Icon '") + m_current->name()
                                    + QStringLiteral("' ist größer als ")
                                    + QString::number(MaxIconBytes) + QStringLiteral(" Bytes."),
                                krsGlobals::Error));
        abandonIcon();
        return;
    }
    // Busy begins with the first accepted chunk, not with the header, and holds off saving until
    // the icon is finished or abandoned.
    setWorkingState(Busy);
    m_data.append(chunk->getPackage() + ChunkData, length);
    if (flags != 0)
        return; // more chunks follow

    QString error;
    const QImage image = IconImageReader::fromData(m_data, &error);
    // Copied now because the messages below need the name after m_current has been reset or
    // released.
    const QString name = m_current->name();
    m_data.clear();
    if (image.isNull()) {
        // A decoding cut short because the thread is ending is no fault of the icon.
        if (!QThread::currentThread()->isInterruptionRequested())
            report(InteractionModel(QStringLiteral("Icon abgebrochen"),
                                    QStringLiteral("Die Daten des Icons '") + name
                                        + QStringLiteral("' sind kein lesbares Bild: ") + error,
                                    krsGlobals::Error));
        m_current.reset();
        setWorkingState(Idle);
        return;
    }
    m_current->addImage(image);
    // release() hands the entry over to the container and leaves m_current empty, so the next
    // header finds no unfinished icon.
    m_container->insertIcon(m_current.release());
    emit transferSuccessed();
    emit sendMessage(QStringLiteral("Icon '") + name + QStringLiteral(" abgeschlossen!"),
                     krsGlobals::Debug);
    setWorkingState(Idle);
    // Starting a running timer begins its interval anew. While icons finish less than 1000 ms
    // apart, saving waits until one second after the last of them.
    if (m_savingEnabled && m_saveTimer)
        m_saveTimer->start();
}

void IconReceiveWorker::abandonIcon()
{
    m_data.clear();
    m_current.reset();
    // A header without chunks has not set Busy yet, so there may be no state to take back.
    if (workingState() == Busy)
        setWorkingState(Idle);
}

void IconReceiveWorker::processSaveIconsEnabled(bool value)
{
    if (m_saveTimer) {
        // init and the container's signal can both pass true. Without UniqueConnection a second
        // true would make the slot run twice per timeout.
        if (value)
            connect(m_saveTimer, &QTimer::timeout, this,
                    &IconReceiveWorker::processSaveIconsToCache,
                    static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
        else
            disconnect(m_saveTimer, &QTimer::timeout, this,
                       &IconReceiveWorker::processSaveIconsToCache);
    }
    m_savingEnabled = value;
}

void IconReceiveWorker::processSaveIconsToCache()
{
    if (!m_container || !m_saveTimer)
        return;
    const quint32 checkTime = m_container->oldestIconTime();
    // A pending check time goes out first as a c/7 request, and saving waits for a later timeout.
    // Setting the time to 0 afterwards keeps the same request from being sent again at each tick.
    if (checkTime != 0) {
        bcallTyp request;
        request.setHeader(CheckSize, 'c', 7);
        const QByteArray name = m_container->iconModelNameField();
        // Copies up to the first zero byte, but no more than the field holds: of a 20-byte name,
        // 16 bytes go to 8 to 23, and the time at 24 stays untouched. A name that fills the field
        // has no terminator.
        std::memcpy(request.bytes + CheckModelName, name.constData(),
                    size_t(qMin(int(qstrnlen(name.constData(), uint(name.size()))),
                                CheckModelNameWidth)));
        std::memcpy(request.bytes + CheckTime, &checkTime, sizeof checkTime);
        emit sendPackage(request, -1);
        emit sendMessage(QStringLiteral("IconCheck:") + m_container->iconModelName()
                             + QLatin1Char(' ') + krsGlobals::minutesToDateText(checkTime),
                         krsGlobals::Debug);
        m_container->setOldestIconTime(0);
        m_saveTimer->start();
        return;
    }
    // Saving is put off for another interval while an icon is being received.
    if (workingState() != Idle) {
        m_saveTimer->start();
        return;
    }
    // At most IconsPerSave is passed per tick. Unless the container answers true, the timer keeps
    // running and the next portion follows after 1000 ms.
    if (m_container->saveIconsToCache(IconsPerSave))
        m_saveTimer->stop();
}

// Nothing is queued in this worker: arriving packages and the save timer drive it.
void IconReceiveWorker::startNextTask() {}

void IconReceiveWorker::abortTransfer(bool) {}

void IconReceiveWorker::report(const InteractionModel &issue)
{
    emit sendMessage(issue);
}
