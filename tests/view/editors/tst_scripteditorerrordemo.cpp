#include "krstest.h"

#include "editrecords.h"
#include "listtestrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testservericons.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "model/iconcontainer.h"
#include "records/eventrecord.h"
#include "service/globalcontext.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/syntaxbaum.h"
#include "utilitys/readablecolor.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/linenumberarea.h"
#include "view/editors/velthighlighter.h"
#include "view/editors/autovervollstaendigungview.h"
#include "view/windows/interactivedialog.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace {

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr quint32 ErrorSource = 160;
constexpr quint32 ErrorMessages = 161;
constexpr quint32 ErrorMethods = 162;

const QList<quint16> ErrorMessageWidths = {1, 1, 6, 6, 260, 253};

// Line 9 lacks an operand: the source comes from the server with this error.
const QByteArray ErrorSourceText = "// Lagerverwaltung\n"
                                   "var summe(9,4);\n"
                                   "\n"
                                   "class Lager [1] (\"Lager\")\n"
                                   "{\n"
                                   "    buche(a(9,4), b(9,4))\n"
                                   "    {\n"
                                   "        var x(9,4);\n"
                                   "        x = a + b * 2 +;\n"
                                   "        if (x > 10) {\n"
                                   "            x = x - 1;\n"
                                   "        }\n"
                                   "        return x;\n"
                                   "    }\n"
                                   "\n"
                                   "    zeige(t(X,20))\n"
                                   "    {\n"
                                   "        summe = 0;\n"
                                   "        return summe;\n"
                                   "    }\n"
                                   "}\n";

QByteArray errorSourceEdit()
{
    QByteArray record = EditRecords::edit(ErrorSource, 2, 0x01 | 0x02 | 0x04, "lager.vlt", "quellen/lager.vlt");
    setField<quint32>(record, 24, ErrorMessages);
    setField<quint32>(record, 28, ErrorMethods);
    setTextField(record, 88, 32, "fehler");
    setTextField(record, 152, 32, "warnung");
    setTextField(record, 216, 32, "haltepunkt");
    record[952 + 5] = 1;
    return record;
}

QByteArray errorList(quint32 evnr, const QList<Column> &columns, const QByteArray &title)
{
    QByteArray record = ListTestRecords::listDefinition(evnr, columns, 1);
    setTextField(record, 10160 + 72, 128, title);
    record[10160 + 7] = 0x01;
    return record;
}

// A row of the server's compiler list; function 1 adds it, 4 empties the list first.
QByteArray compilerRow(quint8 function, qint32 ind, char type, int line, const QString &text)
{
    return ListTestRecords::listRow(ErrorMessages, function, ind,
                                    {QStringLiteral(" "), QString(QLatin1Char(type)),
                                     QStringLiteral("%1").arg(line, 6, 10, QLatin1Char('0')), QString(),
                                     QStringLiteral("quellen/lager.vlt"), text},
                                    ErrorMessageWidths);
}

QByteArray listRepaint(quint32 evnr)
{
    QByteArray record = ListTestRecords::listRow(evnr, 0, 0, {}, {});
    record[12] = 5;
    return record;
}

// f/13: an edit function of the server for a line.
QByteArray editFunction(quint8 function, qint32 line = 0)
{
    QByteArray record = TestRecords::record('f', 13, 276);
    setField<quint32>(record, 8, ErrorSource);
    record[12] = char(function);
    setField<qint32>(record, 16, line);
    return record;
}

