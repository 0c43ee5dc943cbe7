/*
 * Rewrites source lines with German keywords such as wenn, solange and falls into brace syntax
 * with if, while and switch, in place. convertProgram takes each line through keyword tables,
 * block heads, swapped assignments, reversed member paths, line ends, comments and special forms;
 * convertComments does the comment step alone. Later steps rely on what earlier ones left, so
 * their order matters. New lines of text are inserted as line breaks within the same list entry,
 * so the list keeps its length and one entry may hold several lines.
 */
#include "service/velteditor/veltconverter.h"

#include "service/velteditor/indenter.h"

namespace {

// Nested index paths deeper than this end the path: a pasted line of brackets must not
// exhaust the stack.
constexpr int MaxPathDepth = 64;

bool isPathCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool isDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// Cuts at the end only, so a position in the result is the same position in the given text;
// convertProgram uses the size to find the comma in the line itself.
QString withoutTrailingSpace(const QString &text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Ends at a blank but not at a tab. A start beyond the line gives an empty text, by which
// convertSpecialForms recognises an incomplete form.
QString nonBlankRun(const QString &line, int from)
{
    int end = from;
    while (end < line.size() && line.at(end) != QLatin1Char(' '))
        ++end;
    return from < line.size() ? line.mid(from, end - from) : QString();
}

} // namespace

// The indenter is also the parent, so the converter is deleted with it and does not outlive the
// pointer it keeps.
VeltConverter::VeltConverter(Indenter *indenter)
    : QObject(indenter)
    , m_indenter(indenter)
{
    // The first five places have a meaning in convertProgram: 0 also changes quotes, 1 to 3 open a
    // declaration, 4 is checked for a word end. Further on, longer patterns stand before those
    // they contain: with "//" ahead of "///" the latter would become "/+/", and with "melde("
    // ahead of "pmelde(" the result would be "psendMsg(".
    m_keywordPairs = {
        {QStringLiteral("Import "), QStringLiteral("include ")},
        {QStringLiteral("Var "), QStringLiteral("var ")},
        {QStringLiteral("Def "), QStringLiteral("def ")},
        {QStringLiteral("Konst "), QStringLiteral("const ")},
        {QStringLiteral(" ende"), QStringLiteral(" }")},
        {QStringLiteral("///"), QStringLiteral("/-")},
        {QStringLiteral("//&"), QStringLiteral("/&")},
        {QStringLiteral("//"), QStringLiteral("/+")},
        {QStringLiteral("/="), QStringLiteral("!=")},
        {QStringLiteral("pmelde("), QStringLiteral("prtMsg(")},
        {QStringLiteral("melde("), QStringLiteral("sendMsg(")},
        {QStringLiteral("weiter"), QStringLiteral("break;")},
        {QStringLiteral("abbruch"), QStringLiteral("cancel;")},
        {QStringLiteral("proto("), QStringLiteral("writePrt(")},
        {QStringLiteral("setze("), QStringLiteral("set(")},
        {QStringLiteral("schliesse("), QStringLiteral("close(")},
    };
    // One digit is enough for longer numbers too: in "$12" the pair for 1 replaces "$1", and the 2
    // stays behind it, giving "i12".
    for (int digit = 0; digit <= 9; ++digit)
        m_keywordPairs.append({QStringLiteral("$%1").arg(digit), QStringLiteral("i%1").arg(digit)});
    m_keywordPairs.append({QStringLiteral("Größe("), QStringLiteral("size(")});
    m_keywordPairs.append({QStringLiteral("Größe ("), QStringLiteral("size(")});
    m_keywordPairs.append({QStringLiteral("zurück"), QStringLiteral("return;")});
    m_keywordPairs.append({QStringLiteral("schließe("), QStringLiteral("close(")});

    // The first two pairs are the case labels, which convertProgram handles apart from the rest.
    // The replacements of the others end with the opening parenthesis, which convertBlockHead
    // counts as already read.
    m_controlPairs = {
        {QStringLiteral("gleich("), QStringLiteral("case ")},
        {QStringLiteral("gleich ("), QStringLiteral("case ")},
        {QStringLiteral("wenn("), QStringLiteral("if(")},
        {QStringLiteral("wenn ("), QStringLiteral("if(")},
        {QStringLiteral("solange("), QStringLiteral("while(")},
        {QStringLiteral("solange ("), QStringLiteral("while(")},
        {QStringLiteral("für("), QStringLiteral("for(")},
        {QStringLiteral("für ("), QStringLiteral("for(")},
        {QStringLiteral("falls("), QStringLiteral("switch(")},
        {QStringLiteral("falls ("), QStringLiteral("switch(")},
    };
    // The numbered heads 1 and 2 must come before the general "Rumpf-", which would otherwise turn
    // them into "Rumpf_1" and "Rumpf_2". The general one is picked out by its place, 2.
    m_bodyPairs = {
        {QStringLiteral("Rumpf-1 "), QStringLiteral("main() ")},
        {QStringLiteral("Rumpf-2 "), QStringLiteral("init() ")},
        {QStringLiteral("Rumpf-"), QStringLiteral("Rumpf_")},
        {QStringLiteral("Rumpf "), QString()},
        {QStringLiteral("sonst"), QStringLiteral("}\n else")},
    };
    m_specialPatterns = QStringList{QStringLiteral(" nicht in"), QStringLiteral("Datop(")};
}

QString VeltConverter::indentationOf(const QString &line) const
{
    return m_indenter->getIndentation(line);
}

bool VeltConverter::convertBlockComment(QString &line, int cs, int ce)
{
    // A comment that opens or closes on another line has only one of the two positions and stays a
    // block comment.
    if (cs < 0 || ce <= cs)
        return false;
    // Text behind the comment would become part of it once it starts with two slashes, so such a
    // line is left alone.
    if (ce + 2 != line.size() && !line.mid(ce + 2).trimmed().isEmpty())
        return false;
    line.remove(ce, 2);
    line.replace(cs, 2, QStringLiteral("//"));
    return true;
}

void VeltConverter::convertComments(QStringList &lines) const
{
    for (QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        convertBlockComment(line, line.indexOf(QLatin1String("/*")), line.indexOf(QLatin1String("*/")));
    }
}

void VeltConverter::convertProgram(QStringList &lines) const
{
    // Carries over from line to line: it is true while a declaration list goes on, whose commas
    // separate names and must not become semicolons.
    bool declarationContinues = false;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        int cs = lines.at(i).indexOf(QLatin1String("/*"));
        int ce = lines.at(i).indexOf(QLatin1String("*/"));

        for (int k = 0; k < m_keywordPairs.size(); ++k) {
            QString &line = lines[i];
            const Pair &pair = m_keywordPairs.at(k);
            const int m = line.indexOf(pair.first);
            if (m < 0)
                continue;
            if (k == 0) {
                // Done for the whole line: "Import 'kopf.inc'" becomes include "kopf.inc". The dot
                // in the name is then skipped by convertMemberPaths because it stands in quotes.
                line.replace(QLatin1Char('\''), QLatin1Char('"'));
            } else if (k <= 3) {
                declarationContinues = true;
            } else if (k == 4) {
                // The place just behind " ende". The word stays when that place lies within the
                // comment, or when anything but a blank follows, as in " endet".
                const int e = m + 5;
                if (cs < e && e < ce)
                    continue;
                if (e < line.size() && line.at(e) != QLatin1Char(' '))
                    continue;
            }
            line.replace(pair.first, pair.second);
        }

        if (declarationContinues) {
            const QString &line = lines.at(i);
            // The list goes on only if the text before the comment ends in a comma. After "Var a,"
            // the flag stays set and the comma is kept; a following line "b" clears it, so the
            // line after that is treated as a statement again.
            declarationContinues = (cs >= 0 ? line.left(cs) : line).trimmed().endsWith(QLatin1Char(','));
        }

        for (int j = 0; j < m_bodyPairs.size(); ++j) {
            const Pair &pair = m_bodyPairs.at(j);
            const int m = lines.at(i).indexOf(pair.first);
            if (m < 0)
                continue;
            QString &line = lines[i];
            line.replace(pair.first, pair.second);
            int u = m + pair.second.size();
            if (j == 2) {
                // The parentheses go behind the number, before the first blank: "Rumpf-5 x"
                // becomes "Rumpf_5() x", followed by the note.
                const int blank = line.indexOf(QLatin1Char(' '), u);
                if (blank < 0) {
                    line += QLatin1String("()");
                } else {
                    line.insert(blank, QLatin1String("()"));
                    u = blank;
                }
                line += QLatin1String("\t /*TODO bitte anpassen*/");
            }
            convertBlockHead(i, u, lines, false);
            // Looks from this line on for the semicolon that closes the body. The lines after this
            // one are not converted yet, so a semicolon found there is not one that the step below
            // made from a trailing comma.
            for (int k = i; k < lines.size(); ++k) {
                if (!lines.at(k).contains(QLatin1Char(';')))
                    continue;
                QString &withEnd = lines[k];
                withEnd.replace(QLatin1String(";"),
                                QLatin1String("return;\n") + indentationOf(withEnd) + QLatin1Char('}'));
                break;
            }
        }

        for (int j = 0; j < m_controlPairs.size(); ++j) {
            const Pair &pair = m_controlPairs.at(j);
            const int m = lines.at(i).indexOf(pair.first);
            if (m < 0)
                continue;
            QString &line = lines[i];
            line.replace(pair.first, pair.second);
            int u = m + pair.second.size();
            if (j < 2) {
                // "gleich(3)" has become "case 3)" here, with u at 5 and the parenthesis at 6. It
                // turns into the colon, and the brace goes on a new line behind it, at 7.
                const int close = line.indexOf(QLatin1Char(')'), u);
                if (close >= 0) {
                    line.replace(close, 1, QLatin1Char(':'));
                    u = close + 1;
                }
                line.insert(u, QLatin1Char('\n') + indentationOf(line) + QLatin1Char('{'));
            } else {
                convertBlockHead(i, u, lines, true);
            }
        }

        if (!declarationContinues) {
            // Must follow the control heads, which double the equals sign of a condition so that
            // swapAssignment leaves it alone. At place 0 there is no left side, and swapAssignment
            // reads the character before the sign.
            const int eq = lines.at(i).indexOf(QLatin1Char('='));
            if (eq >= 1)
                swapAssignment(i, eq, lines);
        }
        if (lines.at(i).indexOf(QLatin1Char('.')) >= 1)
            convertMemberPaths(i, lines);

        QString &line = lines[i];
        // The replacements above have moved the positions, so they are looked up again, but only
        // for a comment the line had from the start. The note added to a "Rumpf-" head is thus not
        // taken for one of its own.
        if (cs >= 0)
            cs = line.indexOf(QLatin1String("/*"));
        if (ce >= 0)
            ce = line.indexOf(QLatin1String("*/"));
        if (!declarationContinues) {
            const QString statement = withoutTrailingSpace(cs >= 0 ? line.left(cs) : line);
            if (statement.endsWith(QLatin1Char(',')))
                line[statement.size() - 1] = QLatin1Char(';');
        }
        // After the keyword table, which would turn the two slashes written here into "/+". The
        // special forms come last because the "retc =" they write would otherwise be swapped as an
        // assignment.
        convertBlockComment(line, cs, ce);
        convertSpecialForms(i, lines);
    }
}

