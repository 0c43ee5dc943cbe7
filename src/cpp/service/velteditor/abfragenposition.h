#pragma once

#include <QList>
#include <QMetaType>
#include <QSharedPointer>

class AbfragenPosition;
using SharedAbfragenPosition = QSharedPointer<AbfragenPosition>;

// A place in a Velt source, lines and columns counted from 1, marked as the place of an opening
// or a closing element (brace, bracket, parenthesis, block comment).
class AbfragenPosition
{
public:
    // Which positions a neighbour search accepts.
    enum ClosingKind { Openers = 0, Closers = 1, AnyKind = 2 };

    AbfragenPosition(int line, int column, int closing);
    // From one element of the lexer's position lists: two integers, line first.
    AbfragenPosition(const int *position, int closing);
    virtual ~AbfragenPosition();

    int line() const { return m_line; }
    int column() const { return m_column; }
    // 1 for the place of a closing element, else 0.
    int closing() const { return m_closing; }

    // Strictly before / behind by line, then column; `closing` takes no part.
    bool operator<(const AbfragenPosition &other) const;
    bool operator>(const AbfragenPosition &other) const;

    // The nearest position of the wanted kind strictly behind (or, backward, before) the place
    // (line, column) in a list sorted ascending, passing over nested pairs; null when none.
    static SharedAbfragenPosition findNeighbourPosition(int line, int column,
                                                        const QList<SharedAbfragenPosition> &positions,
                                                        bool backward, int closingKind);

private:
    int m_line;
    int m_column;
    int m_closing;
};

Q_DECLARE_METATYPE(QSharedPointer<QList<AbfragenPosition *>>)