QByteArray iconFile(const QColor &colour, bool cross)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 3));
    painter.setBrush(cross ? Qt::NoBrush : QBrush(colour));
    if (cross) {
        painter.drawLine(3, 3, 13, 13);
        painter.drawLine(13, 3, 3, 13);
    } else {
        painter.drawEllipse(QRectF(3, 3, 10, 10));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A person finds and mends an error in a script source that the test server opens, with the
// keys and the pointer of a real X server: the background parse underlines it, the server's
// compiler list names it and a click there jumps to it, the fix clears both; a block folds from
// its gutter marker, a brace shows its partner, and a breakpoint set in the gutter goes up with
// the saved text.
class TstScriptEditorErrorDemo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void personMendsAnError();
    void savedHeaderKeepsFoldsAndUnderlinesOnTheirLines();
    void completionWithoutServerFunctionsLeavesThePopupFree();

private:
    void keep(const QString &name);
    void clickAtText(int line, int column);
    void clickGutter(int line, int x);
    // Waits until the text has rested and no parse runs; the time the last parse took is
    // measured from the last key.
    void waitForParse();
    int parserErrorLine() const;
    // Sends records as the server's one group, ended as the server ends it: with the order to
    // show the windows, which lets the client paint again.
    void serverSends(QList<QByteArray> records);
    TableView *table(quint32 evnr) const
    {
        QWidget *window = m_login->view()->windows().value(evnr);
        return window ? window->findChild<TableView *>() : nullptr;
    }

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    std::unique_ptr<TestServerIcons> m_icons;
    ScreenInput m_screen{QStringLiteral("scripteditorerrordemo_")};
    QPointer<AbfragenEditor> m_editor;
};

void TstScriptEditorErrorDemo::initTestCase()
{
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    qRegisterMetaType<TransferTask>();
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    m_icons = std::make_unique<TestServerIcons>(m_login->server);
    m_icons->setIcon("fehler", iconFile(QColor(0xc0, 0x10, 0x10), true));
    m_icons->setIcon("warnung", iconFile(QColor(0xe0, 0xa0, 0x00), false));
    m_icons->setIcon("haltepunkt", iconFile(QColor(0xb0, 0x00, 0x40), false));
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    // The editor's events are of the same kind as the program's end: here they are not taken for it.
    m_login->programs.config().answerEnd = false;
}

void TstScriptEditorErrorDemo::cleanupTestCase()
{
    if (m_login)
        m_login->programs.config().answerEnd = true;
    m_icons.reset();
    m_files.reset();
    m_login.reset();
}

void TstScriptEditorErrorDemo::keep(const QString &name)
{
    QVERIFY(m_screen.keep(m_login->view()->window(), name, 300));
}

void TstScriptEditorErrorDemo::clickAtText(int line, int column)
{
    QTextCursor cursor(m_editor->document()->findBlockByNumber(line - 1));
    cursor.setPosition(cursor.position() + column);
    m_screen.clickAt(m_editor->viewport(), m_editor->cursorRect(cursor).center(), 30, 80);
}

void TstScriptEditorErrorDemo::clickGutter(int line, int x)
{
    const QRect rect = m_editor->cursorRect(QTextCursor(m_editor->document()->findBlockByNumber(line - 1)));
    m_screen.clickAt(m_editor->lineNumberArea(), QPoint(x, rect.center().y()), 30, 80);
}

