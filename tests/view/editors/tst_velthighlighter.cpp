#include "krstest.h"

#include "service/velteditor/abfragenposition.h"
#include "service/velteditor/velterror.h"
#include "view/editors/textdocument.h"
#include "view/editors/velthighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Every kind its own colour, so a range tells its kind: red = kind. The error mark's wave stays
// clear, as the editor draws its own wave over the marks' spans.
class KindColours : public VeltHighlighter
{
public:
    using VeltHighlighter::VeltHighlighter;
    // The base must run first: its formats are then taken one by one and written back with a new
    // foreground, so their other properties, such as underlines, survive.
    void updateFormats() override
    {
        VeltHighlighter::updateFormats();
        for (int kind : {0, 1, 2, 3, 4, 5, 20, 21, 22, 23, 24}) {
            // The new variable hides the member function of the same name from its own initialiser
            // on, hence the explicit this.
            QTextCharFormat format = this->format(kind);
            format.setForeground(QColor(kind, 0, 0));
            formats().insert(kind, format);
        }
    }
};

// A block's ranges as "start+length:kind", in the order they were set.
QStringList rangesOf(const QTextDocument &document, int block)
{
    // The red channel gives the kind back: QColor(23, 0, 0) at offset 2 over four characters reads
    // "2+4:23". This works for a highlighter whose formats come from KindColours or a class
    // derived from it.
    QStringList ranges;
    const QTextBlock found = document.findBlockByNumber(block);
    for (const QTextLayout::FormatRange &range : found.layout()->formats())
        ranges << QStringLiteral("%1+%2:%3").arg(range.start).arg(range.length).arg(range.format.foreground().color().red());
    return ranges;
}

// A block's wave-underlined spans as "start+length", touching pieces joined.
QStringList waveSpansOf(const QTextDocument &document, int block)
{
    // Token colours set over an error mark cut its wave into several ranges, so the pieces are
    // joined before comparing. Waved ranges 4+1 and 5+2 give "4+3"; waved ranges 0+2 and 5+1 stay
    // two spans.
    QStringList spans;
    int start = -1;
    int end = -1;
    // While start is -1 no span is open, so a block without waves yields an empty list rather than
    // an entry of its own.
    const auto flush = [&] {
        if (start >= 0)
            spans << QStringLiteral("%1+%2").arg(start).arg(end - start);
    };
    for (const QTextLayout::FormatRange &range : document.findBlockByNumber(block).layout()->formats()) {
        if (range.format.underlineStyle() != QTextCharFormat::WaveUnderline)
            continue;
        // With end at -1 the first waved range differs from it and opens a span. Later a range
        // that starts exactly at end extends the open span, and one that starts elsewhere closes
        // it. The ranges have to come in ascending order for this to join them.
        if (range.start != end) {
            flush();
            start = range.start;
        }
        end = range.start + range.length;
    }
    // The last span has no following range to close it, so it is written here.
    flush();
    return spans;
}

// The kinds' colours with a property nothing draws: no format is colour only, so every token
// keeps a range of its own, as the view drew the text before ranges were joined and left out.
class TokenByToken : public KindColours
{
public:
    using KindColours::KindColours;
    // The extra property is added after the colours, to the formats KindColours has just stored.
    // Calling the base later would build those formats anew and lose it.
    void updateFormats() override
    {
        KindColours::updateFormats();
        for (int kind : {0, 1, 2, 3, 4, 5, 20, 21, 22, 23, 24}) {
            QTextCharFormat format = this->format(kind);
            format.setProperty(QTextFormat::UserProperty, kind);
            formats().insert(kind, format);
        }
    }
};

// A highlighter over a document of its own; by default every token keeps a range of its own,
// so the ranges show the tokens' spans.
template <class Colours = TokenByToken>
struct Highlighted
{
    // The text goes in before any pass, and no pass runs here: each test picks its own window.
    // updateFormats is called on the finished object because a virtual call from a base class
    // constructor would not reach the override in Colours.
    explicit Highlighted(const QString &text)
    {
        // QPlainTextDocumentLayout lays blocks out on demand, as a plain text editor does, and it
        // is in place before the text so that the blocks are never handled by the default layout.
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // owned by the document
        document.setPlainText(text);
        highlighter.updateFormats();
    }
    // Members are built in the order declared: the shared pointer first, then the reference into
    // it, then the highlighter that takes the pointer. Moving highlighter up would hand it a
    // pointer not yet constructed.
    QSharedPointer<TextDocument> shared = QSharedPointer<TextDocument>::create();
    TextDocument &document = *shared;
    Colours highlighter{shared, nullptr};
};

