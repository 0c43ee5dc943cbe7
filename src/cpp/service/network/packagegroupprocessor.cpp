/*
 * Frames outgoing commands into one group and takes received groups apart again. Building
 * compresses, ciphers and then puts the header in front; opening checks the lengths, deciphers,
 * inflates, cuts the bytes into commands and has the factory make a record of each. Those records
 * gather in m_made until the walk over the group ends, and then go one by one to the dispatcher in
 * force at that moment. The cipher must be set and ready before a ciphered group is built or
 * opened. Faults are reported through showIssue, while the result tells the caller whether the
 * stream can go on.
 */
#include "service/network/packagegroupprocessor.h"

#include "records/bchcmd.h"
#include "records/zwqobject.h"
#include "service/crypterinterface.h"
#include "service/network/packagegroupheader.h"
#include "utilitys/dispatcherinterface.h"
#include "utilitys/krsglobals.h"

#include <QMutexLocker>
#include <QScopeGuard>
#include <QtEndian>

namespace {

const QString ProcessingTitle = QStringLiteral("Fehler bei Verarbeitung");
const QString NoCipherDetails = QStringLiteral("No Encryption no Service or not initialized");

// Names a command for a message: group 'g' with number 27 gives "cmgr = g cmd = 27.".
QString recordCoordinates(const bchcmd &header)
{
    return QStringLiteral("cmgr = ") + QChar::fromLatin1(header.cmgr) + QStringLiteral(" cmd = ")
        + QString::number(header.cmd) + QLatin1Char('.');
}

} // namespace

PackageGroupProcessor::PackageGroupProcessor(GlobalContext *context, int applicationNumber, QObject *parent)
    : QObject(parent), m_factory(context, applicationNumber)
{
}

PackageGroupProcessor::~PackageGroupProcessor() = default;

void PackageGroupProcessor::setCipher(CrypterInterface *cipher)
{
    m_cipher = cipher;
}

// The pointer is atomic because dispatchRecords loads it in the connection's thread while another
// thread may replace it. A record whose dispatcher was already loaded still goes to the previous
// one.
void PackageGroupProcessor::setDispatcher(DispatcherInterface *dispatcher)
{
    m_dispatcher.store(dispatcher);
}

DispatcherInterface *PackageGroupProcessor::dispatcher() const
{
    return m_dispatcher.load();
}

// Works on payload in place. For example, 100 bytes that deflate to 60 and are padded to 64 by the
// cipher leave as 76 bytes, with plainLength 100, sentLength 64 and both flags set.
bool PackageGroupProcessor::buildPackageGroup(QByteArray &payload, int options, int connectionOptions)
{
    if (options < 0)
        options = connectionOptions;

    PackageGroupHeader header;
    // Taken before compression and padding change the size; the receiver needs it to inflate and
    // to find the end of the commands.
    header.plainLength = quint32(payload.size());

    // Checked before anything touches payload, so a refused group leaves the caller's bytes as
    // they were.
    const bool encrypt = options & EncryptOption;
    if (encrypt && !(m_cipher && m_cipher->isReady())) {
        // Sending in clear what the session agreed to cipher would expose it on the wire.
        emit showIssue(InteractionModel(ProcessingTitle,
                                        QStringLiteral("Nachricht kann nicht verschlüsselt werden und wird nicht gesendet."),
                                        krsGlobals::Error, NoCipherDetails, QStringLiteral(__FILE__), __LINE__));
        return false;
    }
    // A group that does not compress into its own length + 16 bytes goes out as it is.
    if ((options & CompressOption) && m_compression.compress(payload, payload.size()) == 0)
        header.flags |= PackageGroupHeader::Compressed;
    // Ciphering comes after compression because processPackageGroup undoes the steps in the
    // opposite order, and ciphered bytes would hardly compress.
    if (encrypt) {
        m_cipher->encrypt(payload);
        header.flags |= PackageGroupHeader::Ciphered;
    }
    // Measured after both steps but before the header goes in front, so the 12 header bytes are
    // not counted.
    header.sentLength = quint32(payload.size());
    payload.prepend(header.toByteArray());
    return true;
}