void TstScriptEditorErrorDemo::waitForParse()
{
    GlobalSyntaxBaum *project = m_login->view()->findChild<EditorVerwalter *>()->syntaxTree().data();
    const auto settled = [this, project] {
        return m_editor->syntaxBaum() != nullptr && !m_editor->parserTimer()->isActive() && !project->isParsing();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
}

void TstScriptEditorErrorDemo::serverSends(QList<QByteArray> records)
{
    records.append(EditRecords::showAll());
    m_login->session->sendRecords(records);
}

int TstScriptEditorErrorDemo::parserErrorLine() const
{
    const QList<int> lines = m_editor->lineMarkMap().keys(AbfragenEditor::ParserError);
    return lines.isEmpty() ? 0 : lines.first();
}

void TstScriptEditorErrorDemo::personMendsAnError()
{
    TestServerSession &session = *m_login->session;
    // The editor on the left, the compiler list above the method window on the right.
    session.sendRecords({EditRecords::arrangement(2, 0, 0, 0, 0, 0.0),
                         errorList(ErrorMessages,
                                   {{"", 'X', 1, 1.0},
                                    {"T", 'X', 1, 6.0},
                                    {"Zeile", 'X', 6, 18.0},
                                    {"", 'X', 6, 1.0},
                                    {"Datei", 'X', 260, 42.0},
                                    {"Meldung", 'X', 253, 70.0}},
                                   "Meldungen"),
                         errorList(ErrorMethods, {{"Nr", 'X', 6, 18.0}, {"Methode", 'X', 250, 80.0}, {"", 'X', 250, 1.0}},
                                   "Methoden"),
                         errorSourceEdit(), EditRecords::chunk(ErrorSource, 1, 5, ErrorSourceText),
                         EditRecords::arrangement(1, 1, 1, 1, ErrorSource, 0.55),
                         EditRecords::arrangement(1, 2, 2, 1, ErrorMessages, 0.4),
                         EditRecords::arrangement(0, 2, 0, 1, ErrorMethods, 0.6),
                         EditRecords::arrangement(0, 1, 0, 2, 2, 0.45), EditRecords::showAll()});
    QWidget *top = m_login->view()->window();
    top->resize(1200, 700);
    QVERIFY(ScreenInput::showActive(top));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(ErrorSource) && table(ErrorMessages), 30000);
    Editor *window = m_login->view()->windows().value(ErrorSource)->findChild<Editor *>();
    QVERIFY(window);
    m_editor = window->getAbfragenEditor();
    QVERIFY(m_editor);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->isContentComplete(), 30000);
    VeltHighlighter *highlighter = m_editor->highlighter();

    // The first parse underlines the error the source came with.
    waitForParse();
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->errorCount() > 0, 30000);
    const int errorLine = parserErrorLine();
    QVERIFY2(errorLine == 9 || errorLine == 10, qPrintable(QString::number(errorLine)));

    // The server's compiler lists it, and a warning beside it.
    serverSends({compilerRow(1, 0, 'E', 9, QStringLiteral("Ausdruck unvollstaendig: Operand fehlt")),
                         compilerRow(1, 1, 'W', 18, QStringLiteral("summe wird nie gelesen")),
                         listRepaint(ErrorMessages)});
    QTRY_COMPARE(table(ErrorMessages)->listModel()->rowCount(), 2);
    QTRY_VERIFY(m_editor->lineMarkMap().contains(9, AbfragenEditor::CompilerError));
    QTRY_VERIFY(m_editor->lineMarkMap().contains(18, AbfragenEditor::CompilerWarning));
    // A marked line is a full-width selection at the line without a range, of the mark's
    // background alone: the line keeps its token colours, and they read on the mark.
    for (int block : {8, 17}) {
        int readable = 0;
        for (const QTextEdit::ExtraSelection &selection : m_editor->extraSelections()) {
            if (m_editor->document()->findBlock(selection.cursor.position()).blockNumber() != block
                || !selection.format.hasProperty(QTextFormat::FullWidthSelection)
                || selection.format.background().color() == m_editor->palette().color(QPalette::Base))
                continue;
            QVERIFY(!selection.cursor.hasSelection());
            QVERIFY(!selection.format.hasProperty(QTextFormat::ForegroundBrush));
            const QColor background = selection.format.background().color();
            const QVector<QTextLayout::FormatRange> tokens =
                m_editor->document()->findBlockByNumber(block).layout()->formats();
            QVERIFY(!tokens.isEmpty());
            for (const QTextLayout::FormatRange &token : tokens) {
                const QColor text = token.format.foreground().color();
                QVERIFY2(ReadableColor::contrast(text, background) >= ReadableColor::TextContrast,
                         qPrintable(text.name() + QLatin1Char('/') + background.name()));
            }
            ++readable;
        }
        QVERIFY2(readable >= 1, qPrintable(QString::number(block)));
    }
    TableView *list = table(ErrorMessages);
    const QModelIndex errorRow = list->filterModel()->mapFromSource(list->listModel()->index(0, 1));
    QTRY_VERIFY(errorRow.isValid() && list->visualRect(errorRow).isValid());
    IconContainer *icons = m_login->context()->getIconContainer();
    QTRY_VERIFY_WITH_TIMEOUT(icons->hasIcon(QStringLiteral("fehler")) && icons->hasIcon(QStringLiteral("warnung")), 30000);
    m_editor->lineNumberArea()->update();
    // The method window lists the one global declaration once, not the variable of a method.
    QTRY_VERIFY(table(ErrorMethods) && table(ErrorMethods)->listModel()->rowCount() == 4);
    int globalRows = 0;
    for (int i = 0; i < 4; ++i)
        globalRows += table(ErrorMethods)->listModel()->index(i, 1).data().toString().trimmed() == QLatin1String("global_var");
    QCOMPARE(globalRows, 1);
    keep(QStringLiteral("1_error_underlined_listed"));

    // The person clicks elsewhere in the text; a real click on the error's row takes the
    // editor back to its line.
    clickAtText(2, 4);
    QTRY_COMPARE(m_editor->textCursor().blockNumber() + 1, 2);
    const QRect rowRect = list->visualRect(errorRow);
    m_screen.clickAt(list->viewport(), QPoint(rowRect.left() + qMin(rowRect.width() / 2, 40), rowRect.center().y()));
    QTRY_COMPARE(m_editor->textCursor().blockNumber() + 1, 9);
    keep(QStringLiteral("2_row_chosen"));

    // Fixed with the keys: the underline goes with the parse half a second after the last key.
    QVERIFY(m_screen.keyboard().tap("End"));
    QVERIFY(m_screen.keyboard().tap("Left"));
    QVERIFY(m_screen.keyboard().tap("BackSpace"));
    QVERIFY(m_screen.keyboard().tap("BackSpace"));
    QElapsedTimer sinceKey;
    sinceKey.start();
    QTRY_COMPARE(m_editor->document()->findBlockByNumber(8).text(), QStringLiteral("        x = a + b * 2;"));
    QTest::qWait(200);
    QVERIFY(highlighter->errorCount() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->errorCount() == 0, 30000);
    QVERIFY(sinceKey.elapsed() >= 450);
    QCOMPARE(parserErrorLine(), 0);
    // The server saves and compiles again: its list holds no error any more, and the
    // editor's compiler marks go with it.
    waitForParse();
    serverSends({editFunction(16)});
    const QString uploaded = m_server.path() + QStringLiteral("/lager.vlt");
    const auto received = [&uploaded] {
        QFile file(uploaded);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(received().contains("x = a + b * 2;\n"), 30000);
    serverSends({compilerRow(4, 0, 'I', 0, QStringLiteral("0 Fehler, 0 Warnungen")), listRepaint(ErrorMessages)});
    QTRY_COMPARE(table(ErrorMessages)->listModel()->rowCount(), 1);
    QTRY_VERIFY(m_editor->lineMarkMap().keys(AbfragenEditor::CompilerError).isEmpty());
    QVERIFY(m_editor->lineMarkMap().keys(AbfragenEditor::CompilerWarning).isEmpty());
    keep(QStringLiteral("3_fixed"));

    // A new error typed into line 13 is underlined half a second after the last key.
    clickAtText(13, 16);
    QVERIFY(m_screen.keyboard().tap("End"));
    QVERIFY(m_screen.keyboard().tap("Left"));
    QVERIFY(m_screen.keyboard().type(QStringLiteral(" +")));
    sinceKey.restart();
    QTRY_COMPARE(m_editor->document()->findBlockByNumber(12).text(), QStringLiteral("        return x +;"));
    QTest::qWait(200);
    QCOMPARE(highlighter->errorCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->errorCount() > 0, 30000);
    QVERIFY(sinceKey.elapsed() >= 450);
    QVERIFY(parserErrorLine() == 13 || parserErrorLine() == 14);
    keep(QStringLiteral("4_typed_error_underlined"));
    QVERIFY(m_screen.keyboard().tap("BackSpace"));
    QVERIFY(m_screen.keyboard().tap("BackSpace"));
    QTRY_COMPARE(m_editor->document()->findBlockByNumber(12).text(), QStringLiteral("        return x;"));
    QTRY_VERIFY_WITH_TIMEOUT(highlighter->errorCount() == 0, 30000);
    waitForParse();

    // The body of "buche" (lines 7 to 14) folds and unfolds from its marker in the gutter.
    const int gutter = m_editor->lineNumberArea()->width();
    bool folded = true;
    QVERIFY(m_editor->syntaxBaum()->isBlockStart(7, &folded));
    QVERIFY(!folded);
    clickGutter(7, gutter - 3);
    QTRY_VERIFY(!m_editor->document()->findBlockByNumber(7).isVisible());
    QVERIFY(!m_editor->document()->findBlockByNumber(12).isVisible());
    QVERIFY(m_editor->document()->findBlockByNumber(13).isVisible());
    keep(QStringLiteral("5_folded"));
    clickGutter(7, gutter - 3);
    QTRY_VERIFY(m_editor->document()->findBlockByNumber(7).isVisible());
    QVERIFY(m_editor->document()->findBlockByNumber(12).isVisible());

    // The cursor before the brace that opens line 10's block highlights its partner on line 12.
    clickAtText(10, int(qstrlen("        if (x > 10) ")));
    QTRY_COMPARE(m_editor->textCursor().positionInBlock(), int(qstrlen("        if (x > 10) ")));
    QList<int> braceLines;
    const auto braces = [this, &braceLines] {
        braceLines.clear();
        for (const QTextEdit::ExtraSelection &selection : m_editor->extraSelections()) {
            const QString text = selection.cursor.selectedText();
            if (text == QLatin1String("{") || text == QLatin1String("}"))
                braceLines << selection.cursor.blockNumber() + 1;
        }
        return braceLines.size();
    };
    // The partner is marked with the cursor move itself.
    QCOMPARE(braces(), 2);
    std::sort(braceLines.begin(), braceLines.end());
    QCOMPARE(braceLines, QList<int>({10, 12}));
    keep(QStringLiteral("6_partner"));

    // A click in the mark column of line 13 asks the server for a breakpoint; the server sets
    // it, and its save takes the breakpoint up with the text.
    const auto markerClicks = [&session] {
        QList<qint32> lines;
        for (const QByteArray &event : session.receivedOf('e', 2)) {
            if (field<quint32>(event, EventRecord::Window) == ErrorSource && event[EventRecord::Kind] == 20)
                lines << field<qint32>(event, EventRecord::Element);
        }
        return lines;
    };
    clickGutter(13, 3);
    QTRY_COMPARE_WITH_TIMEOUT(markerClicks(), QList<qint32>{13}, 30000);
    serverSends({editFunction(21, 13)});
    QTRY_VERIFY(m_editor->lineMarkMap().contains(13, AbfragenEditor::Breakpoint));
    keep(QStringLiteral("7_breakpoint"));
    const int listsBefore = session.receivedOf('c', 6).size();
    QFile::remove(uploaded);
    serverSends({editFunction(16)});
    QTRY_VERIFY_WITH_TIMEOUT(received().contains("return x;\n"), 30000);
    QCOMPARE(QString::fromLatin1(received()), m_editor->toPlainText());
    QList<qint32> breakpoints;
    for (const QByteArray &list : session.receivedOf('c', 6).mid(listsBefore)) {
        if (field<qint32>(list, 16) != qint32(ErrorSource) || list[8] != 2)
            continue;
        for (int i = 0; i < field<qint32>(list, 20); ++i)
            breakpoints << field<qint32>(list, 24 + 4 * i);
    }
    QCOMPARE(breakpoints, QList<qint32>{13});
}

