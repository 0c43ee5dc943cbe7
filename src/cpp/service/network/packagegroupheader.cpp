/*
 * Converts a group header between its three fields and three consecutive little-endian 32-bit
 * values at offsets 0, 4 and 8, whatever the machine's byte order. Callers must pass a pointer to
 * at least 12 bytes.
 */
#include "service/network/packagegroupheader.h"

#include <QByteArray>
#include <QtEndian>

PackageGroupHeader PackageGroupHeader::fromBytes(const char *bytes)
{
    PackageGroupHeader header;
    header.sentLength = qFromLittleEndian<quint32>(bytes);
    header.plainLength = qFromLittleEndian<quint32>(bytes + 4);
    header.flags = qFromLittleEndian<quint32>(bytes + 8);
    return header;
}

void PackageGroupHeader::toBytes(char *bytes) const
{
    qToLittleEndian<quint32>(sentLength, bytes);
    qToLittleEndian<quint32>(plainLength, bytes + 4);
    qToLittleEndian<quint32>(flags, bytes + 8);
}

QByteArray PackageGroupHeader::toByteArray() const
{
    QByteArray bytes(Size, '\0');
    toBytes(bytes.data());
    return bytes;
}
