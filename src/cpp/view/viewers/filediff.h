#pragma once

#include "view/viewers/diffhunk.h"

#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

class QIODevice;

/// Compares two texts line by line and keeps the change runs of the last successful comparison.
/// Lives in a worker thread and is driven through queued calls of compareStrings; readers in
/// other threads take the result with hunks().
class FileDiff : public QObject
{
    Q_OBJECT

public:
    /// directory ends with a separator; the comparison's temporary file is made there.
    explicit FileDiff(const QString &directory, QObject *parent = nullptr);
    ~FileDiff() override;

    /// A copy of the runs of the last successful comparison, in text order.
    QList<DiffHunk> hunks() const;

public slots:
    /// Compares first (the new text) with second (the old text); ends with exactly one finished.
    void compareStrings(const QString &first, const QString &second);

signals:
    /// The number of change runs found, or -1 when the comparison could not be made.
    void finished(int count);

private:
    static QList<DiffHunk> readMarks(QIODevice &marks);

    QString m_temporaryFileTemplate;
    QList<DiffHunk> m_hunks;
    // Guards m_hunks; the comparison never waits for it.
    mutable QReadWriteLock m_lock;
};