// A query whose save renews its header, five lines longer: the folded block and the underlined
// error of the last parse stand where their text went, before the next parse.
void TstScriptEditorErrorDemo::savedHeaderKeepsFoldsAndUnderlinesOnTheirLines()
{
    constexpr quint32 Query = 170;
    const QByteArray text = "/**\n"
                            " * @brief  Lager\n"
                            " */\n"
                            "header()\n"
                            "{\n"
                            "    dh.aname = \"x\";\n"
                            "}\n"
                            "var menge(9,2);\n"
                            "\n"
                            "main()\n"
                            "{\n"
                            "    if (menge > 0) {\n"
                            "        menge = menge - 1;\n"
                            "        menge = menge * 2;\n"
                            "    }\n"
                            "    menge = menge +;\n"
                            "    return;\n"
                            "}\n";
    QByteArray edit = EditRecords::edit(Query, 1, 0x01 | 0x02, "lager.vlq", "quellen/lager.vlq");
    setTextField(edit, 88, 32, "fehler");
    edit[952 + 5] = 1;
    m_login->session->sendRecords({EditRecords::arrangement(2, 0, 0, 0, 0, 0.0), edit,
                                   EditRecords::chunk(Query, 1, 5, text),
                                   EditRecords::arrangement(0, 1, 0, 1, Query, 1.0), EditRecords::showAll()});
    QTRY_VERIFY_WITH_TIMEOUT(m_login->view()->windows().value(Query), 30000);
    m_editor = m_login->view()->windows().value(Query)->findChild<Editor *>()->getAbfragenEditor();
    QVERIFY(m_editor);
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->isContentComplete() && m_editor->isVisible(), 30000);
    waitForParse();
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->highlighter()->errorCount() > 0, 30000);
    const int errorLine = parserErrorLine();
    QVERIFY2(errorLine == 16 || errorLine == 17, qPrintable(QString::number(errorLine)));
    const auto underlined = [this](int line) {
        QString message;
        for (int column = 0; column <= 24; ++column) {
            if (m_editor->highlighter()->errorMessageAt(line, column, message))
                return true;
        }
        return false;
    };
    QVERIFY(underlined(errorLine));
    // The person folds the if block from its marker.
    clickGutter(12, m_editor->lineNumberArea()->width() - 3);
    QTRY_VERIFY(!m_editor->document()->findBlockByNumber(12).isVisible());
    keep(QStringLiteral("8_query_before_save"));

    const int linesBefore = m_editor->blockCount();
    m_login->session->sendRecords({[] {
        QByteArray record = TestRecords::record('f', 13, 276);
        setField<quint32>(record, 8, Query);
        record[12] = 16;
        return record;
    }()});
    QTRY_VERIFY_WITH_TIMEOUT(m_editor->toPlainText().contains(QStringLiteral("dh.size  = '")), 30000);
    const int added = m_editor->blockCount() - linesBefore;
    QCOMPARE(added, 5);
    QCOMPARE(m_editor->document()->findBlockByNumber(11 + added).text(), QStringLiteral("    if (menge > 0) {"));
    bool folded = false;
    QVERIFY(m_editor->syntaxBaum()->isBlockStart(12 + added, &folded));
    QVERIFY(folded);
    QVERIFY(m_editor->document()->findBlockByNumber(11 + added).isVisible());
    QVERIFY(!m_editor->document()->findBlockByNumber(12 + added).isVisible());
    QVERIFY(!m_editor->document()->findBlockByNumber(13 + added).isVisible());
    QVERIFY(m_editor->document()->findBlockByNumber(15 + added).isVisible());
    QCOMPARE(parserErrorLine(), errorLine + added);
    QVERIFY(underlined(errorLine + added));
    QVERIFY(!underlined(errorLine));
    // The underline stands out from the background where it is drawn, under the blank before
    // the plus sign as everywhere.
    const QTextBlock errorBlock = m_editor->document()->findBlockByNumber(errorLine + added - 1);
    m_editor->setTextCursor(QTextCursor(errorBlock));
    m_editor->ensureCursorVisible();
    QTRY_VERIFY(m_editor->viewport()->rect().contains(m_editor->cursorRect(QTextCursor(errorBlock)).bottomLeft()));
    // The cursor one line up: the error's line is drawn on the plain background.
    m_editor->setTextCursor(QTextCursor(errorBlock.previous()));
    QTest::qWait(300);
    QCOMPARE(errorBlock.text(), QStringLiteral("    menge = menge +;"));
    QTextCursor blank(errorBlock);
    blank.setPosition(errorBlock.position() + errorBlock.text().indexOf(QLatin1String(" +")));
    const QRect before = m_editor->cursorRect(blank);
    blank.movePosition(QTextCursor::Right);
    const QRect after = m_editor->cursorRect(blank);
    // As the screen shows it, where the wave is blended into the background.
    const QPoint origin = m_editor->viewport()->mapToGlobal(QPoint(0, 0));
    const QImage shown = m_editor->screen()->grabWindow(0, origin.x(), origin.y(), m_editor->viewport()->width(),
                                                        m_editor->viewport()->height())
                             .toImage();
    const QColor background = m_editor->palette().base().color();
    // Along the whole blank, each column's darkest pixel: the wave shows at every point, and
    // every dot of it is drawn in the error colour, none blended half into the page.
    const QColor wave = m_editor->highlighter()->errorWaveColor();
    double weakest = 21.0;
    int faint = 0;
    for (int x = before.left() + 1; x < after.left(); ++x) {
        double column = 1.0;
        for (int y = before.center().y(); y <= before.bottom() + 2 && y < shown.height(); ++y) {
            const double dot = ReadableColor::contrast(shown.pixelColor(x, y), background);
            column = qMax(column, dot);
            if (dot > 1.05 && shown.pixelColor(x, y).rgb() != wave.rgb())
                ++faint;
        }
        weakest = qMin(weakest, column);
    }
    QVERIFY2(weakest >= 3.0, qPrintable(QString::number(weakest)));
    QCOMPARE(faint, 0);
    QVERIFY(ReadableColor::contrast(wave, background) >= 3.0);
    m_editor->lineNumberArea()->update();
    keep(QStringLiteral("9_query_after_save"));
    // The marker on the moved line opens the same block again.
    clickGutter(12 + added, m_editor->lineNumberArea()->width() - 3);
    QTRY_VERIFY(m_editor->document()->findBlockByNumber(12 + added).isVisible());
    QVERIFY(m_editor->document()->findBlockByNumber(2).isVisible());
}