// The text drawn line by line with the formats the highlighter set, in pen where none is set.
QImage drawn(QTextDocument &document, const QColor &pen)
{
    // Each block gets a strip 20 pixels high, so block 3 is drawn from y = 60. Two documents with
    // the same number of blocks therefore give images of equal size that can be compared directly.
    QImage image(640, 20 * document.blockCount(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(pen);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        // The lines are laid out afresh, so the formats now set on the layout are the ones drawn.
        // This replaces whatever line layout the block had before.
        layout->beginLayout();
        // createLine returns an invalid line once the block's text is used up; the loop needs no
        // body because the default line placement will do.
        while (layout->createLine().isValid()) {
        }
        layout->endLayout();
        layout->draw(&painter, QPointF(0, 20 * block.blockNumber()));
    }
    return image;
}

SharedAbfragenPosition todoAt(int line, int column)
{
    return SharedAbfragenPosition::create(line, column, 0);
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name without the ending, which then runs once per row.
class TstVeltHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void tokenKinds();
    void keywordsTakeTheKeywordColour_data();
    void keywordsTakeTheKeywordColour();
    void blockCommentFromInsideTheWindow();
    void localNamesHoldTheirLines_data();
    void localNamesHoldTheirLines();
    void todoTags_data();
    void todoTags();
    void errorUnderlines_data();
    void errorUnderlines();
    void lexerErrorUnderlinesItsCharacter();
    void errorMessages();
    void lastLineIsColoured();
    void foldedBlocksAreSkipped();
    void windowBeyondTheTextChangesNothing();
    void laterPassesStartNearTheirWindow();
    void changeAboveForgetsLaterStarts();
    void secondPassColoursAsAFreshOne_data();
    void secondPassColoursAsAFreshOne();
    void longCommentPastThePieceLexed_data();
    void longCommentPastThePieceLexed();
    void aPassLeavesNothingToTheNext_data();
    void aPassLeavesNothingToTheNext();
    void recordDesignatorsAreTypeDefinitions();
    void aFarWindowIsReachedAStretchAtATime();
    void fewerRangesSamePixels_data();
    void fewerRangesSamePixels();
    void inPlaceOrderDrawsTheRangesGiven_data();
    void inPlaceOrderDrawsTheRangesGiven();
    void keyRepaintsItsLineAlone_data();
    void keyRepaintsItsLineAlone();
};

void TstVeltHighlighter::tokenKinds()
{
    // Brackets and the semicolon get no range, so the list jumps from acos at 4+4 to y at 9+1. The
    // comment "// c" has four characters but its range is 13+5: a line comment's range takes in
    // the line end too.
    Highlighted h(QStringLiteral("x = acos(y); // c"));
    h.highlighter.highlight(0, 10);
    QCOMPARE(rangesOf(h.document, 0), QStringList({"0+1:4", "2+1:5", "4+4:0", "9+1:4", "13+5:2"}));
}

void TstVeltHighlighter::keywordsTakeTheKeywordColour_data()
{
    // The row name is the keyword itself, so a failure names the word that lost its colour.
    QTest::addColumn<QString>("keyword");

    // Every keyword of the language, from the lowest token type (acos) to the highest (while).
    const QStringList keywords = QStringLiteral(
        "acos asin atan atan2 atexit break cancel case ceil class classgroup const continue cos cosh ddname def default deg else exp fabs floor fmax fmin fmod for frac function header if import in include init ln log10 main noround notrans pow prepare rad return round sin sinh sqrt switch tan tanh trans trunc union var varparam while")
                                     .split(QLatin1Char(' '));
    for (const QString &keyword : keywords)
        QTest::newRow(qPrintable(keyword)) << keyword;
}

void TstVeltHighlighter::keywordsTakeTheKeywordColour()
{
    // The keyword stands on a second line with nothing after it, which also covers a token that
    // ends with the text. Its range has exactly the keyword's length, with no line end added.
    QFETCH(QString, keyword);
    Highlighted h(QStringLiteral("x;\n") + keyword);
    h.highlighter.highlight(0, 10);
    QCOMPARE(rangesOf(h.document, 1), QStringList({QStringLiteral("0+%1:0").arg(keyword.size())}));
}

void TstVeltHighlighter::blockCommentFromInsideTheWindow()
{
    Highlighted h(QStringLiteral("/* a\nb\nc\nd\ne */ x\ny"));
    h.highlighter.highlight(2, 10);
    QVERIFY(rangesOf(h.document, 0).isEmpty());
    QVERIFY(rangesOf(h.document, 1).isEmpty());
    QCOMPARE(rangesOf(h.document, 2), QStringList({"0+2:2"}));
    QCOMPARE(rangesOf(h.document, 3), QStringList({"0+2:2"}));
    QCOMPARE(rangesOf(h.document, 4), QStringList({"0+4:2", "5+1:4"}));
}

void TstVeltHighlighter::localNamesHoldTheirLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("kind");

    QTest::newRow("inside its range") << "n" << 2 << 3;
    QTest::newRow("outside its range") << "n" << 5 << 4;
    QTest::newRow("qualified") << "o.n" << 2 << 4;
    QTest::newRow("local type definition") << "t" << 2 << 20;
    QTest::newRow("constant over type") << "k" << 2 << 1;
    QTest::newRow("structure") << "s" << 2 << 24;
}

void TstVeltHighlighter::localNamesHoldTheirLines()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, kind);
    // The other five lines hold a neutral name, so the tested text can be put on a chosen line and
    // the line numbers stay predictable.
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("z");
    lines[line - 1] = text;
    Highlighted h(lines.join(QLatin1Char('\n')));
    QMultiHash<QString, int> kinds;
    // A multi-hash holds both kinds of k at once, as a name can be a type and a constant. The
    // constant, 1, has to win whatever order the hash returns them in.
    kinds.insert(QStringLiteral("k"), 20);
    kinds.insert(QStringLiteral("k"), 1);
    kinds.insert(QStringLiteral("s"), 24);
    QMultiHash<QString, VeltHighlighter::LineRange> names;
    names.insert(QStringLiteral("n"), {2, 4});
    QMultiHash<QString, VeltHighlighter::LineRange> definitions;
    definitions.insert(QStringLiteral("t"), {1, 3});
    h.highlighter.setSyntaxData(kinds, {}, names, definitions);
    h.highlighter.highlight(0, 10);
    // The last range is the one checked, since in "o.n" the name in question comes after the
    // qualifier and the dot.
    QVERIFY(rangesOf(h.document, line - 1).last().endsWith(QStringLiteral(":%1").arg(kind)));
}

