/*
 * Stores what the server lists per edit type and answers look-ups by edit type and name. Next to
 * the multimaps it keeps keys and name maps that reject duplicates, and these have to change
 * together with the multimaps. Two locks guard the state: m_storeLock the stored symbols,
 * m_madeLock the lists that const readers build while holding a mere read lock. Where both are
 * needed, m_storeLock is taken first; the opposite order could deadlock.
 */
#include "service/velteditor/serversymbolstore.h"

#include "service/velteditor/proposallist.h"

namespace {

QString functionIdentity(const VeltMethodProxy &function)
{
    // The zero character keeps the parts apart: without it, "ab" with "c" and "a" with "bc" would
    // count as the same function.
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
    // The keys go with the functions: a key left behind would make the check below reject a
    // function that is no longer stored.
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
    QMap<QString, NamedDesignator> &byName = m_designatorsByName[editType];
    if (byName.contains(designator.name()))
        return;
    if (clearFirst && m_recordDesignators.remove(editType) > 0)
        byName.clear();
    const bool first = byName.isEmpty();
    const bool word = ProposalList::isWordText(designator.name());
    // The first designator starts the flag anew. After that, one name such as "a-b" turns it false
    // until the edit type is filled from empty again.
    m_wordNames[editType] = word && (first || m_wordNames.value(editType, true));
    byName.insert(designator.name(), {designator.descriptionText(), designator.typeName()});
    m_recordDesignators.insert(editType, designator);
    QMutexLocker made(&m_madeLock);
    // The list of names runs newest first, so a new designator would belong at its front; it is
    // dropped and made again on demand.
    m_madeNames.remove(editType);
    // A server sends its designators in name order: the sorted proposals grow with them, so the
    // first completion after a million arrived need not sort or walk them.
    const ProposalPair pair{designator.name(), designator.descriptionText()};
    auto sorted = m_madeSorted.find(editType);
    // With "a" and "c" held, "d" is appended; "b" drops the list, and the next
    // sortedRecordDesignators call rebuilds it from the name map.
    if (first)
        m_madeSorted.insert(editType, {pair});
    else if (sorted != m_madeSorted.end() && !sorted->isEmpty() && sorted->constLast().text < pair.text)
        sorted->append(pair);
    else if (sorted != m_madeSorted.end())
        m_madeSorted.erase(sorted);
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
    m_designatorsByName.clear();
    m_wordNames.clear();
    QMutexLocker made(&m_madeLock);
    m_madeNames.clear();
    m_madeSorted.clear();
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

QStringList ServerSymbolStore::recordDesignatorNames(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    QMutexLocker made(&m_madeLock);
    const auto found = m_madeNames.constFind(editType);
    // Several readers can wait for m_madeLock at once; the first one builds the list and the
    // others find it here.
    if (found != m_madeNames.constEnd())
        return found.value();
    QStringList names;
    for (auto it = m_recordDesignators.constFind(editType);
         it != m_recordDesignators.constEnd() && it.key() == editType; ++it)
        names.append(it.value().name());
    m_madeNames.insert(editType, names);
    return names;
}

QVector<ProposalPair> ServerSymbolStore::sortedRecordDesignators(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    QMutexLocker made(&m_madeLock);
    const auto found = m_madeSorted.constFind(editType);
    if (found != m_madeSorted.constEnd())
        return found.value();
    ++m_sortedListsMade;
    QVector<ProposalPair> pairs;
    const QMap<QString, NamedDesignator> byName = m_designatorsByName.value(editType);
    pairs.reserve(byName.size());
    // QMap iterates in key order, by the same comparison of texts that ProposalList sorts with, so
    // no sort is needed.
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
        pairs.append({it.key(), it.value().description});
    m_madeSorted.insert(editType, pairs);
    return pairs;
}

bool ServerSymbolStore::recordDesignatorNamesAreWords(int editType) const
{
    QReadLocker locker(m_storeLock.data());
    // An edit type without designators answers true, which holds trivially for an empty list.
    return m_wordNames.value(editType, true);
}

// typeName must not be null, and it keeps its value when false is returned.
bool ServerSymbolStore::findRecordDesignatorType(const QString &name, int editType, QString *typeName) const
{
    QReadLocker locker(m_storeLock.data());
    const auto byName = m_designatorsByName.constFind(editType);
    if (byName == m_designatorsByName.constEnd())
        return false;
    const auto found = byName.value().constFind(name);
    if (found == byName.value().constEnd())
        return false;
    *typeName = found.value().typeName;
    return true;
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
