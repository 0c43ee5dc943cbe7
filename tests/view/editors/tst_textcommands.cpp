/*
 * Checks how text commands change a document, merge and undo, when the stack calls the text
 * modified, and how the document follows open brackets. Each test gets a fresh document, editor
 * and stack from init(). Commands are pushed on the stack, which runs them at once on the editor's
 * document, so a test can compare the text right after a push. Positions count characters in the
 * text as it stands at that push, so every step depends on the ones before.
 */
#include "krstest.h"

#include "view/editors/diffcommand.h"
#include "view/editors/textcommand.h"
#include "view/editors/textdocument.h"
#include "view/editors/undostack.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTextCursor>

// The undo commands of an edited text, the stack that decides whether it is modified, and the
// document's bracket tracking.
class TstTextCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void adaptCase_data();
    void adaptCase();
    void typingAndDeletingMerge();
    void replacementsKeepCaseAndUndo();
    void diffCommandsMergeOnlyAmongEdits();
    void saveWithHeaderMacroIsUnmodified();
    void undoingBelowTheSavedStateRestartsAutosave();
    void changeDuringSaveStaysModified();
    void bracketTracking();

private:
    // The stack takes ownership and runs the command at once. A command that merges into the one
    // before it is deleted, so its pointer must not be used after the push.
    void push(QUndoCommand *command) { m_stack->push(command); }
    QString text() const { return m_document->toPlainText(); }

    TextDocument *m_document = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    UndoStack *m_stack = nullptr;
};

void TstTextCommands::init()
{
    m_document = new TextDocument;
    // QPlainTextEdit accepts only a document with this kind of layout, so it must be set before
    // setDocument().
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document)); // owned by the document
    m_editor = new QPlainTextEdit;
    m_editor->setDocument(m_document);
    // The document's own undo history is switched off, leaving the commands on the stack as the
    // one way back.
    m_document->setUndoRedoEnabled(false);
    m_stack = new UndoStack;
}

// The commands hold the editor and the editor shows the document, so they go in this order. The
// editor does not own a document set from outside, so that one is deleted here too.
void TstTextCommands::cleanup()
{
    delete m_stack;
    delete m_editor;
    delete m_document;
}

void TstTextCommands::adaptCase_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Each letter takes the case of the pattern's letter at the same place: "hE" on "ab" gives
    // "aB". In these rows the letters beyond the pattern follow its last letter, so "HE" on
    // "there" gives "THERE".
    QTest::newRow("capital first letter") << "Hello" << "world" << "World";
    QTest::newRow("capitals beyond the pattern") << "HE" << "there" << "THERE";
    QTest::newRow("mixed") << "hE" << "ab" << "aB";
    QTest::newRow("lower beyond the pattern") << "Ab" << "XYZW" << "Xyzw";
    QTest::newRow("empty pattern") << "" << "MiXed" << "mixed";
    QTest::newRow("empty text") << "ABC" << "" << "";
    // A full upper-case mapping would turn the sharp s into two letters; here it stays as it is.
    QTest::newRow("keeps its length where the case mapping would not") << "AB" << "abc\u00df" << "ABC\u00df";
}

void TstTextCommands::adaptCase()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextCommand::adaptCase(pattern, text), expected);
}

void TstTextCommands::typingAndDeletingMerge()
{
    m_document->setPlainText(QStringLiteral("0123456789"));
    // Each insertion starts where the one before ended, at 2, 3 and 4, so the three become one
    // step.
    push(new TextCommand(m_editor, 2, QStringLiteral("a"), TextCommand::Insert));
    push(new TextCommand(m_editor, 3, QStringLiteral("b"), TextCommand::Insert));
    push(new TextCommand(m_editor, 4, QStringLiteral("c"), TextCommand::Insert));
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(static_cast<const TextCommand *>(m_stack->command(0))->getText(), QStringLiteral("abc"));
    // text() is the label of the undo step, while getText() is what was inserted.
    QCOMPARE(m_stack->command(0)->text(), QStringLiteral("insert Text"));
    // Typing at a gap is a step of its own.
    push(new TextCommand(m_editor, 9, QStringLiteral("d"), TextCommand::Insert));
    QCOMPARE(m_stack->count(), 2);
    QCOMPARE(text(), QStringLiteral("01abc2345d6789"));

    // Backspace three times from position 9: one removal of the three, leftmost position.
    push(new TextCommand(m_editor, 8, QStringLiteral("5"), TextCommand::Remove));
    push(new TextCommand(m_editor, 7, QStringLiteral("4"), TextCommand::Remove));
    push(new TextCommand(m_editor, 6, QStringLiteral("3"), TextCommand::Remove));
    QCOMPARE(m_stack->count(), 3);
    const auto *removal = static_cast<const TextCommand *>(m_stack->command(2));
    QCOMPARE(removal->removedText(), QStringLiteral("345"));
    QCOMPARE(removal->position(), 6);
    QCOMPARE(text(), QStringLiteral("01abc2d6789"));

    // A removal and an insertion at its place become one replacement.
    push(new TextCommand(m_editor, 6, QStringLiteral("X"), TextCommand::Insert));
    QCOMPARE(m_stack->count(), 3);
    // The insertion was merged into the removal already on the stack, so the pointer taken earlier
    // still holds and now shows the changed kind.
    QCOMPARE(removal->kind(), int(TextCommand::Replace));
    QCOMPARE(removal->text(), QStringLiteral("replace Text"));
    m_stack->undo();
    QCOMPARE(text(), QStringLiteral("01abc2345d6789"));
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(text(), QStringLiteral("0123456789"));
    m_stack->redo();
    m_stack->redo();
    m_stack->redo();
    QCOMPARE(text(), QStringLiteral("01abc2Xd6789"));
}

