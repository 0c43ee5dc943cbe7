#pragma once

#include "records/bchcmd.h"
#include "service/network/compressionbuffer.h"
#include "service/network/recordfactory.h"
#include "utilitys/interactionmodel.h"

#include <QObject>

#include <atomic>
#include <vector>

class CrypterInterface;
class DispatcherInterface;
class GlobalContext;
struct PackageGroupHeader;

// The package-group side of a connection: builds the payload of a group for sending
// (compress, cipher, header) and opens a received one (decipher, inflate, split into commands,
// make record objects, hand them to the dispatcher). Lives and works in the connection's thread;
// only setDispatcher may be called from another thread.
class PackageGroupProcessor : public QObject
{
    Q_OBJECT

public:
    // Bits of a connection's options that concern the group.
    enum Option { EncryptOption = 1, CompressOption = 2 };
    enum Result {
        GroupProcessed,  // split and dispatched, possibly with reports about single commands
        GroupDropped,    // could not be deciphered or inflated; nothing was dispatched
        StreamBroken     // the header claims impossible lengths: the stream cannot be trusted
    };

    PackageGroupProcessor(GlobalContext *context, int applicationNumber, QObject *parent = nullptr);
    ~PackageGroupProcessor() override;

    // Not owned; null means the connection has no cipher.
    void setCipher(CrypterInterface *cipher);
    void setDispatcher(DispatcherInterface *dispatcher);
    DispatcherInterface *dispatcher() const;
    RecordFactory &recordFactory() { return m_factory; }

    // payload holds the commands, concatenated; on success it is the whole group, header first.
    // options -1 means connectionOptions. With the encrypt option and no ready cipher the group
    // is refused (an issue, false) rather than sent in clear.
    bool buildPackageGroup(QByteArray &payload, int options, int connectionOptions);
    // False, with an issue, for a header whose lengths exceed PackageGroupHeader::MaxLength; the
    // connection must then give up the stream.
    bool checkHeader(const PackageGroupHeader &header);
    // payload holds the sentLength bytes that followed the header on the stream.
    Result processPackageGroup(const PackageGroupHeader &header, QByteArray &payload);
    // Records handed to the dispatcher so far, refused ones included.
    quint64 recordsDispatched() const { return m_recordsDispatched; }

signals:
    void showIssue(InteractionModel issue);

private:
    void splitCommands(const QByteArray &payload, int end);
    // Hands the records made of one group to the dispatcher.
    void dispatchRecords();
    // The commands of one group that could not be made into records, as one issue.
    void reportBadCommands(int count, const QString &first);

    struct MadeRecord
    {
        ZWQobject *record;
        bchcmd header;
    };
    // Entries the list of a group's records keeps for the next group at most.
    static constexpr size_t KeptRecords = 65536;

    CompressionBuffer m_compression;
    // The records of the group being split, not yet dispatched.
    std::vector<MadeRecord> m_made;
    CrypterInterface *m_cipher = nullptr;
    quint64 m_recordsDispatched = 0;
    std::atomic<DispatcherInterface *> m_dispatcher{nullptr};
    RecordFactory m_factory;
};