void VeltConverter::convertBlockHead(int index, int start, QStringList &lines, bool condition) const
{
    // Starts at 1 for the parenthesis the caller's replacement already holds. In "if(f(x) > 1)"
    // the scan from place 3 counts 2, 1 and then 0 at the last parenthesis, which closes the head.
    int depth = 1;
    for (int k = index; k < lines.size(); ++k) {
        QString &line = lines[k];
        if (line.isEmpty())
            continue;
        const int scanStart = k == index ? qBound(0, start, line.size()) : 0;
        int close = -1;
        for (int p = scanStart; p < line.size(); ++p) {
            if (line.at(p) == QLatin1Char('(')) {
                ++depth;
            } else if (line.at(p) == QLatin1Char(')') && --depth == 0) {
                close = p;
                break;
            }
        }
        if (condition) {
            const QString cond = line.mid(scanStart, (close >= 0 ? close : line.size()) - scanStart);
            QString conv = cond;
            conv.replace(QLatin1String("und"), QLatin1String("&&"));
            conv.replace(QLatin1String("oder"), QLatin1String("||"));
            // A single equals sign in a condition is a comparison. One that is first in the text
            // or follows =, !, < or > is left as it is.
            const int eq = conv.indexOf(QLatin1Char('='));
            if (eq > 0 && !QStringLiteral("=!<>").contains(conv.at(eq - 1)))
                conv.replace(QLatin1String("="), QLatin1String("=="));
            if (!cond.isEmpty() && conv != cond) {
                line.replace(cond, conv);
                // The closing parenthesis moves with the text: in "if(a = b)" the condition grows
                // from 5 to 6 characters, so close goes from 8 to 9.
                if (close >= 0)
                    close += conv.size() - cond.size();
            }
        }
        // The head goes on in the next line, whose part of the condition is converted as well. If
        // no line closes it, no brace is written.
        if (close < 0)
            continue;
        const int comment = line.indexOf(QLatin1String("/*"), close);
        if (comment >= 0 && line.mid(close + 1, comment - close - 1).trimmed().isEmpty()) {
            const int commentEnd = line.indexOf(QLatin1String("*/"), comment + 2);
            if (commentEnd >= 0)
                close = commentEnd + 1;
        }
        line.insert(close + 1, QLatin1Char('\n') + indentationOf(line) + QLatin1Char('{'));
        return;
    }
}

