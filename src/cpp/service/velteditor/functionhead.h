#pragma once

#include "service/velteditor/veltmethodproxy.h"

#include <QLatin1Char>
#include <QString>

// A function of a parsed text whose head line names it, as the completion keeps it to place the
// lines a later parse loses (a statement being written). Made in the editor thread beside the
// parse: a long source has its functions by the ten thousand.
struct FunctionHead
{
    QString className;
    VeltMethodProxy method;
    // The text the function stands in.
    QString fileName;
    // Class and name: what tells one function from another.
    QString key;
    // The head line, from 1.
    int line = 0;

    static QString keyOf(const QString &className, const QString &name)
    {
        return className + QLatin1Char('\n') + name;
    }
    // Whether a line is the head of the function of that name: it starts with the name, then "(".
    static bool headNames(const QString &lineText, const QString &name)
    {
        const QString text = lineText.trimmed();
        return text.startsWith(name) && text.midRef(name.size()).trimmed().startsWith(QLatin1Char('('));
    }
    // The parts of a text outside its functions, which the tree lists as functions too.
    static bool isPseudoFunction(const QString &name)
    {
        return name == QLatin1String("global") || name == QLatin1String("header");
    }
};