void TstTextCommands::replacementsKeepCaseAndUndo()
{
    m_document->setPlainText(QStringLiteral("Hello HE hE"));
    // The words are replaced from the back to the front: "there" is three letters longer than "HE"
    // and would shift the positions of words behind it.
    push(new TextCommand(m_editor, 9, QStringLiteral("hE"), QStringLiteral("ab"), true));
    push(new TextCommand(m_editor, 6, QStringLiteral("HE"), QStringLiteral("there"), true));
    push(new TextCommand(m_editor, 0, QStringLiteral("Hello"), QStringLiteral("world"), true));
    QCOMPARE(text(), QStringLiteral("World THERE aB"));
    // Typing on behind a kept-case replacement keeps the case it was typed in, also on redo.
    push(new TextCommand(m_editor, 5, QStringLiteral("xY"), TextCommand::Insert));
    QCOMPARE(text(), QStringLiteral("WorldxY THERE aB"));
    // One undo takes back the typing and the replacement of "Hello" together, as "xY" was merged
    // into that replacement.
    m_stack->undo();
    QCOMPARE(text(), QStringLiteral("Hello THERE aB"));
    m_stack->redo();
    QCOMPARE(text(), QStringLiteral("WorldxY THERE aB"));
    m_stack->setIndex(0);
    QCOMPARE(text(), QStringLiteral("Hello HE hE"));
    m_stack->setIndex(m_stack->count());
    QCOMPARE(text(), QStringLiteral("WorldxY THERE aB"));
}

void TstTextCommands::diffCommandsMergeOnlyAmongEdits()
{
    m_document->setPlainText(QStringLiteral("eins\nzwei\ndrei"));
    QUndoStack diff;
    // Without a text the command inserts an empty filler line. Position 5 is the start of "zwei",
    // after the four letters and the line end of the first line.
    auto *filler = new DiffCommand(m_editor, 5);
    QCOMPARE(filler->id(), 1);
    diff.push(filler);
    QCOMPARE(text(), QStringLiteral("eins\n\nzwei\ndrei"));
    // The lines are those where the change starts and ends, counted before it is made.
    QCOMPARE(filler->firstBlock(), 1);
    QCOMPARE(filler->lastBlock(), 1);
    // This insertion follows the filler directly, yet it stays a step of its own: fillers do not
    // take in edits.
    diff.push(new DiffCommand(m_editor, 6, QStringLiteral("\n"), TextCommand::Insert));
    QCOMPARE(diff.count(), 2);
    // Edits made while comparing merge among themselves, a removal and an insertion do not
    // become a replacement.
    diff.push(new DiffCommand(m_editor, 7, QStringLiteral("a"), TextCommand::Insert));
    QCOMPARE(diff.count(), 2);
    const auto *edit = static_cast<const DiffCommand *>(diff.command(1));
    QCOMPARE(edit->getText(), QStringLiteral("\na"));
    // The merged edit keeps the first block of its first part and takes the last block of its
    // second: position 6 was in block 2, and after the new line end position 7 is in block 3.
    QCOMPARE(edit->firstBlock(), 2);
    QCOMPARE(edit->lastBlock(), 3);
    diff.push(new DiffCommand(m_editor, 7, QStringLiteral("a"), TextCommand::Remove));
    diff.push(new DiffCommand(m_editor, 7, QStringLiteral("b"), TextCommand::Insert));
    QCOMPARE(diff.count(), 4);
    // A plain command never merges into a diff command.
    auto *plain = new TextCommand(m_editor, 8, QStringLiteral("c"), TextCommand::Insert);
    QVERIFY(!const_cast<QUndoCommand *>(diff.command(3))->mergeWith(plain));
    delete plain;
    diff.setIndex(0);
    QCOMPARE(text(), QStringLiteral("eins\nzwei\ndrei"));
}

void TstTextCommands::saveWithHeaderMacroIsUnmodified()
{
    m_document->setPlainText(QStringLiteral("text"));
    QSignalSpy modified(m_stack, &UndoStack::sendIsModified);
    push(new TextCommand(m_editor, 0, QStringLiteral("a"), TextCommand::Insert));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.last().first().toBool(), true);
    // The mark is the stack's index when the save begins, here 1 after one step. finishSave()
    // compares with it and sets it back to -1.
    QCOMPARE(m_stack->markSaveIndex(), 1);
    m_stack->beginHeaderMacro();
    push(new TextCommand(m_editor, 0, QStringLiteral("// header\n"), TextCommand::Insert));
    m_stack->endMacro();
    QCOMPARE(m_stack->command(1)->text(), QStringLiteral("fill Header"));
    QVERIFY(m_stack->finishSave());
    // The header step lies above the clean index 1, yet it does not count as a change: it was made
    // by the save itself.
    QVERIFY(!m_stack->isModified());
    QCOMPARE(modified.last().first().toBool(), false);
    QCOMPARE(m_stack->cleanIndex(), 1);
    QCOMPARE(m_stack->saveMark(), -1);
}