void VeltConverter::swapAssignment(int index, int eq, QStringList &lines) const
{
    QString &line = lines[index];
    const int cs = line.indexOf(QLatin1String("/*"));
    const int ce = line.indexOf(QLatin1String("*/"));
    // An equals sign within the comment is not an assignment. With no comment, ce is -1 and the
    // test lets the line through.
    if (!(eq < cs || ce < eq))
        return;
    const QString comparison = QStringLiteral("=!<>");
    if (comparison.contains(line.at(eq - 1))
        || (eq + 1 < line.size() && comparison.contains(line.at(eq + 1))))
        return;
    const auto separates = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';');
    };
    // The right side is a single word up to a blank, comma or semicolon, while the left side is
    // everything before the sign, behind a leading comment.
    int rs = eq + 1;
    while (rs < line.size() && separates(line.at(rs)))
        ++rs;
    int re = rs;
    while (re < line.size() && !separates(line.at(re)))
        ++re;
    const QString right = line.mid(rs, re - rs);
    const int from = ce >= 0 && ce <= eq ? ce + 2 : 0;
    const QString left = line.mid(from, eq - from).trimmed();
    // Without a left side the line is no assignment; a side inside the other cannot be told apart.
    if (right.isEmpty() || left.isEmpty())
        return;
    // "a + 1 = b," is first made "b = b,". The right side, found at 8, has then moved by 1 - 5 to
    // place 4, where the second replacement gives "b = a + 1,".
    const int leftAt = line.indexOf(left);
    line.replace(leftAt, left.size(), right);
    line.replace(rs + right.size() - left.size(), right.size(), left);
}

