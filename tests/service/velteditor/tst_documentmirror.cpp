#include "krstest.h"

#include "service/velteditor/documentmirror.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// The copy of a document's text that follows its changes: after every kind of change it reads
// as the document's own plain text, without reading the whole text again.
class TstDocumentMirror : public QObject
{
    Q_OBJECT

public:
    enum Change { Insert, Remove, Replace, SetText, BlockFormat, Undo, Redo };
    Q_ENUM(Change)

private slots:
    void followsEachChange_data();
    void followsEachChange();
    void anotherDocumentIsReadWhole();
    void documentWithoutLayoutIsReadWhole();
};

void TstDocumentMirror::followsEachChange_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("text");

    const QString nbsp(QChar::Nbsp);
    QTest::newRow("character typed") << "abc\ndef" << int(Insert) << 1 << 0 << "X";
    QTest::newRow("line break typed") << "abc\ndef" << int(Insert) << 2 << 0 << "\n";
    QTest::newRow("lines pasted") << "abc\ndef" << int(Insert) << 4 << 0 << "1\n2\n3";
    QTest::newRow("at the very end") << "abc\ndef" << int(Insert) << 7 << 0 << "\nlast";
    QTest::newRow("into an empty text") << "" << int(Insert) << 0 << 0 << "a\nb";
    QTest::newRow("non-breaking space") << "abc" << int(Insert) << 1 << 0 << nbsp;
    QTest::newRow("line end removed") << "abc\ndef\nghi" << int(Remove) << 3 << 1 << "";
    QTest::newRow("across lines removed") << "abc\ndef\nghi" << int(Remove) << 2 << 6 << "";
    QTest::newRow("everything removed") << "abc\ndef" << int(Remove) << 0 << 7 << "";
    QTest::newRow("across lines replaced") << "abc\ndef\nghi" << int(Replace) << 1 << 8 << "Q\nR";
    QTest::newRow("whole text set") << "abc\ndef" << int(SetText) << 0 << 0 << "new\ntext\nhere\n";
    QTest::newRow("whole text emptied") << "abc\ndef" << int(SetText) << 0 << 0 << "";
    QTest::newRow("whole text set from empty") << "" << int(SetText) << 0 << 0 << "one\ntwo";
    QTest::newRow("line format only") << "abc\ndef\nghi" << int(BlockFormat) << 4 << 0 << "";
    QTest::newRow("typing undone") << "abc\ndef" << int(Undo) << 5 << 0 << "xy\nz";
    QTest::newRow("typing redone") << "abc\ndef" << int(Redo) << 5 << 0 << "xy\nz";
}

void TstDocumentMirror::followsEachChange()
{
    QFETCH(QString, start);
    QFETCH(int, change);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, text);
    QTextDocument document(start);
    // As in the editors, which lay their text out as plain text.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document)); // owned by the document
    DocumentMirror mirror;
    mirror.setDocument(&document);
    QCOMPARE(mirror.text(), document.toPlainText());
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    switch (Change(change)) {
    case Insert:
        cursor.insertText(text);
        break;
    case Remove:
    case Replace:
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (change == Replace)
            cursor.insertText(text);
        break;
    case SetText:
        document.setPlainText(text);
        break;
    case BlockFormat: {
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(QTextFormat::UserProperty + 7, true);
        cursor.setBlockFormat(format);
        document.markContentsDirty(0, document.characterCount());
        break;
    }
    case Undo:
    case Redo:
        cursor.insertText(text);
        document.undo();
        if (change == Redo) {
            QCOMPARE(mirror.text(), document.toPlainText());
            document.redo();
        }
        break;
    }
    QCOMPARE(mirror.text(), document.toPlainText());
    // Followed, not read again.
    QCOMPARE(mirror.fullReads(), 1);
}

void TstDocumentMirror::anotherDocumentIsReadWhole()
{
    QTextDocument first(QStringLiteral("first"));
    QTextDocument second(QStringLiteral("second\ntext"));
    DocumentMirror mirror;
    QCOMPARE(mirror.text(), QString());
    mirror.setDocument(&first);
    QCOMPARE(mirror.text(), QStringLiteral("first"));
    mirror.setDocument(&second);
    QTextCursor(&first).insertText(QStringLiteral("ignored "));
    QCOMPARE(mirror.text(), QStringLiteral("second\ntext"));
    QCOMPARE(mirror.fullReads(), 2);
    {
        // A document that goes leaves an empty text, not a dangling one.
        QTextDocument gone(QStringLiteral("gone"));
        mirror.setDocument(&gone);
        QCOMPARE(mirror.text(), QStringLiteral("gone"));
    }
    QCOMPARE(mirror.text(), QString());
}

// Such a document says that it changed but not where: each change is read whole again.
void TstDocumentMirror::documentWithoutLayoutIsReadWhole()
{
    QTextDocument document(QStringLiteral("abc\ndef"));
    DocumentMirror mirror;
    mirror.setDocument(&document);
    QCOMPARE(mirror.text(), document.toPlainText());
    QTextCursor(&document).insertText(QStringLiteral("x\n"));
    QCOMPARE(mirror.text(), QStringLiteral("x\nabc\ndef"));
    document.setPlainText(QStringLiteral("new"));
    QCOMPARE(mirror.text(), QStringLiteral("new"));
    QCOMPARE(mirror.fullReads(), 3);
}

KRS_TEST_MAIN(TstDocumentMirror)
#include "tst_documentmirror.moc"