void TstVeltHighlighter::todoTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ranges");

    // A tag splits its comment in three. Column 3 is offset 2, so the opening is 0+2, the tag's
    // four characters 2+4, and " fix" with the line end 6+5.
    QTest::newRow("right after the opening") << "//TODO fix" << 3 << QStringList({"0+2:2", "2+4:23", "6+5:2"});
    QTest::newRow("later in the comment") << "// fix TODO" << 8 << QStringList({"0+7:2", "7+4:23", "11+1:2"});
    // A position that does not fall inside a comment colours nothing: x keeps its name kind and
    // the comment stays whole.
    QTest::newRow("outside the comment") << "x // c" << 1 << QStringList({"0+1:4", "2+5:2"});
    // Column 7 is offset 6, and four characters from there would end at 10, past the comment's end
    // at 8. The entry is left out and not shortened.
    QTest::newRow("reaching past its end") << "/* TO */" << 7 << QStringList({"0+8:2"});
    // A block comment closed on the line has no line end in its range, so what follows the tag is
    // just the closer, 6+2. In the next row the one character after the tag is the line end,
    // although the text stops there.
    QTest::newRow("ending a block comment") << "/*TODO*/" << 3 << QStringList({"0+2:2", "2+4:23", "6+2:2"});
    QTest::newRow("ending the last line") << "x // TODO" << 6 << QStringList({"0+1:4", "2+3:2", "5+4:23", "9+1:2"});
}

void TstVeltHighlighter::todoTags()
{
    QFETCH(QString, text);
    QFETCH(int, column);
    QFETCH(QStringList, ranges);
    Highlighted h(text);
    h.highlighter.setTodos({todoAt(1, column)});
    // A count of 0 still colours the first line of the window.
    h.highlighter.highlight(0, 0);
    QCOMPARE(rangesOf(h.document, 0), ranges);
}

void TstVeltHighlighter::errorUnderlines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstColumn");
    QTest::addColumn<int>("endColumn");
    QTest::addColumn<QString>("underline");

    // Columns count from 1 and the end column belongs to the span: 5 to 7 is offset 4 with length
    // 3.
    QTest::newRow("span") << "abc def" << 5 << 7 << "4+3";
    // An end column one below the first marks an empty span, which is widened so that it can be
    // seen. Column 5 is the first o of foo at 3+3, and the mark takes one character more on either
    // side: 2+5.
    QTest::newRow("empty span on a word") << "ab foo(x)" << 5 << 4 << "2+5";
    // On a quote the mark runs to the last quote of the same kind on the line. Here that is offset
    // 13, not the nearer one at 7, so the length is 14 - 4 = 10.
    QTest::newRow("empty span on a string") << "a = \"xy\" + \"z\";" << 5 << 4 << "4+10";
    QTest::newRow("empty span on a single quote") << "a = 'x';" << 5 << 4 << "4+3";
    // A column past the text starts the mark at the line's start.
    QTest::newRow("starting right after the text") << "abc def" << 8 << 8 << "0+8";
    // Column 7 is offset 6, the last character. It is still inside the text and so is marked by
    // itself, unlike column 8 in the row above.
    QTest::newRow("on the line's last character") << "abc def" << 7 << 7 << "6+1";
    // The apostrophe at offset 7 has no second one after it, so there is no stretch to mark and
    // the expected underline is empty.
    QTest::newRow("empty span on the line's last quote of its kind") << "a = \"it's\";" << 8 << 7 << QString();
}

void TstVeltHighlighter::errorUnderlines()
{
    QFETCH(QString, text);
    QFETCH(int, firstColumn);
    QFETCH(int, endColumn);
    QFETCH(QString, underline);
    Highlighted h(QStringLiteral("z\n") + text);
    h.highlighter.addError(VeltError(2, 2, firstColumn, endColumn, 0, QStringLiteral("bad"), QString()));
    h.highlighter.highlight(0, 3);
    if (underline.isEmpty()) {
        QVERIFY2(waveSpansOf(h.document, 1).isEmpty(), qPrintable(waveSpansOf(h.document, 1).join(' ')));
        return;
    }
    QCOMPARE(waveSpansOf(h.document, 1), QStringList{underline});
    // The underline stays under the token colours set over it.
    const QString colours = rangesOf(h.document, 1).join(' ');
    QVERIFY2(colours.contains(QStringLiteral(":4")) || colours.contains(QStringLiteral(":1")), qPrintable(colours));
    // Clearing the errors has to take effect in a second pass over unchanged text: lines already
    // coloured must not be kept with their old wave.
    h.highlighter.clearErrors();
    h.highlighter.highlight(0, 3);
    QVERIFY(waveSpansOf(h.document, 1).isEmpty());
}

void TstVeltHighlighter::lexerErrorUnderlinesItsCharacter()
{
    // The backtick is no token of the language. The lexer marks just that character, at offset 2,
    // and the line before it stays free of marks.
    Highlighted h(QStringLiteral("a\nb ` c"));
    h.highlighter.highlight(0, 3);
    QVERIFY2(rangesOf(h.document, 1).contains(QStringLiteral("2+1:22")), qPrintable(rangesOf(h.document, 1).join(' ')));
    QVERIFY(!rangesOf(h.document, 0).join(' ').contains(QStringLiteral(":22")));
}

void TstVeltHighlighter::errorMessages()
{
    Highlighted h(QStringLiteral("abc def ghi"));
    h.highlighter.addError(VeltError(1, 1, 1, 3, 0, QStringLiteral("first"), QString()));
    QString text;
    // While a line has a single error, its message is found from a column far outside its span.
    // Once a second error is added below, the column has to lie in one of the spans, so this check
    // must come before that.
    QVERIFY(h.highlighter.errorMessageAt(1, 40, text));
    QCOMPARE(text, QStringLiteral("first"));
    h.highlighter.addError(VeltError(1, 1, 9, 11, 0, QStringLiteral("second"), QString()));
    QVERIFY(h.highlighter.errorMessageAt(1, 2, text));
    QCOMPARE(text, QStringLiteral("first"));
    QVERIFY(h.highlighter.errorMessageAt(1, 10, text));
    QCOMPARE(text, QStringLiteral("second"));
    QVERIFY(!h.highlighter.errorMessageAt(1, 6, text));
    QVERIFY(!h.highlighter.errorMessageAt(2, 1, text));
    // Both ends of each span belong to it.
    for (int column : {1, 3}) {
        QVERIFY(h.highlighter.errorMessageAt(1, column, text));
        QCOMPARE(text, QStringLiteral("first"));
    }
    for (int column : {9, 11}) {
        QVERIFY(h.highlighter.errorMessageAt(1, column, text));
        QCOMPARE(text, QStringLiteral("second"));
    }
    QVERIFY(!h.highlighter.errorMessageAt(1, 4, text));
    QVERIFY(!h.highlighter.errorMessageAt(1, 8, text));
}