void VeltConverter::convertMemberPaths(int index, QStringList &lines) const
{
    QString &line = lines[index];
    bool bracketFlag = false;
    int from = 0;
    for (;;) {
        const int b = line.indexOf(QLatin1Char('.'), from);
        if (b < 0)
            break;
        bool quoted = false;
        for (const QChar quote : {QLatin1Char('\''), QLatin1Char('"')}) {
            // A dot counts as quoted when the same quote character occurs before and after it; the
            // search goes on behind the later one.
            const int before = line.indexOf(quote);
            const int after = line.indexOf(quote, b + 1);
            if (before >= 0 && before < b && after > b) {
                from = after + 1;
                quoted = true;
                break;
            }
        }
        if (quoted)
            continue;
        // A comment end after the dot with no further comment start means the dot lies inside a
        // comment, even one opened on an earlier line.
        if (line.indexOf(QLatin1String("/*"), b) < 0) {
            const int commentEnd = line.indexOf(QLatin1String("*/"), b);
            if (commentEnd >= 0) {
                from = commentEnd + 2;
                continue;
            }
        }
        QString result;
        // Continues behind the rewritten path, since its dots would otherwise be found again and
        // the order turned back. The lower bound keeps the loop moving when nothing was converted.
        from = qMax(b + 1, convertMemberPath(line, b, &result, &bracketFlag, 0));
    }
    // One note for the line, however many of its paths had parentheses turned into brackets.
    if (bracketFlag)
        line += QStringLiteral("\t // TODO bitte die Klammern überprüfen");
}

