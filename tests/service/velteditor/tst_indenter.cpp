#include "krstest.h"

#include "service/velteditor/indenter.h"
#include "service/velteditor/indentereditor.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

// A script editor as the indenter sees it: a text field whose block lookups come from a real
// parse of its text, and whose changes are counted so that each operation is seen to be one.
class ScriptEditorStandIn : public QPlainTextEdit, public IndenterEditor
{
public:
    // The members are built in the order of their declaration, whatever the order here: the folder
    // exists when the wrapper asks for its path, and the store when the tree takes it. Keep that
    // order when adding members.
    ScriptEditorStandIn()
        : m_store(QSharedPointer<StructureStore>::create())
        , m_tree(1, 2, 43, QStringLiteral("test.vlt"), m_store, nullptr, false)
        , m_wrapper(m_folder.path())
    {
    }

    // Parses the text as it stands, as the editor does on every pause.
    void parse()
    {
        // The parse leaves its result in the wrapper. Until takeParseResult() hands it to the
        // tree, the lookups below know nothing of the current text.
        m_wrapper.startParse(&m_tree, toPlainText().toLatin1(), 2, QStringLiteral("test.vlt"));
        m_tree.takeParseResult(&m_wrapper);
    }

    QSharedPointer<AbfragenBlock> findEnclosingBlock(int line, int column, int mode, int kind,
                                                     bool matchColumn) const override
    {
        return m_tree.findEnclosingBlock(line, column, mode, kind, matchColumn);
    }
    SharedAbfragenPosition findBlockAt(int line, int column) const override
    {
        return m_tree.findBlockAt(line, column, 1, true, AbfragenPosition::Openers);
    }
    bool generateDocComment(int line, QString *text, int *cursorOffset) override
    {
        docCommentLines << line;
        const QString indentation = *text;
        *text += QLatin1String(" * @brief ");
        *cursorOffset = text->size();
        *text += QLatin1Char('\n') + indentation + QLatin1String(" */");
        return true;
    }
    void insertText(const QString &text) override
    {
        ++changes;
        textCursor().insertText(text);
    }
    // Deletes as many characters behind the cursor as the text is long; the characters themselves
    // are not compared with it.
    void removeText(const QString &text) override
    {
        ++changes;
        QTextCursor cursor = textCursor();
        cursor.setPosition(cursor.position() + text.size(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    void replaceText(const QString &oldText, const QString &newText) override
    {
        ++changes;
        // Qt separates the lines of a selection by U+2029 and not by a line feed, so they are
        // converted before the comparison. QCOMPARE returns from this function when it fails,
        // which leaves the text unreplaced.
        QString selected = textCursor().selectedText();
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QCOMPARE(selected, oldText);
        textCursor().insertText(newText);
    }

    // Counts calls of the three changing functions above. Text set directly with setPlainText()
    // does not count.
    int changes = 0;
    QList<int> docCommentLines;

private:
    QTemporaryDir m_folder;
    QSharedPointer<StructureStore> m_store;
    SyntaxBaum m_tree;
    ParserWrapper m_wrapper;
};

// "@" marks the cursor in a text; returns the text without it.
QString placeCursor(QPlainTextEdit &editor, const QString &marked)
{
    // The text needs exactly one "@", whose index is the cursor position once it is removed: "  x
    // = y +@" puts the cursor at 9.
    QString text = marked;
    const int at = text.indexOf(QLatin1Char('@'));
    text.remove(at, 1);
    // Setting the text moves the cursor to the start, so the position can be set only afterwards.
    editor.setPlainText(text);
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(at);
    editor.setTextCursor(cursor);
    return text;
}

// Reverses placeCursor(), so that a single comparison covers both the text and the cursor.
QString withCursor(const QPlainTextEdit &editor)
{
    QString text = editor.toPlainText();
    text.insert(editor.textCursor().position(), QLatin1Char('@'));
    return text;
}

} // namespace

class TstIndenter : public QObject
{
    Q_OBJECT

private slots:
    void newLine_data();
    void newLine();
    void newLineWithoutSyntaxTree();
    void closingBrace_data();
    void closingBrace();
    void selection();
    void selectionNeedsOne();
    void pastedLines_data();
    void pastedLines();
};

void TstIndenter::newLine_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("generateBraces");
    QTest::addColumn<QString>("after");

    // The blank line below the header is the room: the braces go to the header's column 2, the
    // cursor to 2 + 2 = 4. In the next row code follows at once, and a closing brace would cut it
    // off from the block, so just the opening one is added.
    QTest::newRow("header with room below gets a block")
        << "main()\n{\n  if(a)@\n\n  x = 1;\n  return;\n}" << 1
        << "main()\n{\n  if(a)\n  {\n    @\n  }\n\n  x = 1;\n  return;\n}";
    QTest::newRow("header with code right below gets the brace only")
        << "main()\n{\n  if(a)@\n  x = 1;\n  return;\n}" << 1
        << "main()\n{\n  if(a)\n  {@\n  x = 1;\n  return;\n}";
    QTest::newRow("header with its brace below gets nothing")
        << "main()\n{\n  while(a)@\n  {\n    x = 1;\n  }\n}" << 1
        << "main()\n{\n  while(a)\n  @\n  {\n    x = 1;\n  }\n}";
    QTest::newRow("header without brace generation")
        << "main()\n{\n  if(a)@\n\n  x = 1;\n}" << 0 << "main()\n{\n  if(a)\n  @\n\n  x = 1;\n}";
    // The label stands at column 4, so its braces do too and the cursor goes to 6, although brace
    // generation is 0 here.
    QTest::newRow("case label gets its block whatever the setting")
        << "main()\n{\n  switch(a)\n  {\n    case 1:@\n  }\n}" << 0
        << "main()\n{\n  switch(a)\n  {\n    case 1:\n    {\n      @\n    }\n  }\n}";
    QTest::newRow("else gets its block whatever the setting")
        << "main()\n{\n  if(a) x = 1; else@\n}" << 0
        << "main()\n{\n  if(a) x = 1; else\n  {\n    @\n  }\n}";
    // The cursor's line is indented by 8, but the statement begins one line higher at column 2,
    // and that is the column the new line takes.
    QTest::newRow("a statement over two lines: back to its start")
        << "main()\n{\n  x = f(1,\n        2);@\n}" << 0 << "main()\n{\n  x = f(1,\n        2);\n  @\n}";
    QTest::newRow("after a comment at the line end")
        << "main()\n{\n  x = f(1,\n        2); // zwei@\n}" << 0
        << "main()\n{\n  x = f(1,\n        2); // zwei\n  @\n}";
    // A brace behind code counts from its own column, as one on a line of its own does.
    QTest::newRow("brace ending a header line, block closed")
        << "main()\n{\n  if (a > 1) {@\n  }\n}" << 0
        << "main()\n{\n  if (a > 1) {\n" + QString(15, ' ') + "@\n  }\n}";
    // The brace stands at column 13, counted from 0, so the body goes to 13 + 2 = 15. With the
    // block left open, a closing brace is added as well, at 13.
    QTest::newRow("brace ending a header line, block left open")
        << "main()\n{\n  if (a > 1) {@" << 0
        << "main()\n{\n  if (a > 1) {\n" + QString(15, ' ') + "@\n" + QString(13, ' ') + "}";
    QTest::newRow("opening brace of a closed block")
        << "main()\n{@\n  return;\n}" << 0 << "main()\n{\n  @\n  return;\n}";
    // Continued lines align with the first item: "  var " is 6 wide, as is "  x = " in the next
    // row. Behind a bare "=" there is nothing to align with, and the line keeps column 2. In
    // conditions the column behind the parenthesis counts, 5 for "  if(" and 6 for "while(".
    QTest::newRow("declaration continued") << "  var a,@" << 0 << "  var a,\n      @";
    QTest::newRow("operand continued") << "  x = y +@" << 0 << "  x = y +\n      @";
    QTest::newRow("assignment continued") << "  total =@" << 0 << "  total =\n  @";
    QTest::newRow("condition continued") << "  if(a &&@" << 0 << "  if(a &&\n     @";
    QTest::newRow("loop condition continued") << "while(a ||@" << 0 << "while(a ||\n      @";
    // The star of a closing comment stands one column right of the comment's start, so 3 becomes
    // 2.
    QTest::newRow("end of a block comment") << "   */@" << 0 << "   */\n  @";
    QTest::newRow("unfinished statement goes one deeper") << "  x = f(a@" << 0 << "  x = f(a\n    @";
    // The break comes at column 2 of an indentation of 4. Two spaces stay on the old line and two
    // are inserted in front of the remaining two, so y stays at column 4.
    QTest::newRow("inside the indentation the text keeps its column")
        << "    x = 1;\n  @  y = 2;" << 0 << "    x = 1;\n  \n  @  y = 2;";
    QTest::newRow("blank line keeps its indentation") << "  x = 1;\n  @" << 0 << "  x = 1;\n  \n  @";
}

void TstIndenter::newLine()
{
    QFETCH(QString, before);
    QFETCH(int, generateBraces);
    QFETCH(QString, after);
    ScriptEditorStandIn editor;
    placeCursor(editor, before);
    editor.parse();
    Indenter indenter(&editor, 2);
    indenter.setGenerateBraces(generateBraces);
    indenter.indentNewLine();
    QCOMPARE(withCursor(editor), after);
    // A block of several lines must still arrive as one change, or undoing it would take several
    // steps.
    QCOMPARE(editor.changes, 1);
}

void TstIndenter::newLineWithoutSyntaxTree()
{
    // A plain text field has no block lookups: the statement's own indentation is kept, and the
    // documentation comment falls back to one level deeper.
    QPlainTextEdit editor;
    placeCursor(editor, "  x = f(1,\n        2);@");
    Indenter indenter(&editor, 2);
    indenter.indentNewLine();
    // The same statement gives column 2 in newLine(); here it is 8, that of the cursor's line,
    // because finding the statement's start takes a block lookup.
    QCOMPARE(withCursor(editor), QStringLiteral("  x = f(1,\n        2);\n        @"));

    placeCursor(editor, "  /**@");
    indenter.indentNewLine();
    QCOMPARE(withCursor(editor), QStringLiteral("  /**\n    @"));

    ScriptEditorStandIn script;
    placeCursor(script, "  /**@\n  f(a)\n  {\n  }");
    Indenter scriptIndenter(&script, 2);
    scriptIndenter.indentNewLine();
    QCOMPARE(script.docCommentLines, QList<int>{1});
    QCOMPARE(withCursor(script), QStringLiteral("  /**\n   * @brief @\n   */\n  f(a)\n  {\n  }"));
}

void TstIndenter::closingBrace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("indentation");