void TstVeltHighlighter::lastLineIsColoured()
{
    Highlighted h(QStringLiteral("a\nbreak"));
    // The window reaches past the two lines of text. The last line, which no line break ends, has
    // to be coloured all the same.
    h.highlighter.highlight(0, 5);
    QCOMPARE(rangesOf(h.document, 1), QStringList({"0+5:0"}));
}

void TstVeltHighlighter::foldedBlocksAreSkipped()
{
    Highlighted h(QStringLiteral("a\nb\nc\nd\ne"));
    // Hidden lines get no ranges, but the lexer still has to read through them so that the lines
    // below are coloured correctly.
    h.document.findBlockByNumber(2).setVisible(false);
    h.highlighter.highlight(0, 4);
    QCOMPARE(rangesOf(h.document, 1), QStringList({"0+1:4"}));
    QVERIFY(rangesOf(h.document, 2).isEmpty());
    QCOMPARE(rangesOf(h.document, 3), QStringList({"0+1:4"}));
    // A fold reaching past the window: the line shown below it is coloured too.
    Highlighted past(QStringLiteral("a\nb\nc\nd\ne\nf"));
    past.document.findBlockByNumber(2).setVisible(false);
    past.document.findBlockByNumber(3).setVisible(false);
    past.highlighter.highlight(0, 2);
    QCOMPARE(rangesOf(past.document, 4), QStringList({"0+1:4"}));
    QVERIFY(rangesOf(past.document, 5).isEmpty());
}

void TstVeltHighlighter::windowBeyondTheTextChangesNothing()
{
    Highlighted h(QStringLiteral("a\nb"));
    h.highlighter.highlight(7, 3);
    QVERIFY(rangesOf(h.document, 0).isEmpty());
    QCOMPARE(h.highlighter.passCount(), 1);
    h.highlighter.highlight(0, 3);
    QCOMPARE(rangesOf(h.document, 1), QStringList({"0+1:4"}));
}

void TstVeltHighlighter::laterPassesStartNearTheirWindow()
{
    // Lines inside a call, a declaration and a comment are no places to start from; the
    // colours of every window must be those of a pass from the top.
    QStringList lines;
    for (int i = 0; i < 60; ++i) {
        lines << QStringLiteral("x%1 = f(a,").arg(i) << QStringLiteral("  'b');") << QStringLiteral("/* c")
              << QStringLiteral("d */ y = o.case;") << QStringLiteral("def z; var w;");
    }
    const QString text = lines.join(QLatin1Char('\n'));
    Highlighted stepped(text);
    for (int first = 0; first < lines.size(); first += 7)
        stepped.highlighter.highlight(first, 6);
    for (int first = lines.size() - 13; first >= 0; first -= 11)
        stepped.highlighter.highlight(first, 12);
    // The text repeats every five lines, and steps of three share no factor with that, so all five
    // line shapes are compared. The other side is a new highlighter that has no earlier start to
    // use.
    for (int block = 0; block < lines.size(); block += 3) {
        Highlighted whole(text);
        whole.highlighter.highlight(block, 0);
        QCOMPARE(rangesOf(stepped.document, block), rangesOf(whole.document, block));
    }
}

void TstVeltHighlighter::changeAboveForgetsLaterStarts()
{
    Highlighted h(QStringLiteral("a\nb\nc\nd */ e"));
    h.highlighter.highlight(0, 4);
    QCOMPARE(rangesOf(h.document, 3).first(), QStringLiteral("0+1:4"));
    QTextCursor cursor(h.document.findBlockByNumber(1));
    cursor.insertText(QStringLiteral("/* "));
    h.highlighter.highlight(3, 0);
    QCOMPARE(rangesOf(h.document, 3), QStringList({"0+4:2", "5+1:4"}));
}

void TstVeltHighlighter::secondPassColoursAsAFreshOne_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("other");

    // A second pass over the window keeps the lines it coloured before only where nothing they
    // depend on changed: text above them, the errors, TODO entries, folds.
    QTest::newRow("key in the window") << 16 << 3 << 0 << "x" << QString();
    QTest::newRow("key on the window's first line") << 10 << 0 << 0 << "x" << QString();
    QTest::newRow("key on its last line") << 30 << 2 << 0 << "(" << QString();
    QTest::newRow("comment opened in the window") << 12 << 0 << 0 << "/*" << QString();
    QTest::newRow("comment closed in the window") << 13 << 5 << 0 << "*/" << QString();
    QTest::newRow("typing inside a comment above the window") << 5 << 2 << 0 << "x" << QString();
    QTest::newRow("comment opened above the window") << 4 << 0 << 0 << "/*" << QString();
    QTest::newRow("comment closed above the window") << 5 << 4 << 0 << "*/" << QString();
    QTest::newRow("comment opener removed above the window") << 1 << 0 << 2 << QString() << QString();
    QTest::newRow("line break typed in the window") << 15 << 4 << 0 << "\n" << QString();
    QTest::newRow("line break removed in the window") << 15 << 0 << 1 << QString() << QString();
    // The lines below all move down by one, so colours kept by line number would land on the wrong
    // text.
    QTest::newRow("line break typed above the window") << 0 << 0 << 0 << "a /* b\n" << QString();
    QTest::newRow("key below the window") << 35 << 0 << 0 << "*/" << QString();
    // Two comments opened where one closer follows: the lexer fails at the end of the text.
    QTest::newRow("comment left open in the window") << 12 << 0 << 0 << "/*/*" << QString();
    QTest::newRow("comment left open above the window") << 4 << 0 << 0 << "/*/*" << QString();
    QTest::newRow("comment left open below the window") << 35 << 0 << 0 << "/*/*" << QString();
    QTest::newRow("error added") << -1 << 0 << 0 << QString() << "error";
    QTest::newRow("TODO entries set") << -1 << 0 << 0 << QString() << "todo";
    QTest::newRow("syntax data set") << -1 << 0 << 0 << QString() << "names";
    QTest::newRow("line unfolded") << -1 << 0 << 0 << QString() << "fold";
}

