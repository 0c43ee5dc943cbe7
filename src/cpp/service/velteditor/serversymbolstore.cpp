#include "service/velteditor/serversymbolstore.h"

namespace {

QString functionIdentity(const VeltMethodProxy &function)
{
    return function.name() + QChar(0) + function.parameterText();
}

void removeKeysOf(QSet<QPair<int, QString>> &keys, int editType)
{
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->first == editType)
            it = keys.erase(it);
        else
            ++it;
    }
}

} // namespace

ServerSymbolStore::ServerSymbolStore() : m_storeLock(new QReadWriteLock) {}

void ServerSymbolStore::addFunction(const VeltMethodProxy &function, int editType,
                                    bool clearFirst)
{
    QWriteLocker locker(m_storeLock.data());
    if (clearFirst && m_functions.remove(editType) > 0)
        removeKeysOf(m_functionKeys, editType);
    const QPair<int, QString> key(editType, functionIdentity(function));
    if (m_functionKeys.contains(key))
        return;
    m_functionKeys.insert(key);
    m_functions.insert(editType, function);
}

void ServerSymbolStore::addRecordDesignator(const Satzbezeichner &designator, int editType,
                                            bool clearFirst)
{
    QWriteLocker locker(m_storeLock.data());
    const QPair<int, QString> key(editType, designator.name());
    if (m_designatorKeys.contains(key))
        return;
    if (clearFirst && m_recordDesignators.remove(editType) > 0)
        removeKeysOf(m_designatorKeys, editType);
    m_designatorKeys.insert(key);
    m_recordDesignators.insert(editType, designator);
}

void ServerSymbolStore::addCallFunction(const VeltMethodProxy &function, bool clearFirst)
{
    QWriteLocker locker(m_storeLock.data());
    if (clearFirst)
        m_callFunctions.clear();
    m_callFunctions.append(function);
}

void ServerSymbolStore::clear()
{
    QWriteLocker locker(m_storeLock.data());
    m_functions.clear();
    m_recordDesignators.clear();
    m_callFunctions.clear();
    m_functionKeys.clear();
    m_designatorKeys.clear();
}

QList<VeltMethodProxy> ServerSymbolStore::getFunctions(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    return m_functions.values(editType);
}

QList<Satzbezeichner> ServerSymbolStore::getRecordDesignators(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    return m_recordDesignators.values(editType);
}

QList<VeltMethodProxy> ServerSymbolStore::getCallFunctions() const
{
    QReadLocker locker(m_storeLock.data());
    return m_callFunctions;
}

bool ServerSymbolStore::hasSymbols(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    return m_functions.contains(editType) && m_recordDesignators.contains(editType);
}
