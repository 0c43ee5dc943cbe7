/*
 * Checks how a line of text is split into coloured ranges and how these ranges reach the layout of
 * a document. A scanning row pairs a line with the ranges it should give, and both sides are
 * turned into text before they are compared, so a mismatch can be read at once. The format tests
 * compare a kind's brush with the colour model, which is loaded before updateFormats() is called.
 * The last test joins scanning and formats on a document of five lines and looks at the layouts of
 * its blocks.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "utilitys/readablecolor.h"
#include "view/editors/highlighter.h"
#include "view/editors/textdocument.h"

#include <QTextBlock>
#include <QTextLayout>


namespace {

using HighlighterRanges = QVector<Highlighter::Range>;

// Writes the ranges in their order as (start,length,kind) with blanks between them; no ranges give
// an empty string. The operator in a=b becomes (1,1,5).
QString describeRanges(const HighlighterRanges &ranges)
{
    QStringList parts;
    for (const Highlighter::Range &range : ranges)
        parts << QStringLiteral("(%1,%2,%3)").arg(range.start).arg(range.length).arg(range.kind);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TstHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanning_data();
    void scanning();
    void formatsFollowTheDesign_data();
    void formatsFollowTheDesign();
    void onlyTheRequestedBlocksAreFormatted();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstHighlighter::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
}

void TstHighlighter::scanning_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    const auto r = [](int start, int length, int kind) { return Highlighter::Range{start, length, kind}; };
    // The expected ranges are stored in the text form that scanning() makes of its result, so a
    // QString column is enough.
    const auto row = [&](const char *name, const QString &line, const HighlighterRanges &ranges) {
        QTest::newRow(name) << line << describeRanges(ranges);
    };
    row("empty line", QString(), {});
    row("single star", QStringLiteral("*"), {r(0, 1, 2)});
    row("star and text", QStringLiteral("* note, a=b"), {r(0, 11, 2)});
    // Alone on the line these three characters get no range; with a blank and an argument behind
    // them they do, as the rows with two and three blanks show.
    row("short directive", QStringLiteral("*$x"), {});
    // The comma ends the token of three characters and is an operator of its own at index 3; the
    // argument behind it stays without a range.
    row("include directive and comma", QStringLiteral("*$i,a"), {r(0, 3, 0), r(3, 1, 5)});
    row("directive to the end", QStringLiteral("*$xyz"), {r(0, 5, 3)});
    row("operator", QStringLiteral("a=b"), {r(1, 1, 5)});
    // Either quote closes a string opened by the other, and the range takes in both quotes.
    row("string of both quotes", QStringLiteral("'abc\""), {r(0, 5, 1)});
    // Without a closing quote neither the string nor the $v inside it gets a range.
    row("unclosed string", QStringLiteral("x 'abc $v"), {});
    row("double dollar", QStringLiteral("$$ab"), {r(0, 4, 10)});
    // Kind 10 needs at least two characters behind the dollars; with one, the whole token counts
    // as kind 3.
    row("double dollar and one character", QStringLiteral("$$a"), {r(0, 3, 3)});
    row("dollar ends at the bracket", QStringLiteral("$name(x)"), {r(0, 5, 3)});
    row("double dollar runs through brackets", QStringLiteral("$$name(x)"), {r(0, 9, 10)});
    row("dollar last", QStringLiteral("a $"), {});
    row("tags", QStringLiteral("#t @a %p"), {r(0, 2, 0), r(3, 2, 11), r(6, 2, 11)});
    // The range starts at the blank behind the colon: the line has 15 characters, so 13 are left
    // from index 2.
    row("trailing comment", QStringLiteral("x: rest of line"), {r(2, 13, 2)});
    row("second colon, no comment", QStringLiteral("x: a:b"), {});
    row("two blanks in arguments", QStringLiteral("*$x a  b"), {r(0, 3, 3)});
    // Here the range starts behind the blanks: 3 characters of directive, a blank, the a and three
    // blanks put the n at 8.
    row("three blanks make a comment", QStringLiteral("*$x a   note"), {r(0, 3, 3), r(8, 4, 2)});
    row("star inside a line", QStringLiteral("a*b"), {r(1, 1, 5)});
}

// Each line is scanned on its own: strings, tokens and comments end with it.
void TstHighlighter::scanning()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    Highlighter highlighter(QSharedPointer<TextDocument>::create(), m_fixture->context());
    QCOMPARE(describeRanges(highlighter.scan(line)), expected);
}

void TstHighlighter::formatsFollowTheDesign_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("design");
    QTest::newRow("# tokens") << int(Highlighter::TagFormat) << -116;
    QTest::newRow("strings") << int(Highlighter::StringFormat) << -113;
    QTest::newRow("comments") << int(Highlighter::CommentFormat) << -111;
    QTest::newRow("$ tokens") << int(Highlighter::DollarFormat) << -114;
    QTest::newRow("identifiers") << int(Highlighter::IdentifierFormat) << -60;
    QTest::newRow("operators") << int(Highlighter::OperatorFormat) << -117;
    QTest::newRow("$$ tokens") << int(Highlighter::DoubleDollarFormat) << -115;
    QTest::newRow("@ and % tokens") << int(Highlighter::AtFormat) << -123;
}

// Each format is the design colour of its kind as a solid foreground brush and nothing else;
// the built-in design's colours read on the editor's background as they stand (its tints for
// strings, $ tokens and operators were once all but white).
void TstHighlighter::formatsFollowTheDesign()
{
    QFETCH(int, kind);
    QFETCH(int, design);
    // The formats and the expected colours both come from the colour model, so it has to be filled
    // before updateFormats() reads it.
    m_fixture->context()->loadModels();
    Highlighter highlighter(QSharedPointer<TextDocument>::create(), m_fixture->context());
    QVERIFY(!highlighter.hasFormats());
    QVERIFY(highlighter.format(kind).foreground().style() == Qt::NoBrush);
    highlighter.updateFormats();
    ColorModel &colours = m_fixture->context()->colorModel();
    const QTextCharFormat format = highlighter.format(kind);
    QCOMPARE(format.foreground().style(), Qt::SolidPattern);
    QCOMPARE(format.foreground().color(), colours.color(design, -1));
    // The brush is the sole property, so a format sets neither weight nor slant.
    QCOMPARE(format.properties().keys(), QList<int>{QTextFormat::ForegroundBrush});
    const QColor background = colours.color(-55, -1);
    QVERIFY2(ReadableColor::contrast(format.foreground().color(), background) >= ReadableColor::TextContrast,
             qPrintable(format.foreground().color().name() + QStringLiteral(" on ") + background.name()));
    // A kind without a format gives an empty one.
    QVERIFY(highlighter.format(7).properties().isEmpty());
}

void TstHighlighter::onlyTheRequestedBlocksAreFormatted()
{
    auto document = QSharedPointer<TextDocument>::create();
    document->setPlainText(QStringLiteral("* one\n* two\n* three\n* four\n* five"));
    Highlighter highlighter(document, m_fixture->context());
    highlighter.updateFormats();
    // The second number counts the blocks after the first: 1 and 2 cover blocks 1, 2 and 3, while
    // 0 and 4 stay bare.
    highlighter.highlight(1, 2);
    QVERIFY(document->findBlockByNumber(0).layout()->formats().isEmpty());
    for (int line = 1; line <= 3; ++line) {
        const QVector<QTextLayout::FormatRange> formats = document->findBlockByNumber(line).layout()->formats();
        QCOMPARE(formats.size(), 1);
        // A block's length() includes its separator, which the range leaves out: "* two" has
        // length 6 and a range of 5.
        QCOMPARE(formats.first().length, document->findBlockByNumber(line).length() - 1);
    }
    QVERIFY(document->findBlockByNumber(4).layout()->formats().isEmpty());
    QCOMPARE(highlighter.documentText(), document->toPlainText());
}

KRS_TEST_MAIN(TstHighlighter)
#include "tst_highlighter.moc"