void TstVeltHighlighter::secondPassColoursAsAFreshOne()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(QString, other);
    QStringList lines;
    for (int i = 0; i < 10; ++i) {
        lines << QStringLiteral("x%1 = f(a, 'b'); // TODO c").arg(i) << QStringLiteral("/* c %1").arg(i)
              << QStringLiteral("d */ var y(9,4); y = o.case;") << QStringLiteral("if (y > \"z\") { w = 1; }");
    }
    // Comments nest: one opened by an edit ends here.
    lines << QStringLiteral("*/");
    const QString text = lines.join(QLatin1Char('\n'));
    constexpr int First = 10;
    constexpr int Count = 20;
    Highlighted reused(text);
    // The line is hidden before the first passes, which leave it uncoloured. Showing it later must
    // give it colours even though the text is the same.
    if (other == QLatin1String("fold"))
        reused.document.findBlockByNumber(First + 5).setVisible(false);
    // Two overlapping passes, 0 to 20 and 10 to 30, leave kept lines and remembered starts behind.
    // Without them the third pass would have nothing stale to trip over.
    reused.highlighter.highlight(0, Count);
    reused.highlighter.highlight(First, Count);
    if (line >= 0) {
        QTextCursor cursor(reused.document.findBlockByNumber(line));
        // The cursor moves to the column first and then selects the characters to remove;
        // insertText replaces that selection. With removed at 0 it is a plain insertion.
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, removed);
        cursor.insertText(inserted);
    }
    // The fresh highlighter gets the text after the edit. Plain text carries neither formats nor
    // folds, so here the hidden line starts out visible.
    Highlighted fresh(reused.document.toPlainText());
    const auto change = [&other](VeltHighlighter &highlighter, QTextDocument &document) {
        if (other == QLatin1String("error"))
            highlighter.addError(VeltError(First + 5, First + 5, 1, 3, 0, QStringLiteral("falsch"), QString()));
        if (other == QLatin1String("todo"))
            highlighter.setTodos({todoAt(First + 3, 20)});
        if (other == QLatin1String("names")) {
            QMultiHash<QString, int> kinds;
            kinds.insert(QStringLiteral("w"), 1);
            highlighter.setSyntaxData(kinds, {QStringLiteral("o")}, {}, {});
        }
        if (other == QLatin1String("fold"))
            document.findBlockByNumber(First + 5).setVisible(true);
    };
    // Both highlighters get the same change, the reused one after its passes and the fresh one
    // before its first, so any difference comes from what was kept.
    change(reused.highlighter, reused.document);
    change(fresh.highlighter, fresh.document);
    reused.highlighter.highlight(First, Count);
    fresh.highlighter.highlight(First, Count);
    for (int block = First; block <= First + Count; ++block)
        QCOMPARE(rangesOf(reused.document, block), rangesOf(fresh.document, block));
}

void TstVeltHighlighter::longCommentPastThePieceLexed_data()
{
    QTest::addColumn<int>("inside");

    // Within the lines lexed past a window, past them, past the longer piece tried next.
    QTest::newRow("5 lines") << 5;
    QTest::newRow("20 lines") << 20;
    QTest::newRow("200 lines") << 200;
    QTest::newRow("400 lines") << 400;
}

void TstVeltHighlighter::longCommentPastThePieceLexed()
{
    // A comment opened in the window and closed further down: a piece of the text cut past
    // the window would leave it unclosed.
    QFETCH(int, inside);
    QStringList lines = {QStringLiteral("a"), QStringLiteral("/* open")};
    for (int i = 0; i < inside; ++i)
        lines << QStringLiteral("inside %1").arg(i);
    lines << QStringLiteral("*/ b");
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("c%1;").arg(i);
    Highlighted h(lines.join(QLatin1Char('\n')));
    h.highlighter.highlight(0, 3);
    QCOMPARE(rangesOf(h.document, 1), QStringList({"0+8:2"}));
    // The range is the whole line plus its line end: "inside 1" has 8 characters, so 0+9.
    QCOMPARE(rangesOf(h.document, 3), QStringList({QStringLiteral("0+%1:2").arg(lines.at(3).size() + 1)}));
    const int end = inside + 2;
    // This window starts three lines above the closer, inside the comment, and has to pick up from
    // what the first pass left. After the closer b is a name again, and so is c0 on the next line.
    h.highlighter.highlight(end - 3, 10);
    QCOMPARE(rangesOf(h.document, end), QStringList({"0+2:2", "3+1:4"}));
    QCOMPARE(rangesOf(h.document, end + 1), QStringList({"0+2:4"}));
}

