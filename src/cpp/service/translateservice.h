#pragma once

#include "utilitys/interactionmodel.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <array>
#include <cstddef>

// One numbered text table (short and long text per entry) in one language, read from the
// resource ":/pts/<table name><language digit>". Loaded in the GUI thread; afterwards tr and trl
// are called from every thread, so the table is never changed while others read it.
class TranslateService : public QObject
{
    Q_OBJECT
public:
    // Which text of an entry is meant: 0 the short text (title), any other value the long text.
    enum TextGroup { ShortText = 0, LongText = 1 };
    static constexpr int MessageTableSize = 256;
    static constexpr std::size_t ErrorTextSize = 512;

    // textFilePath names the table in messages only.
    TranslateService(const QString &tableName, const QString &textFilePath,
                     QObject *parent = nullptr);
    ~TranslateService() override;

    // Reads the table of the current language; problems are reported through showIssue.
    void loadTexts();
    // The language to read when a text is first asked for (or by loadIfNeeded); reading a
    // table costs start-up time that the texts of most tables are not needed in.
    void setLanguageOnFirstUse(uint language, const QString &languageName);
    // Reads the table unless it was read; safe from every thread.
    void loadIfNeeded();
    // Entry numbers are ints so that tr(0) does not collide with QObject::tr(const char *).
    QString tr(int id);
    QString trl(int id);
    // Keep the long texts of the first 256 entries as NUL-ended UTF-8 strings for the compiler;
    // switched on before loading.
    void setMessageTableEnabled(bool enabled);
    // Copies the 256 text pointers to destination. 0 on success; 1, with a reason in errorText
    // (errorTextSize bytes), when the table holds another language or nothing is loaded. The
    // pointers stay valid until the table is loaded again or destroyed.
    int copyMessageTable(const char **destination, uint expectedLanguage, char *errorText,
                         std::size_t errorTextSize = ErrorTextSize) const;
    // The same as a plain function for the compiler library; service is the TranslateService.
    static int copyMessageTable(void *service, const char **destination, uint expectedLanguage,
                                char *errorText);

    QString tableName() const { return m_tableName; }
    uint language() const { return m_language; }

public slots:
    void setNewLanguage(uint language, const QString &languageName);

signals:
    void showIssue(const InteractionModel &issue);

private:
    void reportLoadProblem(const QString &text);
    QString missingText(qint64 id);

    QString m_tableName;
    QString m_textFilePath;
    QString m_languageName;
    uint m_language = 1;
    QVector<QPair<QString, QString>> m_texts;
    bool m_messageTableEnabled = false;
    std::array<const char *, MessageTableSize> m_messageTable {};
    QVector<QByteArray> m_rawTexts;
    QMutex m_loadMutex;
    QAtomicInt m_loaded {1}; // 0 while a language waits to be read
};
