#pragma once

#include "service/velteditor/veltstrukturteilproxy.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>

struct VeltType;

// A structure of a script source with its members by name. Held through shared pointers; it
// owns its members through the shared pointers of its member map.
class VeltStrukturProxy : public VeltStrukturTeilProxy
{
public:
    // Structures nested deeper than this keep no members of their own: hostile sources nest
    // them by the thousand, and every level is built on the stack of the one above.
    static constexpr int MaxNesting = 64;

    // The structure named by the type-table bytes name (at most nameSize bytes) of the type
    // table's type, its members built from the type's members; fieldTexts are the field texts
    // the type table registered (a field's text numbers index them).
    VeltStrukturProxy(const char *name, int nameSize, const VeltType *type,
                      const QStringList &fieldTexts, int line);
    // An empty structure, for structures known by name only.
    VeltStrukturProxy(const QString &name, int line);

    // Whether the member is a record designator: kind is set whenever the member exists.
    bool findDesignatorMember(const QString &name, QString &typeName, int &kind) const;
    // The nested structure of that name; null (isStructure false) for any other member.
    QSharedPointer<VeltStrukturProxy> findStructureMember(const QString &name, bool &isStructure,
                                                          int &kind) const;
    // (name, description) of every member in name order.
    QList<QPair<QString, QString>> memberDescriptions() const;

    void insertMember(const QSharedPointer<VeltStrukturTeilProxy> &member);
    QMap<QString, QSharedPointer<VeltStrukturTeilProxy>> members() const { return m_members; }
    // Whether members deeper than MaxNesting were left out.
    bool nestingCut() const { return m_nestingCut; }

private:
    VeltStrukturProxy(const char *name, int nameSize, const VeltType *type,
                      const QStringList &fieldTexts, int line, int depth);
    void buildMembers(const VeltType *type, const QStringList &fieldTexts, int depth);

    QMap<QString, QSharedPointer<VeltStrukturTeilProxy>> m_members;
    bool m_nestingCut = false;
};