void TstVeltHighlighter::aPassLeavesNothingToTheNext_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("firstWindow");
    QTest::addColumn<int>("secondWindow");

    // Each first window ends with the lexer in a state of its own: inside a declaration's
    // parentheses (where keywords read as names), inside a comment, after an error.
    QStringList declaration = {QStringLiteral("var v(a,")};
    for (int i = 0; i < 20; ++i)
        declaration << QStringLiteral("  if, b%1,").arg(i);
    declaration << QStringLiteral("  c);") << QStringLiteral("if (x) y = sin(x);");
    QTest::newRow("open declaration, same window") << declaration.join('\n') << 0 << 0;
    QTest::newRow("open declaration, later window") << declaration.join('\n') << 0 << 21;
    QStringList comment = {QStringLiteral("x = 1;"), QStringLiteral("/* a")};
    for (int i = 0; i < 20; ++i)
        comment << QStringLiteral("b%1").arg(i);
    comment << QStringLiteral("*/ if (x) y;");
    QTest::newRow("open comment") << comment.join('\n') << 1 << 0;
    QTest::newRow("error") << "a ` b\nc d\ne f\ng h" << 0 << 2;
    QTest::newRow("error, same line") << "a ` b\nc d\ne f\ng h" << 0 << 0;
}

void TstVeltHighlighter::aPassLeavesNothingToTheNext()
{
    QFETCH(QString, text);
    QFETCH(int, firstWindow);
    QFETCH(int, secondWindow);
    Highlighted reused(text);
    // The count of 0 stops the pass right after the line whose state is of interest.
    reused.highlighter.highlight(firstWindow, 0);
    reused.highlighter.highlight(secondWindow, 0);
    Highlighted fresh(text);
    fresh.highlighter.highlight(secondWindow, 0);
    QCOMPARE(rangesOf(reused.document, secondWindow), rangesOf(fresh.document, secondWindow));
    // Two empty lists would be equal as well, so the expected side must hold at least one range.
    QVERIFY(!rangesOf(fresh.document, secondWindow).isEmpty());
}

void TstVeltHighlighter::recordDesignatorsAreTypeDefinitions()
{
    Highlighted h(QStringLiteral("r = k + d + n;"));
    QMultiHash<QString, int> kinds;
    kinds.insert(QStringLiteral("k"), 1);
    kinds.insert(QStringLiteral("d"), 1);
    QMultiHash<QString, VeltHighlighter::LineRange> names;
    names.insert(QStringLiteral("r"), {1, 2});
    // A designator that is also a constant keeps the constant's colour; one declared locally
    // takes its local colour.
    h.highlighter.setSyntaxData(kinds, {QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("r")}, names, {});
    // The local name r is 3 although it is also a designator; d is a constant and a designator and
    // stays 1; n is a designator alone and gets 20.
    h.highlighter.highlight(0, 0);
    QCOMPARE(rangesOf(h.document, 0),
             QStringList({"0+1:3", "2+1:5", "4+1:1", "6+1:5", "8+1:1", "10+1:5", "12+1:20"}));
    // Without designators n is an ordinary name, 4, even though text and names are the same: the
    // second pass may not keep the line.
    h.highlighter.setSyntaxData(kinds, {}, names, {});
    h.highlighter.highlight(0, 0);
    QCOMPARE(rangesOf(h.document, 0).last(), QStringLiteral("12+1:4"));
    // The same shared names at the next parse: the set made of them is kept (a server's
    // hundreds of thousands were put into it again at every parse); other names replace it.
    const QStringList designators = {QStringLiteral("d"), QStringLiteral("n"), QStringLiteral("r")};
    h.highlighter.setSyntaxData(kinds, designators, names, {});
    // The counter is read after the list has been set once, so an equal list must leave it as it
    // is, and dropping n from the list must raise it by one.
    const int made = h.highlighter.designatorSetsMade();
    h.highlighter.setSyntaxData(kinds, designators, names, {});
    QCOMPARE(h.highlighter.designatorSetsMade(), made);
    h.highlighter.highlight(0, 0);
    QCOMPARE(rangesOf(h.document, 0).last(), QStringLiteral("12+1:20"));
    h.highlighter.setSyntaxData(kinds, {QStringLiteral("d"), QStringLiteral("r")}, names, {});
    QCOMPARE(h.highlighter.designatorSetsMade(), made + 1);
    h.highlighter.highlight(0, 0);
    QCOMPARE(rangesOf(h.document, 0).last(), QStringLiteral("12+1:4"));
}

void TstVeltHighlighter::aFarWindowIsReachedAStretchAtATime()
{
    // A window 15,000 lines down, inside a comment opened near the top: the lexer must pass
    // every line above it, which held the event loop for a quarter second at 50,000 lines.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("x%1 = %1;").arg(i);
    lines[10] = QStringLiteral("/* offen");
    lines[15005] = QStringLiteral("zu */ y = 1;");
    const QString text = lines.join(QLatin1Char('\n'));
    Highlighted<> far(text);
    far.highlighter.highlight(15000, 20);
    QVERIFY2(far.highlighter.linesLexed() < 5000, qPrintable(QString::number(far.highlighter.linesLexed())));
    QVERIFY(far.document.findBlockByNumber(15000).layout()->formats().isEmpty());
    // Turn by turn the lexer reaches the window, which is then coloured.
    QTRY_VERIFY(!far.document.findBlockByNumber(15010).layout()->formats().isEmpty());
    QCOMPARE(far.highlighter.passCount(), 1);
    Highlighted<> near(text);
    // Jumps of 3,000 lines are short enough to finish inside the call, so this highlighter needs
    // no event loop before its colours are compared.
    for (int first = 0; first <= 15000; first += 3000)
        near.highlighter.highlight(first, 20);
    for (int line : {15000, 15004, 15005, 15006, 15020})
        QCOMPARE(rangesOf(far.document, line), rangesOf(near.document, line));
    const QStringList inComment = rangesOf(far.document, 15000);
    QCOMPARE(inComment.size(), 1);
    QVERIFY2(inComment.first().endsWith(QLatin1String(":2")), qPrintable(inComment.first()));
    QVERIFY(!rangesOf(far.document, 15006).first().endsWith(QLatin1String(":2")));
}

