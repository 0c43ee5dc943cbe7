#pragma once

#include "records/bcalltyp.h"

#include <QList>
#include <QMetaType>
#include <QReadWriteLock>
#include <QSharedPointer>

// Commands to be sent together as one package group, each in a 16,384-byte buffer of its own.
// A value type: copies share the buffers, which live as long as any group (or sender) holds
// them; a buffer never changes once added. Every operation takes the group's own lock, so a
// group may be filled in one thread and copied or read in another.
class NetworkPackageGroupe
{
public:
    using Package = QSharedPointer<const bcallTyp>;

    NetworkPackageGroupe() = default;
    explicit NetworkPackageGroupe(const char *command);
    NetworkPackageGroupe(const NetworkPackageGroupe &other);
    NetworkPackageGroupe &operator=(const NetworkPackageGroupe &other);
    ~NetworkPackageGroupe() = default;

    // Copies one command (its lenc bytes, at most a whole buffer) into a new zeroed buffer.
    void addPackage(const char *command);
    // Adds a filled buffer as it is, shared, not copied: nothing may change it afterwards.
    void addPackage(const Package &buffer);
    // Appends the other group's buffers (shared, not copied) and its total length.
    void append(const NetworkPackageGroupe &other);
    void clear();

    int count() const;
    QList<Package> packages() const;
    int totalLength() const;
    // Always -1: the group goes out with the connection's options.
    int options() const { return -1; }

    // The bytes of a buffer that belong to its command: lenc, limited to the buffer.
    static int commandLength(const bcallTyp &package);

private:
    QList<Package> m_packages;
    int m_totalLength = 0;
    mutable QReadWriteLock m_lock;
};

Q_DECLARE_METATYPE(NetworkPackageGroupe)
