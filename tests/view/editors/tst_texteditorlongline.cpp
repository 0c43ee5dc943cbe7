// A text of one long line, as the server sends it in chunks: the editor lays the line out no
// more often than a plain text widget that is given the same line, so a longer line never
// freezes it longer than that widget. After the first chunk the line changes once, when it is
// whole: each change lays it out again.
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqrecords.h"
#include "view/editors/texteditor.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

namespace {

constexpr quint32 LongLineWindow = 62;
constexpr int LongLineChunk = 16364;
constexpr int LongLineLength = 20 * LongLineChunk;

// Counts the times the long line is measured without a layout, which lays it out whole.
class MeasuringLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    QRectF blockBoundingRect(const QTextBlock &block) const override
    {
        if (block.length() > LongLineChunk && block.layout() && block.layout()->lineCount() == 0)
            ++laidOut;
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

    mutable int laidOut = 0;
};

QByteArray longLine()
{
    QByteArray line;
    while (line.size() < LongLineLength)
        line += "wert = feld + 42; ";
    line.truncate(LongLineLength);
    return line;
}

QByteArray longLineEdit()
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    TestRecords::setTextField(record, 312, 128, "lang.txt");
    TestRecords::setTextField(record, 440, 256, "srv/lang.txt");
    TestRecords::setTextField(record, 696, 256, "lang.txt");
    const QByteArray window = TestRecords::window(LongLineWindow, 8, 0x03, 0x04, "lang.txt", {});
    record.replace(952, 3080, window.mid(48, 3080));
    return record;
}

QByteArray longLineChunk(quint8 flags, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 20 + bytes.size());
    TestRecords::setField<quint32>(record, 8, LongLineWindow);
    record[19] = char(flags);
    record.replace(20, bytes.size(), bytes);
    return record;
}

} // namespace

class TstTextEditorLongLine : public QObject
{
    Q_OBJECT

private slots:
    void longLineIsLaidOutAsOftenAsByAPlainWidget();
};

void TstTextEditorLongLine::longLineIsLaidOutAsOftenAsByAPlainWidget()
{
    const QByteArray line = longLine();
    QPlainTextEdit plain;
    auto *plainLayout = new MeasuringLayout(plain.document()); // owned by the document
    plain.document()->setDocumentLayout(plainLayout);
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.resize(400, 300);
    plain.show();
    plain.setPlainText(QString::fromLatin1(line));

    ContextFixture fixture;
    const auto edit = ClientRecords::make(fixture.context(), longLineEdit());
    auto *record = dynamic_cast<ZWQbcfedit *>(edit.get());
    QVERIFY(record);
    TextEditor editor(fixture.context(), int(LongLineWindow), record);
    editor.setDataTransfer(record);
    editor.applyDesign();
    editor.resize(400, 300);
    editor.show();
    auto *ourLayout = new MeasuringLayout(editor.document()); // owned by the document
    editor.document()->setDocumentLayout(ourLayout);
    QString message;
    // The first chunk shows what came so far, the last one the whole line.
    const auto first = ClientRecords::make(fixture.context(), longLineChunk(1, line.left(LongLineChunk)));
    QVERIFY(editor.processDataRecord(*first, message));
    ourLayout->laidOut = 0;
    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);
    for (int offset = LongLineChunk; offset < line.size(); offset += LongLineChunk) {
        const quint8 flags = offset + LongLineChunk >= line.size() ? 4 : 0;
        const auto next = ClientRecords::make(fixture.context(), longLineChunk(flags, line.mid(offset, LongLineChunk)));
        QVERIFY(editor.processDataRecord(*next, message));
    }

    QCOMPARE(editor.document()->toPlainText().size(), line.size());
    QCOMPARE(changes.count(), 1);
    QVERIFY2(ourLayout->laidOut <= plainLayout->laidOut,
             qPrintable(QStringLiteral("ours %1, plain %2").arg(ourLayout->laidOut).arg(plainLayout->laidOut)));
}

KRS_TEST_MAIN(TstTextEditorLongLine)
#include "tst_texteditorlongline.moc"
