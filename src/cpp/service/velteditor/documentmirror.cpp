#include "service/velteditor/documentmirror.h"

#include <QTextCursor>
#include <QTextDocument>

DocumentMirror::DocumentMirror(QObject *parent) : QObject(parent)
{
}

void DocumentMirror::setDocument(QTextDocument *document)
{
    if (m_document == document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_current = false;
    m_text.clear();
    ++m_changes;
    if (document != nullptr) {
        connect(document, &QTextDocument::contentsChange, this, &DocumentMirror::followChange);
        connect(document, &QTextDocument::contentsChanged, this, &DocumentMirror::checkFollowed);
    }
}

void DocumentMirror::checkFollowed()
{
    // Such a document also leaves out the text that replaces the whole (it tells the removal
    // only): the length shows it.
    if (!m_followed || (m_document && m_text.size() != m_document->characterCount() - 1)) {
        m_current = false;
        ++m_changes;
    }
    m_followed = false;
}

QString DocumentMirror::plain(QString text)
{
    // The same characters toPlainText converts.
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

QString DocumentMirror::text()
{
    if (!m_document)
        return QString();
    if (!m_current) {
        m_text = m_document->toPlainText();
        m_current = true;
        ++m_fullReads;
    }
    return m_text;
}

void DocumentMirror::followChange(int position, int removed, int added)
{
    m_followed = true;
    if (!m_current || !m_document) {
        ++m_changes;
        return;
    }
    // The document's length without its final block end; a change of the whole text counts
    // that end in both its numbers, which the bounds below take off again.
    const int length = m_document->characterCount() - 1;
    if (position < 0 || position > m_text.size()) {
        m_current = false;
        ++m_changes;
        return;
    }
    const int gone = qMin(removed, m_text.size() - position);
    const int come = qMin(added, length - position);
    if (gone < 0 || come < 0 || m_text.size() - gone + come != length) {
        m_current = false;
        ++m_changes;
        return;
    }
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    cursor.setPosition(position + come, QTextCursor::KeepAnchor);
    const QString replacement = plain(cursor.selectedText());
    // A change of formats alone is announced as a change of its characters.
    if (gone == come && QStringRef(&m_text, position, gone) == replacement)
        return;
    m_text.replace(position, gone, replacement);
    ++m_changes;
}