// Both lengths may be at most 67108864, that value included, so the conversions of plainLength and
// sentLength to int further on lose nothing.
bool PackageGroupProcessor::checkHeader(const PackageGroupHeader &header)
{
    if (header.isWithinLimits())
        return true;
    emit showIssue(InteractionModel(QStringLiteral("Ungültige Länge der Paketgruppe: gesendet/entpackt/max=")
                                        + QString::number(header.sentLength) + QLatin1Char('/')
                                        + QString::number(header.plainLength) + QLatin1Char('/')
                                        + QString::number(PackageGroupHeader::MaxLength),
                                    krsGlobals::ConnectionError, QStringLiteral(__FILE__), __LINE__));
    return false;
}

// Changes payload in place. GroupDropped concerns this group alone: its bytes have already been
// taken off the stream, so the next header can still be read.
PackageGroupProcessor::Result PackageGroupProcessor::processPackageGroup(const PackageGroupHeader &header,
                                                                         QByteArray &payload)
{
    if (!checkHeader(header))
        return StreamBroken;

    if (header.isCiphered()) {
        if (!m_cipher || !m_cipher->isReady()) {
            emit showIssue(InteractionModel(ProcessingTitle,
                                            QStringLiteral("Empfangene Nachricht kann nicht entctyptet werden."),
                                            krsGlobals::Error, NoCipherDetails, QStringLiteral(__FILE__), __LINE__));
            return GroupDropped;
        }
        m_cipher->decrypt(payload);
    }

    if (header.isCompressed()) {
        // The inflater must not be told of more bytes than payload holds, so the smaller of the
        // claimed and the actual size counts. The comparison is made in 64 bits because one side
        // is unsigned.
        const int sent = int(qMin<qint64>(header.sentLength, payload.size()));
        const int error = m_compression.uncompress(payload, sent, int(header.plainLength));
        if (error != 0) {
            emit showIssue(InteractionModel(ProcessingTitle,
                                            QStringLiteral("Empfangene Nachricht kann nicht entpackt werden."),
                                            krsGlobals::Error,
                                            QStringLiteral("Decompress ZLib Errorcode ") + QString::number(error),
                                            QStringLiteral(__FILE__), __LINE__));
            return GroupDropped;
        }
    }

    // The commands fill the first plain-length bytes; a ciphered group carries up to 15 bytes
    // of zero padding after them, which are not a command.
    int end = payload.size();
    // With 40 bytes of commands ciphered to 48, end becomes 40. The 8 zero bytes left over would
    // otherwise be read as a command of length 0 and reported.
    if (header.isCiphered())
        end = int(qMin<qint64>(end, header.plainLength));
    splitCommands(payload, end);
    return GroupProcessed;
}