int VeltConverter::convertMemberPath(QString &line, int dot, QString *result, bool *bracketFlag,
                                     int depth) const
{
    // Backwards: the first component, index parentheses turned into brackets.
    QString first;
    int pathStart = dot;
    int open = 0;
    bool flagged = false;
    for (int p = dot - 1; p >= 0;) {
        const QChar c = line.at(p);
        if (isPathCharacter(c)) {
            first.prepend(c);
        } else if (c == QLatin1Char(')')) {
            ++open;
            first.prepend(QLatin1Char(']'));
            flagged = true;
        } else if (c == QLatin1Char('(') && open > 0) {
            --open;
            first.prepend(QLatin1Char('['));
            flagged = true;
        } else if (c == QLatin1Char('.') && open > 0 && !first.isEmpty()) {
            // An index that itself holds a path was already reversed, as dots are taken from left
            // to right, so its text is copied as it stands. "tab(i.x).name" is "tab(x.i).name" by
            // the time the second dot is reached, and then becomes "name.tab[x.i]".
            int q = p - 1;
            for (int nested = 0; q >= 0; --q) {
                if (line.at(q) == QLatin1Char(')')) {
                    ++nested;
                } else if (line.at(q) == QLatin1Char('(')) {
                    if (nested == 0)
                        break;
                    --nested;
                }
            }
            if (q < 0)
                break;
            first.prepend(QLatin1Char('[') + line.mid(q + 1, p - q - 1) + QLatin1Char('.'));
            --open;
            pathStart = q;
            p = q - 1;
            continue;
        } else if (first.isEmpty()) {
            // Whatever stands between the component and the dot is passed over and lost in the
            // replacement: "a .b" gives "b.a".
            --p;
            continue;
        } else {
            break;
        }
        pathStart = p;
        --p;
    }

    // Forwards: the following components.
    QStringList following;
    QString component;
    int bracketAt = -1;
    // Goes below zero while an index is open, the opposite of the count in the backward scan.
    int indexOpen = 0;
    int end = dot + 1;
    for (int q = dot + 1; q < line.size();) {
        const QChar c = line.at(q);
        if (isPathCharacter(c)) {
            component += c;
        } else if (c == QLatin1Char('(')) {
            component += QLatin1Char('[');
            --indexOpen;
            bracketAt = component.size() - 1;
            flagged = true;
        } else if (c == QLatin1Char(')') && indexOpen < 0) {
            component += QLatin1Char(']');
            ++indexOpen;
            flagged = true;
        } else if (component.isEmpty()) {
            ++q;
            continue;
        } else if (c == QLatin1Char('.') && indexOpen == 0) {
            following << component;
            component.clear();
            bracketAt = -1;
            ++q;
            continue;
        } else if (c == QLatin1Char('.') && indexOpen < 0 && bracketAt >= 0 && depth < MaxPathDepth) {
            QString inner;
            // A path inside an index is converted first, and its result replaces what was
            // collected since the bracket. In "a.tab(i.x)" the inner call returns 9, the place of
            // the closing parenthesis; the scan resumes at 10, and the whole becomes "tab[x.i].a".
            const int after = convertMemberPath(line, q, &inner, bracketFlag, depth + 1);
            component = component.left(bracketAt + 1) + inner + QLatin1Char(']');
            ++indexOpen;
            q = qMax(after + 1, q + 1);
            end = qMin(q, line.size());
            continue;
        } else {
            break;
        }
        ++q;
        end = q;
    }
    if (indexOpen < 0 && bracketAt >= 0) {
        first += component.mid(bracketAt);
        component.truncate(bracketAt);
    }
    if (!component.isEmpty())
        following << component;

    // A decimal number is no member path; nor is a dot without components on both sides.
    const bool number = isDigits(first) && !following.isEmpty() && following.first().at(0).isDigit();
    if (first.isEmpty() || following.isEmpty() || number)
        return dot + 1;
    // Set only once the path is accepted, so a rejected dot asks for no check of brackets.
    if (flagged)
        *bracketFlag = true;

    // The last component comes first: "a.b.c" has a as first and b, c as following, which gives
    // "c.b.a".
    QStringList components;
    for (int i = following.size() - 1; i >= 0; --i)
        components << following.at(i);
    components << first;
    *result = components.join(QLatin1Char('.'));
    line.replace(pathStart, end - pathStart, *result);
    return pathStart + result->size();
}

