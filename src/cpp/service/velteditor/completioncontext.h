#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class AutovervollstaendigungModel;
class SyntaxBaum;

// One completion request on its way through the trees. The qualifiers are the words as the
// editor passed them; the completion walks them from the last to the first, the first being
// the partly typed one when the cursor is not behind a dot.
struct CompletionContext
{
    int fileType = 0;
    AutovervollstaendigungModel *model = nullptr;
    QString word;
    // The designator's position in the structure store; written by the designator completion.
    int tag = -1;
    bool afterDot = false;
    QStringList qualifiers;
    const QHash<QString, SyntaxBaum *> *trees = nullptr;
    // Structures and designators entered so far; hostile sources chain them without end.
    int depth = 0;
};