// Walks the group by each command's own lenc: lengths 24 and 16 give commands at offsets 0 and 24,
// and the loop ends at 40. A wrong length ends the walk, since the start of the next command is
// then unknown.
void PackageGroupProcessor::splitCommands(const QByteArray &payload, int end)
{
    const char *bytes = payload.constData();
    qint64 offset = 0;
    // Both report variables are declared ahead of the guard, which reads them on every way out;
    // locals declared after it are already destroyed by then.
    int badCommands = 0;
    QString firstBad;
    // The records made so far go out even when a bad command ends the group early.
    const auto report = qScopeGuard([&] {
        dispatchRecords();
        reportBadCommands(badCommands, firstBad);
    });
    while (end - offset > 0) {
        const qint64 remaining = end - offset;
        if (remaining < qint64(sizeof(bchcmd))) {
            emit showIssue(InteractionModel(QStringLiteral("Paket zu kurz für den Header: ist/min")
                                                + QString::number(remaining) + QStringLiteral("/8"),
                                            krsGlobals::ConnectionError, QString()));
            return;
        }
        const bchcmd header = bchcmd::fromBytes(bytes + offset);
        // A length below the header size cannot be right, and with 0 the offset would stand still
        // and the loop would not end.
        if (header.lenc < sizeof(bchcmd)) {
            emit showIssue(InteractionModel(QStringLiteral("Ungültige Kommandolänge empfangen: bchcmd.lenc/BCHCMD_SIZE=")
                                                + QString::number(header.lenc) + QStringLiteral("/8"),
                                            krsGlobals::ConnectionError, QString()));
            return;
        }
        // The factory reads the whole command, so all lenc bytes must lie inside the group before
        // it is called.
        if (remaining < qint64(header.lenc)) {
            emit showIssue(InteractionModel(QStringLiteral("Paket zu kurz: ist/Länge laut Header")
                                                + QString::number(remaining) + QLatin1Char('/')
                                                + QString::number(header.lenc),
                                            krsGlobals::ConnectionError, QString()));
            return;
        }

        int error = 0;
        ZWQobject *record = m_factory.createPackage(bytes + offset, &error);
        // A command of unknown type still has a valid length, so it is counted and skipped, and
        // the commands behind it are made as usual.
        if (error != 0) {
            // One report per group: a group of a million bad commands must not become a
            // million messages.
            if (badCommands++ == 0) {
                if (error == RecordFactory::UnknownCommand)
                    firstBad = QStringLiteral("Das Kommando wurde noch nicht implementiert. ");
                else if (error == RecordFactory::UnknownGroup)
                    firstBad = QStringLiteral("Das Packet hat eine unbekannte Packetgruppe. ");
                else
                    firstBad = QStringLiteral("Das packet konnte aus unbekannten Gründen nicht erstellt werden. ");
                firstBad += recordCoordinates(header);
            }
        } else {
            // Error 0 may come with a null record when memory ran out. It is listed all the same,
            // and the stored header lets the refusal message name the command.
            m_made.push_back({record, header});
        }
        offset += header.lenc;
    }
}

// The count includes the command described in first: 3 bad commands give the first one's text
// followed by a total of 3.
void PackageGroupProcessor::reportBadCommands(int count, const QString &first)
{
    if (count == 0)
        return;
    QString text = first;
    if (count > 1)
        text += QStringLiteral(" Die Paketgruppe enthielt insgesamt ") + QString::number(count)
            + QStringLiteral(" fehlerhafte Kommandos.");
    emit showIssue(InteractionModel(QStringLiteral("Fehler beim Packet erstellen"), text, krsGlobals::Error));
}

void PackageGroupProcessor::dispatchRecords()
{
    if (m_made.empty())
        return;
    m_recordsDispatched += m_made.size();
    // The dispatcher is read for every record: one put in place while a group is handed over
    // (an application instance taking over the login connection) receives the rest of it.
    std::vector<MadeRecord> refused;
    for (const MadeRecord &made : m_made) {
        DispatcherInterface *dispatcher = m_dispatcher.load();
        if (!dispatcher) {
            // Refused records are only collected here; they are deleted and reported after the
            // loop, so no slot of showIssue runs while a queue mutex is held.
            refused.push_back(made);
            continue;
        }
        // Held for one record at a time and released at the end of each pass, because the next
        // record may go to another dispatcher with its own mutex.
        QMutexLocker lock(&dispatcher->queueMutex());
        if (!dispatcher->dispatch(made.record))
            refused.push_back(made);
    }
    m_made.clear();
    // clear() keeps the memory, so one huge group would hold it for good. Swapping with an empty
    // vector gives it back once the capacity passes 65536 entries.
    if (m_made.capacity() > KeptRecords)
        std::vector<MadeRecord>().swap(m_made);
    for (const MadeRecord &made : refused) {
        // A dispatcher refuses only a null record; anything else it refused would have no owner.
        delete made.record;
        emit showIssue(InteractionModel(QStringLiteral("Package rejected by Dispatcher! Header details: lenc:")
                                            + QString::number(made.header.lenc)
                                            + krsGlobals::commandName(uchar(made.header.cmgr), made.header.cmd)
                                            + QStringLiteral(" cms: ") + QString::number(made.header.cms)
                                            + QStringLiteral(" cmfl: ") + QString::number(made.header.cmfl)
                                            + QLatin1Char('.'),
                                        krsGlobals::ConnectionError, QStringLiteral(__FILE__), __LINE__));
    }
}