void TstVeltHighlighter::fewerRangesSamePixels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<bool>("plainIdentifiers");
    // A compiler error on the line from this column to its end column, 0 for none.
    QTest::addColumn<int>("errorFrom");
    QTest::addColumn<int>("errorTo");

    QTest::newRow("plain names left out")
        << "var x(9,4), y(X,8);" << QStringList({"0+4:0", "6+1:1", "7+1:5", "8+1:1", "10+2:5", "15+1:5", "16+1:1"})
        << true << 0 << 0;
    QTest::newRow("names kept without the plain colour")
        << "a = b + c;" << QStringList({"0+2:4", "2+2:5", "4+2:4", "6+2:5", "8+1:4"}) << false << 0 << 0;
    QTest::newRow("operators joined over blanks")
        << "a = b + - c;" << QStringList({"1+3:5", "5+5:5"}) << true << 0 << 0;
    QTest::newRow("operators kept apart by a name")
        << "a = b + c - d;" << QStringList({"1+3:5", "5+3:5", "9+3:5"}) << true << 0 << 0;
    QTest::newRow("a tagged comment")
        << "x = 1; // TODO check" << QStringList({"1+3:5", "4+1:1", "6+4:2", "10+4:23", "14+7:2"}) << true << 0 << 0;
    QTest::newRow("indentation joins the first range") << "    if (x) y;" << QStringList({"0+7:0"}) << true << 0 << 0;
    QTest::newRow("blanks join ranges of other kinds")
        << "x = 1 && y <> 2;" << QStringList({"1+3:5", "4+2:1", "6+3:5", "10+4:5", "14+1:1"}) << true << 0 << 0;
    QTest::newRow("nothing grows past an error mark")
        << "  a = 1 ` 2;" << QStringList({"0+4:4", "4+2:5", "6+2:1", "8+1:22", "9+2:1"}) << false << 0 << 0;
    // A line the compiler marked keeps every token's range, the blanks joined all the same.
    QTest::newRow("blanks joined on a marked line")
        << "x = ; x = ;" << QStringList({"0+2:4", "2+2:5", "4+1:22", "5+3:4", "8+2:5"}) << false << 5 << 5;
    QTest::newRow("plain names kept on a marked line")
        << "  a = b;  c = 1;" << QStringList({"0+2:4", "2+2:4", "4+2:5", "6+1:4", "7+1:22", "8+1:4", "9+3:4", "12+2:5", "14+1:1"}) << true
        << 3 << 9;
}

void TstVeltHighlighter::fewerRangesSamePixels()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ranges);
    QFETCH(bool, plainIdentifiers);
    QFETCH(int, errorFrom);
    QFETCH(int, errorTo);
    // The lines added below the tested one bring blanks inside a string, a comment over two lines,
    // a tab and a character the lexer rejects into the picture that is compared.
    const QString page = text + QStringLiteral("\nif (x > 1 && y <> \"a  b\") {\n  /* a\n  b */ x = sqrt(x) + 1; // TODO t\n"
                                               "return x;  \tvar q;\nb ` c\ny = - - 1;");
    Highlighted<KindColours> h(page);
    // With the plain colour equal to the one names have, a name's range changes nothing that is
    // drawn and can be left out. In rows without it the names keep their ranges.
    const QColor plain(VeltHighlighter::Identifier, 0, 0);
    if (plainIdentifiers)
        h.highlighter.setPlainTextColor(plain);
    h.highlighter.setTodos({todoAt(1, 11), todoAt(3, 28)});
    const VeltError error(1, 1, errorFrom, errorTo, 0, QStringLiteral("bad"), QString());
    if (errorFrom > 0)
        h.highlighter.addError(error);
    h.highlighter.highlight(0, 10);
    QCOMPARE(rangesOf(h.document, 0), ranges);

    QSharedPointer<TextDocument> shared = QSharedPointer<TextDocument>::create();
    shared->setDocumentLayout(new QPlainTextDocumentLayout(shared.data())); // owned by the document
    shared->setPlainText(page);
    TokenByToken reference(shared, nullptr);
    reference.updateFormats();
    reference.setTodos({todoAt(1, 11), todoAt(3, 28)});
    if (errorFrom > 0)
        reference.addError(error);
    reference.highlight(0, 10);
    // The count over all lines must come out above zero; otherwise the two images could be equal
    // just because nothing was joined.
    int fewer = 0;
    for (int line = 0; line < h.document.blockCount(); ++line)
        fewer += rangesOf(*shared, line).size() - rangesOf(h.document, line).size();
    QVERIFY(fewer > 0);

    // Where no range colours a token, the view's pen does: the plain text colour.
    const QImage ours = drawn(h.document, plain);
    QCOMPARE(ours, drawn(*shared, plain));
}

void TstVeltHighlighter::inPlaceOrderDrawsTheRangesGiven_data()
{
    // Ranges as "format:start+length": r, b red and blue text, w a red wave under green text,
    // B bold, y a yellow background.
    QTest::addColumn<QString>("ranges");

    QTest::newRow("in order") << "r0+5 b5+5 r12+4";
    QTest::newRow("errors last to first before the tokens") << "w20+3 w10+3 w0+3 r0+5 b5+5 r12+4 b16+6";
    // Offsets 7 to 9 lie under all four ranges, so the result has to split there and carry the two
    // text colours' outcome, bold and yellow in one format.
    QTest::newRow("nested") << "r0+30 b5+10 B7+3 y6+20";
    QTest::newRow("a later range over an earlier one") << "b5+10 r0+30";
    QTest::newRow("same start") << "r0+10 b0+5";
    // A range of length 0 draws nothing and may not disturb its neighbours, and ranges that merely
    // touch must not be taken for overlapping.
    QTest::newRow("empty and touching") << "r3+0 b0+10 b10+5 w15+0";
}

