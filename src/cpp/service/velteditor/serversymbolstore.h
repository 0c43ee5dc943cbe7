#pragma once

#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/veltmethodproxy.h"

#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>

// The predefined functions and record designators the server lists per edit type, and the
// functions scripts call. Any thread may call it; every read returns a copy, newest first per
// edit type.
class ServerSymbolStore
{
public:
    ServerSymbolStore();

    // Adds the function unless an equal one is stored for the edit type; clearFirst drops the
    // edit type's functions before.
    void addFunction(const VeltMethodProxy &function, int editType, bool clearFirst);
    // A designator already stored for the edit type changes nothing (not even clearFirst).
    void addRecordDesignator(const Satzbezeichner &designator, int editType, bool clearFirst);
    void addCallFunction(const VeltMethodProxy &function, bool clearFirst);
    void clear();

    QList<VeltMethodProxy> getFunctions(int editType) const;
    QList<Satzbezeichner> getRecordDesignators(int editType) const;
    QList<VeltMethodProxy> getCallFunctions() const;
    // Both functions and designators of the edit type have arrived.
    bool hasSymbols(int editType) const;

private:
    QSharedPointer<QReadWriteLock> m_storeLock;
    QMultiMap<int, VeltMethodProxy> m_functions;
    QMultiMap<int, Satzbezeichner> m_recordDesignators;
    QList<VeltMethodProxy> m_callFunctions;
    // (edit type, identity) of what the maps hold, so that an answer of a hundred thousand
    // entries is not compared entry by entry: a function's identity is its name and parameter
    // text, a designator's its name.
    QSet<QPair<int, QString>> m_functionKeys;
    QSet<QPair<int, QString>> m_designatorKeys;
};