void TstTextCommands::undoingBelowTheSavedStateRestartsAutosave()
{
    m_document->setPlainText(QStringLiteral("text"));
    push(new TextCommand(m_editor, 0, QStringLiteral("a"), TextCommand::Insert));
    // Position 4 leaves a gap behind the "a", so this is a second step. Typed directly behind it,
    // it would merge and leave only one step to undo.
    push(new TextCommand(m_editor, 4, QStringLiteral("b"), TextCommand::Insert));
    m_stack->markSaveIndex();
    QVERIFY(m_stack->finishSave());
    QSignalSpy modified(m_stack, &UndoStack::sendIsModified);
    QSignalSpy autosave(m_stack, &UndoStack::startAutosaveTimer);
    m_stack->undo();
    QCOMPARE(modified.count(), 1);
    QVERIFY(modified.last().first().toBool());
    QCOMPARE(autosave.count(), 0);
    // At the bottom the text is still modified: no second notice, the autosave starts again.
    m_stack->undo();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(autosave.count(), 1);
    QCOMPARE(text(), QStringLiteral("text"));
    // The first redo is still below the saved state and sends nothing; the second reaches index 2,
    // where the save was marked, and sends the second notice.
    m_stack->redo();
    m_stack->redo();
    QCOMPARE(modified.count(), 2);
    QVERIFY(!modified.last().first().toBool());
}

void TstTextCommands::changeDuringSaveStaysModified()
{
    m_document->setPlainText(QStringLiteral("text"));
    push(new TextCommand(m_editor, 0, QStringLiteral("a"), TextCommand::Insert));
    m_stack->markSaveIndex();
    // The step comes after the mark at index 1, so when the save finishes the text is already
    // ahead of what was saved. finishSave() returns false and reports the text as modified.
    push(new TextCommand(m_editor, 4, QStringLiteral("b"), TextCommand::Insert));
    QSignalSpy modified(m_stack, &UndoStack::sendIsModified);
    QVERIFY(!m_stack->finishSave());
    QVERIFY(m_stack->isModified());
    QCOMPARE(modified.count(), 1);
    QVERIFY(modified.last().first().toBool());
    // Back at the saved state the text is unmodified.
    m_stack->undo();
    QVERIFY(!m_stack->isModified());
}

void TstTextCommands::bracketTracking()
{
    m_document->setTextAndReset(QStringLiteral("a\nb\nc"));
    QVERIFY(!m_document->hasOpenBrackets());
    // The arguments are the kind, the change of its count, the line and the position.
    m_document->countBracket(TextDocument::Curly, 1, 2, 3);
    QVERIFY(m_document->hasOpenBrackets());
    QCOMPARE(m_document->trackedLine(), 2);
    QCOMPARE(m_document->trackedPosition(), 3);
    m_document->countBracket(TextDocument::Round, 1, 2, 4);
    // The tracked place stays that of the first open bracket, 3, although another one opened at 4.
    // It is given up when every count is back at zero.
    QCOMPARE(m_document->trackedPosition(), 3);
    QVERIFY(m_document->isTrackedLine(2));
    // A kind without a counter changes nothing.
    m_document->countBracket(3, 5, 2, 4);
    QCOMPARE(m_document->bracketCount(3), 0);
    m_document->countBracket(TextDocument::Round, -1, 2, 4);
    m_document->countBracket(TextDocument::Curly, -1, 2, 4);
    QVERIFY(!m_document->hasOpenBrackets());
    QCOMPARE(m_document->trackedLine(), -1);

    m_document->countBracket(TextDocument::Square, 1, 1, 0);
    // Another line ends the tracking.
    m_document->countBracket(TextDocument::Square, 1, 3, 0);
    QVERIFY(!m_document->hasOpenBrackets());
    m_document->countBracket(TextDocument::BlockComment, 1, 3, 0);
    QVERIFY(!m_document->isTrackedLine(1));
    QVERIFY(!m_document->hasOpenBrackets());
    // A line beyond the text resets.
    m_document->countBracket(TextDocument::Further, 1, 2, 0);
    m_document->countBracket(TextDocument::Further, 1, 4, 0);
    QVERIFY(!m_document->hasOpenBrackets());
    QCOMPARE(m_document->trackedLine(), -1);
    m_document->countBracket(TextDocument::Curly, 1, 1, 0);
    // A new text also clears the counts, so a bracket left open in the old one does not carry
    // over.
    m_document->setTextAndReset(QStringLiteral("neu"));
    QVERIFY(!m_document->hasOpenBrackets());
}

KRS_TEST_MAIN(TstTextCommands)

#include "tst_textcommands.moc"
