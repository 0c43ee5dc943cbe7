#pragma once

#include <QMetaType>
#include <QtGlobal>

/// One change run of a text comparison: removed lines of the second (old) text and added lines
/// of the first (new) text at one place.
struct DiffHunk
{
    enum Kind : qint32 { SameSize = 0, MoreRemoved = 1, MoreAdded = 2 };

    DiffHunk() = default;
    DiffHunk(qint32 oldLine, qint32 newLine, qint32 removed, qint32 added);

    qint32 kind = SameSize;
    /// The larger of removed and added.
    qint32 size = 0;
    /// How many lines the larger side has more than the other (0 for SameSize).
    qint32 delta = 0;
    /// 0-based line in the first text where the run begins.
    qint32 newLine = 0;
    /// 0-based line in the second text where the run begins.
    qint32 oldLine = 0;
    /// Lines of the second text in the run.
    qint32 removed = 0;
    /// Lines of the first text in the run.
    qint32 added = 0;
};

Q_DECLARE_METATYPE(DiffHunk)
