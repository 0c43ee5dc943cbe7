// A generated Velt source as a large script of a server looks (classes of twenty-line bodies with
// declarations, comments, strings and TODO marks), and the plain way of colouring one: a
// QSyntaxHighlighter by regular expressions for the keywords of the Velt lexer, numbers, both
// kinds of strings, line and block comments and operators.
#pragma once

#include <QColor>
#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

namespace VeltBenchSource {

// The same lineCount gives the same text, so runs can be compared. A class takes 366 lines: 4 to
// open it, 20 bodies of 18 lines, and 2 to close it.
inline QString source(int lineCount)
{
    QStringList lines;
    int body = 0;
    while (lines.size() < lineCount) {
        // Bodies are numbered through, 20 to a class: body 40 opens class C2.
        const int c = body / 20;
        if (body % 20 == 0) {
            lines << QStringLiteral("const K%1 = %1; ///< Grenze").arg(c)
                  << QStringLiteral("var g%1(9,4), s%1(X,20);").arg(c)
                  << QStringLiteral("class C%1 [%1] (\"C%1\")").arg(c) << QStringLiteral("{");
        }
        lines << QStringLiteral("    /**") << QStringLiteral("     * @brief Rumpf %1").arg(body)
              << QStringLiteral("     */") << QStringLiteral("    f%1(a(X,10), *b(9,4))").arg(body)
              << QStringLiteral("    {") << QStringLiteral("        var x(9,4), y(X,8); // Zwischenwerte")
              << QStringLiteral("        x = a + b * 2;")
              << QStringLiteral("        if (x > 1 && y <> \"abc\") {")
              << QStringLiteral("            y = x /+ 'z';") << QStringLiteral("        }")
              << QStringLiteral("        while (x < 10) {")
              << QStringLiteral("            x = sqrt(x) + 1; // TODO pruefen") << QStringLiteral("        }")
              << QStringLiteral("        /* ein Kommentar") << QStringLiteral("           ueber zwei Zeilen */")
              << QStringLiteral("        return x;") << QStringLiteral("    }") << QString();
        ++body;
        if (body % 20 == 0)
            lines << QStringLiteral("}") << QString();
    }
    // The loop adds whole bodies and overshoots, so the surplus is cut off here. For 100 lines it
    // stops at 4 + 6 * 18 = 112, and the text ends inside the sixth body: a source need not end
    // with its braces closed.
    return lines.mid(0, lineCount).join(QLatin1Char('\n'));
}

// Applies its rules to each line in the order they were added. A later setFormat replaces an
// earlier one on the same characters, so the order of the rules decides which colour wins.
class RegexHighlighter : public QSyntaxHighlighter
{
public:
    explicit RegexHighlighter(QTextDocument *document) : QSyntaxHighlighter(document)
    {
        const QStringList keywords = QStringLiteral(
            "acos asin atan atexit break cancel case ceil classgroup class const continue cosh cos ddname default "
            "def deg else exp fabs floor fmax fmin fmod for frac function header if import include init in ln "
            "main noround notrans pow prepare rad return round sinh sin sqrt switch tanh tan trans trunc union "
            "varparam var while")
                                         .split(QLatin1Char(' '));
        const auto format = [](const QColor &colour) {
            QTextCharFormat made;
            made.setForeground(colour);
            return made;
        };
        // The word boundaries keep keywords inside longer names uncoloured, such as for in format,
        // and make classgroup match as a whole although class is in the list too.
        m_rules.append({QRegularExpression(QStringLiteral("\\b(") + keywords.join(QLatin1Char('|'))
                                           + QStringLiteral(")\\b")),
                        format(Qt::darkBlue)});
        // A number with a fraction such as 1.5 matches as two numbers; the point gets its colour
        // from the operator rule.
        m_rules.append({QRegularExpression(QStringLiteral("\\b\\d+\\b")), format(Qt::darkRed)});
        m_rules.append({QRegularExpression(QStringLiteral("[-+*/=<>&|,.%:]")), format(Qt::darkMagenta)});
        // Comes after keywords, numbers and operators, so that those inside a string take the
        // string's colour. Each line is matched alone, so a string has to close on its line to be
        // coloured.
        m_rules.append({QRegularExpression(QStringLiteral("\"[^\"]*\"|'[^']*'")), format(Qt::darkRed)});
        // Last of the rules, so that words and strings within a line comment turn green as well.
        m_rules.append({QRegularExpression(QStringLiteral("//.*")), format(Qt::darkGreen)});
        // Kept out of m_rules because a block comment can span lines, which a pattern matched line
        // by line cannot follow.
        m_comment = format(Qt::darkGreen);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        for (const Rule &rule : qAsConst(m_rules)) {
            auto matches = rule.pattern.globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                setFormat(int(match.capturedStart()), int(match.capturedLength()), rule.format);
            }
        }
        // Block comments across lines, by block state.
        setCurrentBlockState(0);
        // State 1 means that the line before ended inside a block comment, so this one starts in
        // it at column 0. The first line has no predecessor and gets -1, which leads to the
        // search.
        int start = previousBlockState() == 1 ? 0 : text.indexOf(QStringLiteral("/*"));
        while (start >= 0) {
            const int end = text.indexOf(QStringLiteral("*/"), start);
            const int length = end < 0 ? text.size() - start : end - start + 2;
            // Carries the comment into the next line; when this state changes through an edit, Qt
            // colours the following line again.
            if (end < 0)
                setCurrentBlockState(1);
            setFormat(start, length, m_comment);
            start = end < 0 ? -1 : text.indexOf(QStringLiteral("/*"), start + length);
        }
    }

private:
    struct Rule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    QVector<Rule> m_rules;
    QTextCharFormat m_comment;
};

} // namespace VeltBenchSource
