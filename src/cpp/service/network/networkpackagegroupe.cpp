/*
 * Keeps a list of shared command buffers together with the sum of their command lengths. Both
 * change under one write lock and are copied under one read lock, so a copy's total matches its
 * list. Operations on two groups first take a snapshot of the other, release its lock, and only
 * then lock their own.
 */
#include "service/network/networkpackagegroupe.h"

#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>
#include <cstring>

NetworkPackageGroupe::NetworkPackageGroupe(const char *command)
{
    addPackage(command);
}

NetworkPackageGroupe::NetworkPackageGroupe(const NetworkPackageGroupe &other)
{
    // Only the source needs locking, as no other thread can know the new object yet.
    QReadLocker otherLock(&other.m_lock);
    m_packages = other.m_packages;
    m_totalLength = other.m_totalLength;
}

NetworkPackageGroupe &NetworkPackageGroupe::operator=(const NetworkPackageGroupe &other)
{
    if (this == &other)
        return *this;
    // Never both locks at once: two groups assigned to each other in two threads would
    // otherwise wait for each other.
    QList<Package> packages;
    int totalLength;
    {
        QReadLocker otherLock(&other.m_lock);
        packages = other.m_packages;
        totalLength = other.m_totalLength;
    }
    QWriteLocker lock(&m_lock);
    // The old buffers move into the local list, which is destroyed after the lock is released.
    m_packages.swap(packages);
    m_totalLength = totalLength;
    return *this;
}

void NetworkPackageGroupe::addPackage(const char *command)
{
    if (!command)
        return;
    QSharedPointer<bcallTyp> buffer(new bcallTyp);  // zero-filled
    // At least the header is copied, so command must have that many readable bytes even when lenc
    // is smaller; a lenc of 20,000 is cut to 16,384.
    const int length = std::max<int>(int(sizeof(bchcmd)),
                                     int(std::min<quint32>(bchcmd::fromBytes(command).lenc, bcallTyp::Size)));
    std::memcpy(buffer->bytes, command, size_t(length));

    QWriteLocker lock(&m_lock);
    m_totalLength += commandLength(*buffer);
    m_packages.append(buffer);
}

void NetworkPackageGroupe::addPackage(const Package &buffer)
{
    if (!buffer)
        return;
    QWriteLocker lock(&m_lock);
    m_totalLength += commandLength(*buffer);
    m_packages.append(buffer);
}

void NetworkPackageGroupe::append(const NetworkPackageGroupe &other)
{
    QList<Package> packages;
    int totalLength;
    {
        QReadLocker otherLock(&other.m_lock);
        packages = other.m_packages;
        totalLength = other.m_totalLength;
    }
    // Appending a group to itself works because its read lock is already released; it doubles the
    // list.
    QWriteLocker lock(&m_lock);
    m_packages.append(packages);
    m_totalLength += totalLength;
}

void NetworkPackageGroupe::clear()
{
    QWriteLocker lock(&m_lock);
    m_packages.clear();
    m_totalLength = 0;
}

int NetworkPackageGroupe::count() const
{
    QReadLocker lock(&m_lock);
    return m_packages.size();
}

QList<NetworkPackageGroupe::Package> NetworkPackageGroupe::packages() const
{
    QReadLocker lock(&m_lock);
    return m_packages;
}

int NetworkPackageGroupe::totalLength() const
{
    QReadLocker lock(&m_lock);
    return m_totalLength;
}

int NetworkPackageGroupe::commandLength(const bcallTyp &package)
{
    // Compared unsigned, so a huge lenc becomes 16,384 and not a negative int.
    return int(std::min<quint32>(package.lenc(), bcallTyp::Size));
}
