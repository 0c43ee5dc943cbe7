#include "view/elements/serverdocument.h"

ServerDocument::ServerDocument(QObject *parent) : QTextDocument(parent)
{
}

ServerDocument::~ServerDocument() = default;

QVariant ServerDocument::loadResource(int type, const QUrl &name)
{
    // The base would read local files by itself when nothing else answers.
    Q_UNUSED(type)
    Q_UNUSED(name)
    return QVariant();
}