    const QString source = "main()\n{\n  if(a)\n    {\n    x = 1;\n      \n  }\n}";
    QTest::newRow("inner block") << source << 6 << 6 << true << "    ";
    QTest::newRow("outer block") << source << 8 << 0 << true << "";
    QTest::newRow("before any brace") << source << 1 << 0 << false << "";
}

void TstIndenter::closingBrace()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, found);
    QFETCH(QString, indentation);
    ScriptEditorStandIn editor;
    editor.setPlainText(text);
    editor.parse();
    Indenter indenter(&editor, 2);
    // The outer block expects an empty indentation. Starting from another value shows that the
    // call really wrote it.
    QString result = QStringLiteral("unset");
    QCOMPARE(indenter.alignClosingBrace(line, column, &result), found);
    if (found)
        QCOMPARE(result, indentation);
}

void TstIndenter::selection()
{
    ScriptEditorStandIn editor;
    editor.setPlainText("main()\n{\nreturn;\nx = f(1,\n2);\nif(a)\n{\ny = 1;\n}\n}");
    editor.parse();
    QTextCursor cursor = editor.textCursor();
    // The selection starts inside "main()", so its first line is selected in part.
    cursor.setPosition(2);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    Indenter indenter(&editor, 2);
    indenter.indentSelection();
    QCOMPARE(editor.toPlainText(),
             QStringLiteral("main()\n{\n  return;\n  x = f(1,\n  2);\n  if(a)\n  {\n    y = 1;\n  }\n}"));
    QCOMPARE(editor.changes, 1);
    // The selection still runs from where it started to the end of the text.
    QCOMPARE(editor.textCursor().anchor(), 2);
    QCOMPARE(editor.textCursor().position(), editor.toPlainText().size());

    // Indented already: nothing changes, and nothing is put on the undo stack.
    editor.parse();
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    indenter.indentSelection();
    QCOMPARE(editor.changes, 1);
}