void VeltConverter::convertSpecialForms(int index, QStringList &lines) const
{
    QString &line = lines[index];
    const QString &notIn = m_specialPatterns.at(0);
    const int at = line.indexOf(notIn);
    if (at >= 0) {
        // The operand reaches back over path characters and dots, so the negation goes before the
        // whole path: "if(x nicht in y)" becomes "if(! x in y)".
        int start = at;
        while (start > 0 && (isPathCharacter(line.at(start - 1)) || line.at(start - 1) == QLatin1Char('.')))
            --start;
        const QString operand = line.mid(start, at - start);
        line.replace(start, at + notIn.size() - start, QLatin1String("! ") + operand + QLatin1String(" in"));
    }

    const QString &datop = m_specialPatterns.at(1);
    const int idx = line.indexOf(datop);
    if (idx < 0)
        return;
    // The old form: "Datop(" a1 "," a2 ")", one character, word1, five characters, word2.
    // It is replaced as a whole; an incomplete form stays as it is.
    const int firstStart = idx + datop.size();
    const int comma = line.indexOf(QLatin1Char(','), firstStart);
    const int close = comma < 0 ? -1 : line.indexOf(QLatin1Char(')'), comma + 1);
    if (close < 0)
        return;
    // "Datop(1,k) lese von kunde" has its parenthesis at 9, so word1 starts at 11 and word2 at 11
    // + 4 + 5 = 20, behind " von ". The call becomes "retc = dbop(1, lese, kunde, k);" with the
    // second argument moved to the end.
    const QString word1 = nonBlankRun(line, close + 2);
    const int word2Start = close + 2 + word1.size() + 5;
    const QString word2 = nonBlankRun(line, word2Start);
    if (word1.isEmpty() || word2.isEmpty())
        return;
    const QString argument1 = line.mid(firstStart, comma - firstStart);
    const QString argument2 = line.mid(comma + 1, close - comma - 1);
    line.replace(idx, word2Start + word2.size() - idx,
                 QLatin1String("retc = dbop(") + argument1 + QLatin1String(", ") + word1
                     + QLatin1String(", ") + word2 + QLatin1String(", ") + argument2
                     + QLatin1String("); // TODO erste Variable ersetzten"));
}
