#pragma once

#include "service/velteditor/proposalpair.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/veltmethodproxy.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QMutex>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <atomic>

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
    // The names of getRecordDesignators, in its order. Made once after a change and shared, so
    // that every parse of a source can hand them to its highlighter.
    QStringList recordDesignatorNames(int editType) const;
    // (name, description) of the record designators, sorted by name; made once after a change,
    // from an order kept as they arrive, and shared.
    QVector<ProposalPair> sortedRecordDesignators(int editType) const;
    // Whether every designator name of the edit type is made of word characters only.
    bool recordDesignatorNamesAreWords(int editType) const;
    // How often sortedRecordDesignators walked the designators to make its list.
    int sortedListsMade() const { return m_sortedListsMade; }
    // The type name of the designator of that name, into *typeName; false when none is stored.
    bool findRecordDesignatorType(const QString &name, int editType, QString *typeName) const;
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
    struct NamedDesignator
    {
        QString description;
        QString typeName;
    };
    // edit type -> name -> its designator: their identities, their order by name, and a look-up
    // by name.
    QHash<int, QMap<QString, NamedDesignator>> m_designatorsByName;
    // edit type -> whether all its designator names are words, kept as they arrive
    QHash<int, bool> m_wordNames;
    // Made on demand by readers, who may be several at once: guarded by a lock of their own.
    mutable QMutex m_madeLock;
    mutable QHash<int, QStringList> m_madeNames;
    mutable QHash<int, QVector<ProposalPair>> m_madeSorted;
    mutable std::atomic<int> m_sortedListsMade{0};
};