// Ctrl+Space in the query while the server has sent no functions for the file type: the editor
// says so in its info bar; no message window comes over the popup to take the keys meant for it.
void TstScriptEditorErrorDemo::completionWithoutServerFunctionsLeavesThePopupFree()
{
    QVERIFY(m_editor && m_editor->isVisible());
    Editor *window = m_login->view()->windows().value(170)->findChild<Editor *>();
    QVERIFY(window);
    waitForParse();
    const int line = m_editor->document()->find(QStringLiteral("menge = menge * 2;")).blockNumber() + 1;
    QVERIFY(line > 0);
    clickAtText(line, 10);
    QTRY_COMPARE(m_editor->textCursor().blockNumber() + 1, line);
    QSignalSpy notices(m_editor.data(), &AbfragenEditor::showIssueIntern);
    QVERIFY(m_screen.keyboard().tap("End"));
    QVERIFY(m_screen.keyboard().tap("Return"));
    QTRY_COMPARE(m_editor->textCursor().blockNumber() + 1, line + 1);
    for (int press = 0; press < 2; ++press) {
        QVERIFY(m_screen.keyboard().tapWithControl("space"));
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->completionView()->isVisible(), 10000);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<InteractiveDialog *>(widget);
            QVERIFY(dialog == nullptr || !dialog->isVisible());
        }
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QTRY_COMPARE(notices.size(), press + 1);
        QVERIFY2(notices.last().first().value<InteractionModel>().getText().contains(QStringLiteral(" Typ = ")),
                 qPrintable(notices.last().first().value<InteractionModel>().getText()));
        if (press == 0)
            keep(QStringLiteral("10_completion_without_functions"));
        // The keys go on to the popup and the text.
        QVERIFY(m_screen.keyboard().type(QStringLiteral("su")));
        QTRY_COMPARE(m_editor->textCursor().block().text().trimmed(), QStringLiteral("su"));
        QVERIFY(m_screen.keyboard().tap("Escape"));
        QTRY_VERIFY(!m_editor->completionView()->isVisible());
        QVERIFY(m_screen.keyboard().tap("BackSpace"));
        QVERIFY(m_screen.keyboard().tap("BackSpace"));
        QTRY_COMPARE(m_editor->textCursor().block().text().trimmed(), QString());
    }
}

KRS_TEST_MAIN_XVFB(TstScriptEditorErrorDemo)
#include "tst_scripteditorerrordemo.moc"
