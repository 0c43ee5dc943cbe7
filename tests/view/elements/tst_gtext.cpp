/*
 * Checks text elements built from hand-made records: correction of the font index, size, line
 * breaking, rotation, eliding, search, selection and takeover of a newer record. textRecord()
 * turns a TextFields into the bytes a GText is constructed from, and place() then runs the layout
 * steps that must precede reading a rectangle or the lines. Expected sizes are computed from the
 * context's own font metrics instead of fixed pixel counts, so the tests do not depend on one
 * particular font. The context comes from initTestCase() and is shared by the tests.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "model/zwfontmetrics.h"
#include "records/bchcmd.h"
#include "view/elements/gtext.h"

#include <QDir>
#include <QPainter>

#include <cstring>

namespace {

// The defaults describe one unrotated line in font -1, the same index the tests pass to
// fontMetrics(); a test overrides only what it is about.
struct TextFields
{
    QString text = QStringLiteral("Kundennummer");
    qint8 font = -1;
    quint8 flags = 0;
    quint8 alignment = 0;
    float angle = 0.0f;
    double x = 4.0;
    double y = 2.0;
};

QByteArray textRecord(const TextFields &fields)
{
    QByteArray bytes(2392, '\0');
    bchcmd header;
    header.lenc = 2392;
    header.cmgr = 'g';
    header.cmd = 10;
    header.cms = 1;
    // The header goes in before the single fields, so nothing written below can be overwritten by
    // it.
    header.toBytes(bytes.data());
    bytes[8] = char(fields.alignment);
    bytes[9] = char(fields.font);
    bytes[12] = char(fields.flags);
    std::memcpy(bytes.data() + 28, &fields.angle, sizeof fields.angle);
    bytes[32 + 7] = 1;
    const qint32 evsub = 40;
    std::memcpy(bytes.data() + 32 + 8, &evsub, sizeof evsub);
    std::memcpy(bytes.data() + 32 + 24, &fields.x, sizeof fields.x);
    std::memcpy(bytes.data() + 32 + 32, &fields.y, sizeof fields.y);
    const QByteArray tip = QByteArrayLiteral("Nummer des Kunden");
    std::memcpy(bytes.data() + 88, tip.constData(), size_t(tip.size()));
    // The text area runs from 344 to the end at 2392, which is 2048 bytes. Keeping at most 2047
    // leaves one zero byte as terminator.
    const QByteArray text = fields.text.toUtf8().left(2047);
    std::memcpy(bytes.data() + 344, text.constData(), size_t(text.size()));
    return bytes;
}

} // namespace

class TstGText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontIndexSelfCheck_data();
    void fontIndexSelfCheck();
    void singleLineIsTextWideAndOneLineHigh();
    void linesAndRotation_data();
    void linesAndRotation();
    void longTextWrapsAtSixtyColumns();
    void narrowWidthElidesAndSearchMarksOnlyShownHits();
    void selectionReportsCoveredCharacters_data();
    void selectionReportsCoveredCharacters();
    void newerRecordIsTakenOver();

private:
    void place(GText &text);

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstGText::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

// Takes the element through record, position and final placement in that order. The coordinates
// are handed over as pointers to local copies, so updatePosition() cannot change gpos() through
// them.
void TstGText::place(GText &text)
{
    text.applyRecord();
    text.applyPosition();
    double x = text.gpos()->x;
    double y = text.gpos()->y;
    text.updatePosition(&x, &y);
}

// The accepted range is -20 to 10. The rows take both limits and the first value outside each; an
// issue number of 0 means that no message is expected.
void TstGText::fontIndexSelfCheck_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("issue");
    QTest::addColumn<int>("corrected");
    QTest::newRow("above 10 becomes program font 1") << 11 << 228 << 1;
    QTest::newRow("below -20 becomes standard font -1") << -21 << 229 << -1;
    QTest::newRow("10 stays") << 10 << 0 << 10;
    QTest::newRow("-20 stays") << -20 << 0 << -20;
}

void TstGText::fontIndexSelfCheck()
{
    QFETCH(int, index);
    QFETCH(int, issue);
    QFETCH(int, corrected);
    TextFields fields;
    fields.font = qint8(index);
    GText text(textRecord(fields).constData(), m_context, 0);
    // The check also repairs the record in place: index 11 is reported as 228 and afterwards reads
    // as 1. That is why the package counts as valid at the end even in the rows with an issue.
    const QList<InteractionModel> issues = text.checkPackage(m_context);
    QCOMPARE(issues.size(), issue ? 1 : 0);
    if (issue) {
        QCOMPARE(issues.first().ptxNr(), issue);
        QVERIFY(issues.first().getText().contains(QStringLiteral("gtext(evsub =40")));
    }
    QCOMPARE(int(text.value<qint8>(GText::FontIndexByte)), corrected);
    QVERIFY(text.isPackageValid());
}

void TstGText::singleLineIsTextWideAndOneLineHigh()
{
    GText text(textRecord(TextFields()).constData(), m_context, 0);
    // The server's height is the font height, not the element's.
    QCOMPARE(text.gpos()->height, 0.0);
    place(text);
    const ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1);
    // The box is wider than the bare text by two narrow widths, a margin that the other width
    // checks add as well.
    const int expected = metrics->horizontalAdvance(QStringLiteral("Kundennummer"))
        + 2 * metrics->narrowWidth();
    QCOMPARE(text.textRect().size(), QSize(expected, metrics->rowHeight()));
    QCOMPARE(text.pixelRect().size(), text.textRect().size());
    // The record places the text at 4 mm and 2 mm, and the display has 4 pixels per millimetre
    // here, giving 16 and 8.
    QCOMPARE(text.pixelRect().topLeft(), QPoint(16, 8));
    QCOMPARE(text.displayedText(), QStringLiteral("Kundennummer"));
    QVERIFY(!text.isMultiLine());
    QCOMPARE(text.toolTipText(), QStringLiteral("Nummer des Kunden"));
    qint32 evsub = 0;
    quint8 evtyp = 0;
    quint8 evfkt = 0;
    qint32 parlayevnr = 0;
    QVERIFY(text.eventSource(&evsub, &evtyp, &evfkt, &parlayevnr));
    QCOMPARE(int(evtyp), 20);
}

void TstGText::linesAndRotation_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<float>("angle");
    QTest::addColumn<int>("lines");
    QTest::newRow("three lines") << QStringLiteral("Erste\nzweite längere Zeile\ndritte") << 0.0f << 3;
    QTest::newRow("empty middle line kept") << QStringLiteral("oben\n\nunten") << 0.0f << 3;
    // The line count is not looked at for rotated text, because the test returns before that
    // check.
    QTest::newRow("rotated by 90 degrees") << QStringLiteral("Spaltenkopf") << 90.0f << 0;
}

void TstGText::linesAndRotation()
{
    QFETCH(QString, content);
    QFETCH(float, angle);
    QFETCH(int, lines);
    TextFields fields;
    fields.text = content;
    fields.angle = angle;
    GText text(textRecord(fields).constData(), m_context, 0);
    place(text);
    const ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1);
    // Measures the content as a single line, so it is only meaningful for the rotated row; the
    // rows with line breaks measure line by line further down.
    const int textWidth = metrics->horizontalAdvance(content) + 2 * metrics->narrowWidth();
    if (angle != 0.0f) {
        // About as wide as a line is high and as high as the text is wide.
        QVERIFY(qAbs(text.textRect().width() - metrics->rowHeight()) <= 1);
        QVERIFY(qAbs(text.textRect().height() - textWidth) <= 1);
        return;
    }
    QCOMPARE(text.lines().size(), lines);
    int widest = 0;
    for (const QString &line : text.lines())
        widest = qMax(widest, metrics->horizontalAdvance(line));
    QCOMPARE(text.textRect().size(),
             QSize(widest + 2 * metrics->narrowWidth(), lines * metrics->rowHeight()));
}

void TstGText::longTextWrapsAtSixtyColumns()
{
    QString content;
    const QStringList words = {QStringLiteral("Lieferung"), QStringLiteral("an"),
                               QStringLiteral("die"), QStringLiteral("Filiale"),
                               QStringLiteral("Nord"), QStringLiteral("bestaetigt.")};
    // One round of the six words with their spaces is 42 characters. The 80 character word is
    // inserted behind the first space from index 100 on, so it starts a word of its own. Cutting
    // to 1992 and adding the 8 characters of the last piece gives exactly 2000, which still fits
    // the record's text area.
    for (int i = 0; content.size() < 2000; ++i)
        content += words.at(i % words.size()) + QLatin1Char(' ');
    const QString longWord(80, QLatin1Char('W'));
    content.insert(content.indexOf(QLatin1Char(' '), 100) + 1, longWord + QLatin1Char(' '));
    content.truncate(1992);
    content += QStringLiteral("\nSchluss");
    QCOMPARE(content.size(), 2000);

    TextFields fields;
    fields.text = content;
    fields.flags = GText::OwnWordWrap | GText::Selectable;
    GText text(textRecord(fields).constData(), m_context, 0);
    place(text);
    const ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1);
    const int limit = 60 * metrics->averageWidth();
    QVERIFY(text.isMultiLine());
    QVERIFY(text.lines().size() > 10);
    // Wrapping may neither lose nor add characters: the spaces at the break points stay in the
    // lines, and only the explicit newline disappears.
    QCOMPARE(text.lines().join(QString()), QString(content).remove(QLatin1Char('\n')));
    bool longWordAlone = false;
    for (const QString &line : text.lines()) {
        // A word wider than the limit cannot be broken at a space, so its line is exempt from the
        // width check but must begin with that word.
        if (line.startsWith(longWord)) {
            longWordAlone = true;
            continue;
        }
        QVERIFY2(metrics->horizontalAdvance(line) <= limit, qPrintable(line));
    }
    QVERIFY(longWordAlone);
    QCOMPARE(text.lines().last(), QStringLiteral("Schluss"));
    QCOMPARE(text.textRect().height(), int(text.lines().size()) * metrics->rowHeight());
    double width = 0.0;
    double height = 0.0;
    text.logicalSize(&width, &height, 1);
    QCOMPARE(height, m_context->pixelToMmY(text.blockSize().height())
                         + 2 * text.frameRecord().value<double>(48));

    // The wrapped text paints line by line inside its block.
    QImage image(text.textRect().right() + 2, text.textRect().bottom() + 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    painter.end();
    const QString artefacts = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(artefacts);
    image.save(artefacts + QStringLiteral("/gtext_wrapped.png"));
    const int row = metrics->rowHeight();
    int inked = 0;
    // Looks at one band of row height per line and stops at the first pixel that is not white.
    // Every band must contain ink, which works because the content has no empty line.
    for (int line = 0; line < text.lines().size(); ++line) {
        bool ink = false;
        for (int y = text.textRect().top() + line * row; !ink && y < text.textRect().top() + (line + 1) * row; ++y)
            for (int x = 0; !ink && x < image.width(); ++x)
                ink = image.pixel(x, y) != qRgb(255, 255, 255);
        inked += ink ? 1 : 0;
    }
    QCOMPARE(inked, int(text.lines().size()));
}

void TstGText::narrowWidthElidesAndSearchMarksOnlyShownHits()
{
    TextFields fields;
    fields.text = QStringLiteral("Auftrag Auftrag Auftrag Auftrag Auftrag");
    GText text(textRecord(fields).constData(), m_context, 0);
    text.setLogicalWidth(20.0); // 80 pixels
    place(text);
    QCOMPARE(text.textRect().width(), 80);
    QVERIFY(text.displayedText().endsWith(QChar(0x2026)));
    QVERIFY(text.displayedText().size() < fields.text.size());

    // Starts at -1 so that the expected 0 can only come from findText().
    int x = -1;
    QVERIFY(text.findText(&x, QStringLiteral("auftrag"), 0, 0));
    QCOMPARE(x, 0);
    // Marking the first hit makes the next search continue behind it. The second word starts at
    // character 8, so the reported position moves from 0 to 8 average widths. The lower case
    // search text shows that case is ignored.
    text.setFindMarker(true, 0, QStringLiteral("auftrag"), 0);
    QVERIFY(text.findText(&x, QStringLiteral("auftrag"), 0, 0));
    QCOMPARE(x, 8 * m_context->fontMetrics(-1, -1)->averageWidth());
    QVERIFY(!text.findText(&x, QStringLiteral("auftrag"), 1, 0));

    // Hits beyond the elided text are not painted: only shown hits change pixels.
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.paint(&painter, m_context->getRenderer(), true, 0, 0, QStringLiteral("Auftrag"));
    painter.end();
    for (int px = text.textRect().right() + 2; px < image.width(); ++px)
        QCOMPARE(image.pixel(px, text.textRect().center().y()), qRgb(255, 255, 255));
}

void TstGText::selectionReportsCoveredCharacters_data()
{
    QTest::addColumn<int>("fromChar");
    QTest::addColumn<int>("toChar");
    QTest::addColumn<bool>("beyondEnd");
    QTest::addColumn<QString>("expected");
    QTest::newRow("third to fifth") << 2 << 4 << false << QStringLiteral("nde");
    QTest::newRow("dragged backwards") << 4 << 2 << false << QStringLiteral("nde");
    QTest::newRow("beyond the end") << 3 << 0 << true << QStringLiteral("dennummer");
    // -1: left of the text, where no character is; that edge stays where it was dragged.
    QTest::newRow("from left of the text") << -1 << 2 << false << QStringLiteral("Kun");
}

void TstGText::selectionReportsCoveredCharacters()
{
    QFETCH(int, fromChar);
    QFETCH(int, toChar);
    QFETCH(bool, beyondEnd);
    QFETCH(QString, expected);
    TextFields fields;
    fields.flags = GText::Selectable;
    // With the text at 0 mm, the character edges summed up below can be used directly as drag
    // positions.
    fields.x = 0.0;
    GText text(textRecord(fields).constData(), m_context, 0);
    place(text);
    QVERIFY(text.isSelectable());
    // Character edges as the font model measures them for the request.
    ZWQbcbfsize request;
    request.setValue<quint8>(8, 1);
    request.setValue<qint8>(9, -1);
    request.setValue<quint32>(12, quint32(fields.text.size()));
    std::memcpy(request.getPackage() + 24, fields.text.toLatin1().constData(), size_t(fields.text.size()));
    const bcallTyp reply = m_context->answerFontSizeRequest(request, 0);
    // Running sum of the character widths in the reply, in millimetres. Character c lies between
    // edges c and c + 1, so 12 characters need 13 entries.
    QVector<double> edges = {0.0};
    for (int i = 0; i < fields.text.size(); ++i) {
        double w = 0.0;
        std::memcpy(&w, reply.bytes + 120 + 8 * i, sizeof w);
        edges.append(edges.last() + w);
    }
    // Aims at the middle of a character, so that rounding to pixels cannot hit its neighbour.
    auto inside = [&](int c) {
        return m_context->mmToPixelX((edges.at(c) + edges.at(c + 1)) / 2.0);
    };
    const int from = fromChar < 0 ? -5 : inside(fromChar);
    const int to = beyondEnd ? m_context->mmToPixelX(edges.last()) + 50 : inside(toChar);
    text.startSelection(from, 0);
    text.extendSelection(to, 0);
    QCOMPARE(text.selectedText(), expected);
    if (!beyondEnd) {
        const QRect range = text.selectionRange();
        // The range snaps outwards to whole characters whatever the drag direction: 2 to 4 and 4
        // to 2 both run from edge 2 to edge 5. Only a start left of the text keeps its raw pixel,
        // here -5.
        QCOMPARE(range.left(), fromChar < 0 ? from : m_context->mmToPixelX(edges.at(qMin(fromChar, toChar))));
        QCOMPARE(range.right(), m_context->mmToPixelX(edges.at(qMax(fromChar, toChar) + 1)));
    }
}

void TstGText::newerRecordIsTakenOver()
{
    GText text(textRecord(TextFields()).constData(), m_context, 0);
    place(text);
    TextFields changed;
    changed.text = QStringLiteral("Lieferantennummer");
    QByteArray bytes = textRecord(changed);
    // This byte turns the record into a change record, as isChangeRecord() confirms below.
    bytes[14] = 1;
    GText newer(bytes.constData(), m_context, 0);
    QVERIFY(newer.isChangeRecord());
    QVERIFY(text.updateFromElement(&newer, nullptr));
    QCOMPARE(text.textContent(), QStringLiteral("Lieferantennummer"));
    const ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1);
    // The element must have measured itself again during the takeover, since place() is not called
    // a second time.
    QCOMPARE(text.textRect().width(),
             metrics->horizontalAdvance(changed.text) + 2 * metrics->narrowWidth());
    QVERIFY(text.describe().endsWith(QStringLiteral("'Lieferantennummer'")));
}

KRS_TEST_MAIN(TstGText)
#include "tst_gtext.moc"
