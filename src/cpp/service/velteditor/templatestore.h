#pragma once

#include <QList>
#include <QMultiMap>
#include <QPair>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>

// Code templates read from the server's template files: kind 1 from a file whose path ends in
// "bui" (for queries), kind 0 from any other.
class TemplateStore
{
public:
    TemplateStore();

    // Whether the kind's templates are loaded or asked for; an unknown kind counts as asked for
    // from now on and answers false, so the caller requests its file once.
    bool isKnownKind(int kind);
    // Reads a template file; a missing or unreadable one changes nothing.
    void loadTemplates(const QString &path);
    // (body, name) pairs: for edit type 2 the kind-1 templates before the kind-0 ones, for any
    // other only kind 0; newest first within a kind.
    QList<QPair<QString, QString>> getTemplates(int editType) const;

private:
    QSharedPointer<QReadWriteLock> m_storeLock;
    QMultiMap<int, QPair<QString, QString>> m_templates;
    QList<int> m_requestedKinds;
};
