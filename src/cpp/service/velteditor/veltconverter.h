#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class Indenter;

// Rewrites lines of the older German Velt dialect into the current one, as far as that is
// mechanical: keywords and calls, body headers, control statements with their braces and
// conditions, assignments with their sides exchanged, reversed member paths, statement ends and
// block comments at line ends. What it cannot settle it marks with a TODO comment. A converted
// element may hold line breaks of its own; the editor joins the list with line breaks.
class VeltConverter : public QObject
{
    Q_OBJECT

public:
    explicit VeltConverter(Indenter *indenter);

    // One-line block comments at line ends become line comments.
    void convertComments(QStringList &lines) const;
    void convertProgram(QStringList &lines) const;

private:
    using Pair = QPair<QString, QString>;

    void convertBlockHead(int index, int start, QStringList &lines, bool condition) const;
    void swapAssignment(int index, int eq, QStringList &lines) const;
    void convertMemberPaths(int index, QStringList &lines) const;
    int convertMemberPath(QString &line, int dot, QString *result, bool *bracketFlag,
                          int depth) const;
    static bool convertBlockComment(QString &line, int cs, int ce);
    void convertSpecialForms(int index, QStringList &lines) const;
    QString indentationOf(const QString &line) const;

    QVector<Pair> m_keywordPairs;
    QVector<Pair> m_controlPairs;
    QVector<Pair> m_bodyPairs;
    QStringList m_specialPatterns;
    Indenter *m_indenter;
};
