/*
 * Builds a method proxy from each entry, capping its parameter count first.
 */
#include "records/zwqsdatafkt.h"

#include "records/sdataentries.h"
#include "service/velteditor/veltmethodproxy.h"

ZWQsdataFKT::ZWQsdataFKT(const char *command) : ZWQbcsdata(command, NoTextDecoding)
{
    SdataEntries::forEach(*this, VeltMethodProxy::EntrySize, [this](char *entry) {
        // The parameter count at entry byte 161 names up to 20 parameter texts.
        quint8 &parameters = reinterpret_cast<quint8 &>(entry[161]);
        // Written through the reference, so the proxy gets an entry with the cap applied.
        parameters = std::min<quint8>(parameters, VeltMethodProxy::MaxEntryParameters);
        m_methods.append(VeltMethodProxy(entry, qint8(entry[162])));
    });
}

// Defined here, where VeltMethodProxy is a complete type.
ZWQsdataFKT::~ZWQsdataFKT() = default;

QList<VeltMethodProxy> ZWQsdataFKT::methods() const
{
    return m_methods;
}
