#pragma once

#include <QTextDocument>

/// A rich-text document from the server: whatever it names (pictures, style sheets) is neither
/// read from this machine nor fetched, so showing it touches nothing outside the document.
class ServerDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit ServerDocument(QObject *parent = nullptr);
    ~ServerDocument() override;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