// The text is badly indented, but without a selection it must stay as it is and no change may be
// counted.
void TstIndenter::selectionNeedsOne()
{
    ScriptEditorStandIn editor;
    editor.setPlainText("main()\n{\nreturn;\n}");
    Indenter indenter(&editor, 2);
    indenter.indentSelection();
    QCOMPARE(editor.toPlainText(), QStringLiteral("main()\n{\nreturn;\n}"));
    QCOMPARE(editor.changes, 0);
}

void TstIndenter::pastedLines_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("after");

    // The blank line's indentation of 2 is added to each pasted line, so the inner statement goes
    // from 2 to 4 and the lines keep their shape.
    QTest::newRow("into a blank line inside a body")
        << "main()\n{\n  @\n  return;\n}" << QStringList{"if(a)", "{", "  x = 1;", "}"}
        << "main()\n{\n  if(a)\n  {\n    x = 1;\n  }@\n  return;\n}";
    QTest::newRow("in front of a line's text")
        << "main()\n{\n@  return;\n}" << QStringList{"x = 1;", "y = 2;"}
        << "main()\n{\n  x = 1;\n  y = 2;@  return;\n}";
    QTest::newRow("in front of the first line's text")
        << "@  x = 1;" << QStringList{"a = 1;", "b = 2;"} << "  a = 1;\n  b = 2;@  x = 1;";
    // The first line with text moves from 6 to 2, so the others move left by 4 too: 4 becomes 0.
    // The last has just 2 blanks to give and keeps them, as cutting would take away code.
    QTest::newRow("behind a statement, moved left without cutting short lines")
        << "main()\n{\n  x = 1;@\n}" << QStringList{"", "      a = 1;", "    b = 2;", "  c = 3;"}
        << "main()\n{\n  x = 1;\n  a = 1;\nb = 2;\n  c = 3;@\n}";
}

void TstIndenter::pastedLines()
{
    QFETCH(QString, before);
    QFETCH(QStringList, lines);
    QFETCH(QString, after);
    ScriptEditorStandIn editor;
    placeCursor(editor, before);
    editor.parse();
    Indenter indenter(&editor, 2);
    indenter.reindentLines(lines);
    QCOMPARE(withCursor(editor), after);
}

KRS_TEST_MAIN(TstIndenter)
#include "tst_indenter.moc"