void TstVeltHighlighter::inPlaceOrderDrawsTheRangesGiven()
{
    QFETCH(QString, ranges);
    QVector<QTextLayout::FormatRange> given;
    // An entry such as "w20+3" is a letter for the format, then the start and the length. The
    // letter's case matters: b is blue text and B is bold.
    for (const QString &entry : ranges.split(QLatin1Char(' '))) {
        const QStringList place = entry.mid(1).split(QLatin1Char('+'));
        QTextCharFormat format;
        switch (entry.at(0).toLatin1()) {
        case 'r':
            format.setForeground(Qt::red);
            break;
        case 'b':
            format.setForeground(Qt::blue);
            break;
        case 'w':
            format.setForeground(Qt::darkGreen);
            format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
            format.setUnderlineColor(Qt::red);
            break;
        case 'B':
            format.setFontWeight(QFont::Bold);
            break;
        default:
            format.setBackground(Qt::yellow);
        }
        given.append({place.at(0).toInt(), place.at(1).toInt(), format});
    }
    const QVector<QTextLayout::FormatRange> ordered = VeltHighlighter::inPlaceOrder(given);
    // The ranges must be sorted and free of overlap: each one ends no later than the next one
    // starts. That alone would also hold for an empty result, which is why the drawing is compared
    // as well.
    for (int i = 1; i < ordered.size(); ++i)
        QVERIFY(ordered.at(i - 1).start + ordered.at(i - 1).length <= ordered.at(i).start);
    const auto draw = [](const QVector<QTextLayout::FormatRange> &formats) {
        // The given ranges may overlap, and QTextLayout itself decides how they combine. Its
        // picture of them is the reference, so no rule for which range wins is written into the
        // test.
        QTextLayout layout(QStringLiteral("abcdefghijklmnopqrstuvwxyz 0123456789"));
        layout.setFormats(formats);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QImage image(400, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.draw(&painter, QPointF(2, 2));
        return image;
    };
    QCOMPARE(draw(ordered), draw(given));
}

void TstVeltHighlighter::keyRepaintsItsLineAlone_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<bool>("oneLine");

    // One line recoloured: the view lays out and repaints that line and nothing else. Colours
    // changed on more lines (a comment opened, a line break) repaint all the view shows.
    QTest::newRow("key in a name") << 16 << 1 << 0 << "x" << true;
    // Replacing the i of "if" with "if" gives "iff", a name, so a colour changes but on this line
    // alone.
    QTest::newRow("keyword made a name") << 15 << 0 << 1 << "if" << true;
    QTest::newRow("character removed") << 16 << 0 << 1 << QString() << true;
    QTest::newRow("comment opened") << 12 << 0 << 0 << "/*" << false;
    QTest::newRow("line break typed") << 15 << 4 << 0 << "\n" << false;
}

void TstVeltHighlighter::keyRepaintsItsLineAlone()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    QFETCH(bool, oneLine);
    QStringList lines;
    for (int i = 0; i < 10; ++i) {
        lines << QStringLiteral("x%1 = f(a, 'b'); // TODO c").arg(i) << QStringLiteral("/* c %1").arg(i)
              << QStringLiteral("d */ var y(9,4); y = o.case;") << QStringLiteral("if (y > \"z\") { w = 1; }");
    }
    lines << QStringLiteral("*/");
    constexpr int First = 10;
    constexpr int Count = 20;
    Highlighted reused(lines.join(QLatin1Char('\n')));
    reused.highlighter.highlight(First, Count);
    // Laid out, as a view has the lines it shows.
    QAbstractTextDocumentLayout *layout = reused.document.documentLayout();
    // Asking for a block's rectangle makes the layout create its lines. Without this the line
    // count checked at the end would be 0 from the start and prove nothing.
    for (int block = First; block <= First + Count; ++block)
        layout->blockBoundingRect(reused.document.findBlockByNumber(block));
    QTextCursor cursor(reused.document.findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, removed);
    cursor.insertText(inserted);
    QList<QTextBlock> lineRepaints;
    // The signals are watched only from here on, after the edit, so repaints that the insertion
    // itself causes are not counted as the highlighter's.
    QObject::connect(layout, &QAbstractTextDocumentLayout::updateBlock,
                     [&lineRepaints](const QTextBlock &block) { lineRepaints << block; });
    QSignalSpy wholeRepaints(layout, &QAbstractTextDocumentLayout::update);
    reused.highlighter.highlight(First, Count);
    // A correct repaint of wrong colours would be no use, so the ranges are compared with a fresh
    // pass in both cases before the repaints are counted.
    Highlighted fresh(reused.document.toPlainText());
    fresh.highlighter.highlight(First, Count);
    for (int block = First; block <= First + Count; ++block)
        QCOMPARE(rangesOf(reused.document, block), rangesOf(fresh.document, block));
    if (!oneLine) {
        // Several changed lines are reported with one request for the whole area, not with one per
        // line.
        QCOMPARE(wholeRepaints.count(), 1);
        return;
    }
    QCOMPARE(wholeRepaints.count(), 0);
    QCOMPARE(lineRepaints.count(), 1);
    const QTextBlock repainted = lineRepaints.constFirst();
    QCOMPARE(repainted.blockNumber(), line);
    // Its colours reach the view: the line is laid out again before it is drawn.
    QCOMPARE(repainted.layout()->lineCount(), 0);
}

// The class with Q_OBJECT is declared in a source file and not in a header, so moc's output has to
// be included at the end, after the class.
KRS_TEST_MAIN(TstVeltHighlighter)
#include "tst_velthighlighter.moc"
