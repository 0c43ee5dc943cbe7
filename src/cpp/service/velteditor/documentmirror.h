#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QTextDocument;

// A plain-text copy of a document that follows each change of it, so that handing the whole
// text of a large source to the parse costs the GUI thread no more than sharing a string: a
// change re-reads only the characters it added. A change it cannot account for (the text
// would not come out at the document's length) makes the next read take the whole text anew.
class DocumentMirror : public QObject
{
    Q_OBJECT

public:
    explicit DocumentMirror(QObject *parent = nullptr);

    // Follows document from now on; null follows nothing.
    void setDocument(QTextDocument *document);
    // The document's text as QTextDocument::toPlainText gives it (GUI thread).
    QString text();
    // How often the whole text was read, for measurements and tests.
    int fullReads() const { return m_fullReads; }
    // Grows with every change of the text (not of its formats): two equal counts saw one text.
    quint64 changeCount() const { return m_changes; }

private slots:
    void followChange(int position, int removed, int added);
    void checkFollowed();

private:
    static QString plain(QString text);

    QPointer<QTextDocument> m_document;
    QString m_text;
    bool m_current = false;
    // A document without a layout announces most changes only as done, not where: whether
    // the change since the last announcement was followed.
    bool m_followed = false;
    int m_fullReads = 0;
    quint64 m_changes = 0;
};
