#include "krstest.h"

#include "clientrecords.h"
#include "editrecords.h"
#include "failingreads.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "model/keymodel.h"
#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "service/velteditor/editorverwalter.h"
#include "view/app/networkappviewdefault.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/syntaxbaum.h"
#include "view/editors/abfrageneditor.h"
#include "service/datatransferworker.h"
#include "service/logger.h"
#include "view/editors/editor.h"
#include "view/editors/infobar.h"
#include "view/editors/scrollsummaryview.h"
#include "view/editors/texteditor.h"
#include "view/editors/undostack.h"
#include "view/windows/interactivewindow.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/windowwithheaderbarinterface.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr int EditBlock = 952;

using ClientRecords::make;

// f/11 of a plain text edit (type 0) with its window part.
QByteArray edit(quint32 evnr, quint8 function, const QByteArray &name, const QByteArray &filePath,
                const QByteArray &savePath, quint8 options = 0, quint8 type = 0,
                const QList<TestRecords::HeaderButton> &buttons = {})
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(type);
    record[10] = char(options);
    setTextField(record, 312, 128, name);
    setTextField(record, 440, 256, filePath);
    setTextField(record, 696, 256, savePath);
    const QByteArray window = TestRecords::window(evnr, 8, 0x03, 0x04, name, buttons);
    record.replace(EditBlock, 3080, window.mid(48, 3080));
    record[EditBlock + 5] = char(function);
    return record;
}

// f/13: an edit function with its line and text argument.
QByteArray editFunction(quint32 evnr, quint8 function, qint32 line = 0, const QByteArray &text = QByteArray())
{
    QByteArray record = TestRecords::record('f', 13, 276);
    setField<quint32>(record, 8, evnr);
    record[12] = char(function);
    setField<qint32>(record, 16, line);
    setTextField(record, 20, 256, text);
    return record;
}

// s/8 chunk of the edited text: bit 0 first, bit 2 last.
QByteArray chunk(quint32 evnr, quint8 flags, const QByteArray &bytes, quint8 kind = 1)
{
    QByteArray record = TestRecords::record('s', 8, 16384);
    setField<quint32>(record, 8, evnr);
    record[18] = char(kind);
    record[19] = char(flags);
    record.replace(20, bytes.size(), bytes);
    setField<quint32>(record, 0, quint32(20 + bytes.size()));
    return record.left(20 + bytes.size());
}

// s/11: an edit list of a function code and its lines; count may claim more than it holds.
QByteArray editList(quint32 evnr, quint8 function, const QList<qint32> &lines, qint32 count = -1)
{
    QByteArray record = TestRecords::record('s', 11, 4024);
    record[8] = char(function);
    setField<quint32>(record, 16, evnr);
    setField<qint32>(record, 20, count < 0 ? lines.size() : count);
    for (int i = 0; i < lines.size(); ++i)
        setField<qint32>(record, 24 + 4 * i, lines.at(i));
    return record;
}

// The e/2 an editor sends: all zero but header, window, source and kind.
QByteArray editorEvent(quint32 evnr, quint8 source, quint8 kind)
{
    QByteArray event = TestRecords::record('e', 2, 368);
    setField<quint32>(event, 8, evnr);
    event[16] = char(source);
    event[18] = char(kind);
    return event;
}

QList<QByteArray> eventsOf(const TestServerSession &session, quint32 evnr, quint8 kind)
{
    QList<QByteArray> found;
    for (const QByteArray &event : session.receivedOf('e', 2)) {
        if (field<quint32>(event, 8) == evnr && quint8(event.at(18)) == kind)
            found.append(event);
    }
    return found;
}

// How an upload of the editor's copy fails.
enum SaveFailure { CopyUnreadable, CopyCutWhileSent, ServerRefuses };

// When the save of a new text comes, and what the server does before it.
enum SaveOrder { SaveBehindText, SaveOnceParsed, SaveConfirmedThenAgain };

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TstEditorWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void editorTakesTextTypingAndSaves();
    void autosaveKeepsACopyUntilTheSaveIsConfirmed();
    void terminalSaveWithItsChangeLineIsConfirmedUnmodified();
    void reloadOverAModifiedTextTellsTheServer();
    void furtherViewSharesTextAndUndo();
    void saveUnderAnotherNameThenClose();
    void editWithoutFilePathLooksForNoAutosaveCopy();
    void marksFollowTheLinesAndGoBackWithTheSave();
    void autosaveCopyFoundAtOpeningIsCompared();
    void serverCloseKeepsTheTypedText_data();
    void serverCloseKeepsTheTypedText();
    void activeAndShownEditors();
    void refusedDuplicateDialogLeavesTheOpenEditor();
    void unsafeServerPathsAreRefused_data();
    void unsafeServerPathsAreRefused();
    void refusals_data();
    void refusals();
    void malformedRecordsAreTakenSafely();
    void serverDataOfTheEditors_data();
    void serverDataOfTheEditors();
    void saveKeyReachesTheHeaderButton();
    void gutterAndSummaryStripOfTheWindow();
    void headerRenewedInTheTextBeingSaved_data();
    void headerRenewedInTheTextBeingSaved();
    void unansweredSaveIsGivenUp();
    void failedSaveIsToldAndKeptForTheNext_data();
    void failedSaveIsToldAndKeptForTheNext();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    bool render(const QByteArray &bytes, QString *message = nullptr)
    {
        return ClientRecords::render(view(), m_login->context(), bytes, message);
    }
    Editor *editor(uint evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<Editor *>() : nullptr;
    }
    EditorVerwalter *manager() const { return view()->findChild<EditorVerwalter *>(); }
    QString fileFolder() const { return m_base.path() + QStringLiteral("/cache/files/"); }

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
};

void TstEditorWindows::initTestCase()
{
    qRegisterMetaType<TransferTask>();
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    // The built-in design: its keys give the header's buttons their shortcuts.
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
}

void TstEditorWindows::cleanupTestCase()
{
    m_files.reset();
    m_login.reset();
}

// The server opens an edit and streams its text; the person types and undoes, the server marks
// a line, asks for a save and confirms it, then closes the window. Every record the client
// answers with is compared byte by byte.
void TstEditorWindows::editorTakesTextTypingAndSaves()
{
    TestServerSession &session = *m_login->session;
    session.sendRecords({edit(90, 1, "brief.txt", "texte/brief.txt", "brief.txt", 0x08),
                         chunk(90, 1, "Hallo\n"), chunk(90, 0, "Welt"), chunk(90, 4, "!\n\xe4")});
    QTRY_VERIFY_WITH_TIMEOUT(editor(90), 30000);
    Editor *window = editor(90);
    TextEditor *text = window->textEditor();
    QVERIFY(qobject_cast<InteractiveWindow *>(view()->windows().value(90)));
    QTRY_VERIFY_WITH_TIMEOUT(text->isContentComplete(), 30000);
    QCOMPARE(text->toPlainText(), QStringLiteral("Hallo\nWelt!\n\u00e4"));
    QCOMPARE(window->getFilePath(true), QStringLiteral("texte/brief.txt"));
    QVERIFY(session.waitForRecord('e', 2, 1, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 7).size(), 1, 30000);
    QCOMPARE(eventsOf(session, 90, 7).first(), editorEvent(90, 8, 7));

    // Typing makes the text modified once; undo makes it unmodified again.
    QTextCursor start = text->textCursor();
    start.movePosition(QTextCursor::Start);
    text->setTextCursor(start);
    QTest::keyClicks(text, QStringLiteral("Ab"));
    QCOMPARE(text->toPlainText(), QStringLiteral("AbHallo\nWelt!\n\u00e4"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 1).size(), 1, 30000);
    QCOMPARE(eventsOf(session, 90, 1).first(), editorEvent(90, 8, 1));
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text->toPlainText(), QStringLiteral("Hallo\nWelt!\n\u00e4"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 4).size(), 1, 30000);
    QCOMPARE(eventsOf(session, 90, 4).first(), editorEvent(90, 8, 4));
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QCOMPARE(text->toPlainText(), QStringLiteral("Aballo\nWelt!\n\u00e4"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 1).size(), 2, 30000);

    // A server mark goes back with the save as the edit list of marked lines.
    session.sendRecords({editFunction(90, 30, 2), editFunction(90, 16)});
    QVERIFY(session.waitForRecord('c', 6, 1, 30000));
    QByteArray list = TestRecords::record('c', 6, 4024);
    list[8] = 1;
    setField<qint32>(list, 16, 90);
    setField<qint32>(list, 20, 1);
    setField<qint32>(list, 24, 2);
    QCOMPARE(session.receivedOf('c', 6).first(), list);
    const QString received = m_server.path() + QStringLiteral("/brief.txt");
    QTRY_COMPARE_WITH_TIMEOUT(contents(received), QByteArray("Aballo\nWelt!\n\xe4"), 30000);
    QCOMPARE(contents(fileFolder() + QStringLiteral("texte~brief.txt")), QByteArray("Aballo\nWelt!\n\xe4"));

    // The confirmation of the unchanged text makes it unmodified.
    session.sendRecord(editFunction(90, 18));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 4).size(), 2, 30000);
    QVERIFY(!text->sharedUndoStack()->isModified());
    // Typing on right after the confirmed save is a change of its own.
    QTest::keyClicks(text, QStringLiteral("c"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 1).size(), 3, 30000);
    session.sendRecord(editFunction(90, 17));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 90, 4).size(), 3, 30000);
    QCOMPARE(text->toPlainText(), QStringLiteral("Aballo\nWelt!\n\u00e4"));

    session.sendRecord(edit(90, 7, "brief.txt", "texte/brief.txt", "brief.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(90), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

// An autosave writes the whole text beside the local copy and sends nothing; the confirmation
// of a save of the unchanged text removes the copy.
void TstEditorWindows::autosaveKeepsACopyUntilTheSaveIsConfirmed()
{
    QVERIFY(render(edit(91, 1, "notiz.txt", "notiz.txt", "notiz.txt")));
    QVERIFY(render(chunk(91, 5, "eins")));
    TextEditor *text = editor(91)->textEditor();
    QVERIFY(!text->isAutosaveRunning());
    QTest::keyClicks(text, QStringLiteral("zwei "));
    QVERIFY(text->isAutosaveRunning());
    const int lists = m_login->session->receivedOf('c', 6).size();
    const int uploads = m_login->session->receivedOf('c', 5).size();
    text->autosave();
    const QString copy = fileFolder() + QStringLiteral("notiz.txt.krsautosave");
    QCOMPARE(contents(copy), QByteArray("zwei eins"));
    QVERIFY(!text->isAutosaveRunning());

    QVERIFY(render(editFunction(91, 16)));
    QVERIFY(QFile::exists(copy));
    QVERIFY(render(editFunction(91, 18)));
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(m_login->session->receivedOf('c', 6).size(), lists);
    QTRY_COMPARE_WITH_TIMEOUT(contents(m_server.path() + QStringLiteral("/notiz.txt")), QByteArray("zwei eins"),
                              30000);
    QVERIFY(m_login->session->receivedOf('c', 5).size() > uploads);
    QVERIFY(render(edit(91, 7, "notiz.txt", "notiz.txt", "notiz.txt")));
    QTRY_VERIFY(!view()->windows().contains(91));
}

// The terminal editor adds its change line to the text it saves; the confirmation of that save
// counts the text unmodified: the server hears so, and no change during the save is shown or
// logged.
void TstEditorWindows::terminalSaveWithItsChangeLineIsConfirmedUnmodified()
{
    TestServerSession &session = *m_login->session;
    session.sendRecords(
        {edit(150, 1, "lauf.trm", "jobs/lauf.trm", "lauf.trm", 0, 9), chunk(150, 5, "* @file lauf\n$a = 1")});
    QTRY_VERIFY_WITH_TIMEOUT(editor(150) && editor(150)->textEditor()->isContentComplete(), 30000);
    TextEditor *text = editor(150)->textEditor();
    QVERIFY(text->inherits("TerminalEditor"));
    QTest::keyClicks(text, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 150, 1).size(), 1, 30000);

    QSignalSpy shown(text, &TextEditor::showIssueIntern);
    session.sendRecord(editFunction(150, 16));
    const QString uploaded = m_server.path() + QStringLiteral("/lauf.trm");
    QTRY_VERIFY_WITH_TIMEOUT(contents(uploaded).contains("* @change "), 30000);
    session.sendRecord(editFunction(150, 18));
    // The saved message comes last.
    const auto texts = [&shown] {
        QStringList found;
        for (const QList<QVariant> &issue : shown)
            found.append(issue.first().value<InteractionModel>().getText());
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(m_login->context()->trl(70, 3)), 30000);
    QVERIFY2(!texts().contains(m_login->context()->tr(71, 3)), qPrintable(texts().join(QLatin1Char('|'))));
    // The log is written by its own thread: a line logged after the confirmation marks how far it is.
    Logger *logger = m_login->context()->getLogger();
    logger->log(QStringLiteral("Ende Terminalspeichern"), krsGlobals::Error);
    QFile log(logger->logFilePath());
    QByteArray written;
    QTRY_VERIFY_WITH_TIMEOUT((log.open(QIODevice::ReadOnly) ? (written = log.readAll(), log.close(), true) : false)
                                 && written.contains("Ende Terminalspeichern"),
                             10000);
    QVERIFY(!written.contains(m_login->context()->trl(71, 3).trimmed().toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 150, 4).size(), 1, 30000);
    QCOMPARE(eventsOf(session, 150, 1).size(), 1);
    QVERIFY(!text->sharedUndoStack()->isModified());

    session.sendRecord(edit(150, 7, "lauf.trm", "jobs/lauf.trm", "lauf.trm", 0, 9));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(150), 30000);
}

// The server sends a new text while the person's changes are unsaved: the new text is unmodified,
// and the server hears so, once, as it heard of the change.
void TstEditorWindows::reloadOverAModifiedTextTellsTheServer()
{
    TestServerSession &session = *m_login->session;
    session.sendRecords({edit(95, 1, "t.txt", "t.txt", "t.txt"), chunk(95, 5, "alt")});
    QTRY_VERIFY_WITH_TIMEOUT(editor(95) && editor(95)->textEditor()->isContentComplete(), 30000);
    Editor *window = editor(95);
    TextEditor *text = window->textEditor();
    QTest::keyClicks(text, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 95, 1).size(), 1, 30000);
    QCOMPARE(window->windowTitle(), QStringLiteral("t.txt*"));

    session.sendRecords({chunk(95, 1, "ne"), chunk(95, 4, "u")});
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 95, 4).size(), 1, 30000);
    QCOMPARE(eventsOf(session, 95, 4).first(), editorEvent(95, 8, 4));
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("neu"), 30000);
    QVERIFY(text->isContentComplete());
    QCOMPARE(window->windowTitle(), QStringLiteral("t.txt"));
    QVERIFY(!text->sharedUndoStack()->isModified());
    // Back to the saved state undoes every edit since, not the last one alone.
    QTest::keyClicks(text, QStringLiteral("a"));
    QTextCursor end = text->textCursor();
    end.movePosition(QTextCursor::End);
    text->setTextCursor(end);
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_Backspace);
    QVERIFY(text->sharedUndoStack()->count() >= 2);
    QCOMPARE(text->toPlainText(), QStringLiteral("ane"));
    QVERIFY(render(editFunction(95, 17)));
    QCOMPARE(text->toPlainText(), QStringLiteral("neu"));
    QVERIFY(!text->sharedUndoStack()->isModified());
    // The notices of the typing and of the way back travel through the connection's thread.
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 95, 1).size(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(session, 95, 4).size(), 2, 30000);
    // An empty text reloaded is no change either way.
    session.sendRecords({chunk(95, 5, "")});
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QString(), 30000);
    // A notice the reload sent would arrive as soon as those above did.
    QTest::qWait(200);
    QCOMPARE(eventsOf(session, 95, 4).size(), 2);
    QCOMPARE(eventsOf(session, 95, 1).size(), 2);
    QVERIFY(render(edit(95, 7, "t.txt", "t.txt", "t.txt")));
    QTRY_VERIFY(!view()->windows().contains(95));
}

// A second window on the same file shares text and undo stack; the first opening alone is
// announced; closing the first leaves the second editing.
void TstEditorWindows::furtherViewSharesTextAndUndo()
{
    QVERIFY(render(edit(92, 1, "a.txt", "p/a.txt", "a.txt")));
    QVERIFY(render(chunk(92, 5, "gemeinsam")));
    QVERIFY(render(edit(93, 1, "a.txt", "p/a.txt", "a.txt")));
    QVERIFY(render(chunk(93, 5, "gemeinsam")));
    Editor *first = editor(92);
    Editor *second = editor(93);
    QVERIFY(first && second);
    QCOMPARE(second->sharedDocument(), first->sharedDocument());
    QVERIFY(first->isSharedView() && second->isSharedView());
    QCOMPARE(first->viewCount(), 2);
    QCOMPARE(second->viewCount(), 2);
    // Each window's info bar names the count.
    QCOMPARE(first->infoBar()->viewCount(), 2);
    QVERIFY(second->infoBar()->messageLabel()->text().endsWith(QStringLiteral(" (anz= 2)")));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(*m_login->session, 92, 7).size(), 1, 30000);
    QCOMPARE(eventsOf(*m_login->session, 93, 7).size(), 0);

    QTest::keyClicks(first->textEditor(), QStringLiteral("X"));
    QCOMPARE(second->textEditor()->toPlainText(), first->textEditor()->toPlainText());
    QVERIFY(second->textEditor()->toPlainText().contains(QLatin1Char('X')));

    // A different save path is another file with a text of its own.
    QVERIFY(render(edit(94, 1, "a.txt", "p/a.txt", "b.txt")));
    QVERIFY(editor(94)->sharedDocument() != first->sharedDocument());
    QVERIFY(render(edit(94, 7, "a.txt", "p/a.txt", "b.txt")));

    QVERIFY(render(edit(92, 2, "a.txt", "p/a.txt", "a.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(second->viewCount(), 1, 30000);
    QVERIFY(!second->isSharedView());
    QVERIFY(second->infoBar()->messageLabel()->isHidden());
    // The command the closed view made acts on the text that stays.
    QTest::keyClick(second->textEditor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(second->textEditor()->toPlainText(), QStringLiteral("gemeinsam"));
    QTest::keyClicks(second->textEditor(), QStringLiteral("Y"));
    QVERIFY(second->textEditor()->toPlainText().contains(QLatin1Char('Y')));
    QVERIFY(render(edit(93, 7, "a.txt", "p/a.txt", "a.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!editor(93), 30000);
    QTRY_COMPARE(manager()->editorCount(), 0);
}

// An edit without a file path has no autosave copy to look for: its text arrives and the window
// repaints without a line in the log about one.
void TstEditorWindows::editWithoutFilePathLooksForNoAutosaveCopy()
{
    Logger *logger = m_login->context()->getLogger();
    QVERIFY(logger);
    QVERIFY(render(edit(140, 1, "ohne.txt", "", "ohne.txt")));
    QVERIFY(render(chunk(140, 5, "Inhalt")));
    QTRY_VERIFY(editor(140) && editor(140)->textEditor()->isContentComplete());
    editor(140)->repaintContent();
    editor(140)->repaintContent();
    // The log is written by its own thread: a line logged after the repaints marks how far it is.
    logger->log(QStringLiteral("Ende ohne Dateipfad"), krsGlobals::Error);
    QFile log(logger->logFilePath());
    QByteArray written;
    QTRY_VERIFY_WITH_TIMEOUT((log.open(QIODevice::ReadOnly) ? (written = log.readAll(), log.close(), true) : false)
                                 && written.contains("Ende ohne Dateipfad"),
                             10000);
    QVERIFY2(!written.contains("Editor 140: "), written.mid(written.indexOf("Editor 140: "), 200).constData());
    QVERIFY(render(edit(140, 7, "ohne.txt", "", "ohne.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!editor(140), 30000);
}

// A save under another name uploads there and renames the further views of the file. Such a
// view closed afterwards leaves no trace in the manager: a new edit of the old file finds only
// the view that is still open.
void TstEditorWindows::saveUnderAnotherNameThenClose()
{
    QVERIFY(render(edit(95, 1, "alt.txt", "d/alt.txt", "alt.txt")));
    QVERIFY(render(chunk(95, 5, "Inhalt")));
    QVERIFY(render(edit(96, 1, "alt.txt", "d/alt.txt", "alt.txt")));
    QVERIFY(render(chunk(96, 5, "Inhalt")));
    QVERIFY(render(editFunction(95, 26, 0, "neu.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(contents(m_server.path() + QStringLiteral("/neu.txt")), QByteArray("Inhalt"), 30000);
    QCOMPARE(editor(96)->getEditName(), QStringLiteral("neu.txt"));
    QCOMPARE(editor(96)->getFilePath(true), QStringLiteral("d/neu.txt"));
    QCOMPARE(editor(96)->getFilePath(false), QStringLiteral("neu.txt"));
    // The saving window's header names its edit's save path alone, without the file path.
    auto *header = view()->windows().value(95)->findChild<InteractiveWindowHeader *>();
    QVERIFY(header);
    QCOMPARE(header->titelTooltip(), editor(95)->getFilePath(false));

    QVERIFY(render(edit(96, 7, "neu.txt", "d/neu.txt", "neu.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 1, 30000);
    QVERIFY(render(edit(100, 1, "alt.txt", "d/alt.txt", "alt.txt")));
    QCOMPARE(editor(100)->sharedDocument(), editor(95)->sharedDocument());
    QCOMPARE(editor(100)->viewCount(), 2);
    QVERIFY(render(edit(100, 7, "alt.txt", "d/alt.txt", "alt.txt")));
    QVERIFY(render(edit(95, 7, "alt.txt", "d/alt.txt", "alt.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
}

// The server's marks move with the lines typed above them and go back with the save; the
// server's edit functions reach every view of the file.
void TstEditorWindows::marksFollowTheLinesAndGoBackWithTheSave()
{
    QVERIFY(render(edit(103, 1, "z.txt", "z.txt", "z.txt", 0x08)));
    QVERIFY(render(chunk(103, 5, "eins\nzwei\ndrei\nvier")));
    QVERIFY(render(edit(104, 1, "z.txt", "z.txt", "z.txt", 0x08)));
    QVERIFY(render(chunk(104, 5, "eins\nzwei\ndrei\nvier")));
    TextEditor *text = editor(103)->textEditor();
    QVERIFY(render(editFunction(103, 30, 1)));
    QVERIFY(render(editFunction(103, 30, 3)));
    QVERIFY(render(editFunction(103, 25, 2)));
    QCOMPARE(text->textCursor().blockNumber(), 1);
    QCOMPARE(editor(104)->textEditor()->textCursor().blockNumber(), 1);
    QVERIFY(editor(104)->textEditor()->lineMarkMap().contains(3, 3));

    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(text->lineMarkMap(), (QMultiMap<int, int>{{1, 3}, {4, 3}}));
    const int lists = m_login->session->receivedOf('c', 6).size();
    QVERIFY(render(editFunction(103, 16)));
    QVERIFY(m_login->session->waitForRecord('c', 6, lists + 1, 30000));
    const QByteArray list = m_login->session->receivedOf('c', 6).last();
    QCOMPARE(field<qint32>(list, 16), 103);
    QCOMPARE(field<qint32>(list, 20), 2);
    QCOMPARE(field<qint32>(list, 24), 1);
    QCOMPARE(field<qint32>(list, 28), 4);
    QTRY_COMPARE_WITH_TIMEOUT(contents(m_server.path() + QStringLiteral("/z.txt")),
                              QByteArray("eins\n\nzwei\ndrei\nvier"), 30000);
    QVERIFY(render(edit(104, 7, "z.txt", "z.txt", "z.txt")));
    QVERIFY(render(edit(103, 7, "z.txt", "z.txt", "z.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
}

// A copy that an earlier session autosaved is not thrown away when its file opens again: it is
// set beside the text for comparison. A copy found by a later check is this session's and goes;
// the comparison keeps the text it read.
void TstEditorWindows::autosaveCopyFoundAtOpeningIsCompared()
{
    const QString copy = fileFolder() + QStringLiteral("wieder.txt.krsautosave");
    QFile earlier(copy);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("gerettet");
    earlier.close();
    QVERIFY(render(edit(105, 1, "wieder.txt", "wieder.txt", "wieder.txt")));
    QVERIFY(render(chunk(105, 5, "vom Server")));
    Editor *window = editor(105);
    QVERIFY(window->isDiffMode());
    QVERIFY(window->isAutosaveShown());
    QCOMPARE(contents(copy), QByteArray("gerettet"));
    QCOMPARE(window->comparisonEditor()->toPlainText(), QStringLiteral("gerettet"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isComparisonBusy(), 10000);
    QCOMPARE(window->diffMarks().size(), 1);

    QVERIFY(render(chunk(105, 5, "noch einmal")));
    QVERIFY(!QFile::exists(copy));
    QVERIFY(window->isDiffMode());
    QCOMPARE(window->comparisonEditor()->toPlainText(), QStringLiteral("gerettet"));
    QVERIFY(render(edit(105, 7, "wieder.txt", "wieder.txt", "wieder.txt")));
    QTRY_VERIFY(!editor(105));
}

void TstEditorWindows::serverCloseKeepsTheTypedText_data()
{
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<quint32>("evnr");

    QTest::newRow("window function 2") << edit(130, 2, "zu.txt", "zu.txt", "zu.txt") << 130u;
    QTest::newRow("window function 7") << edit(131, 7, "zu.txt", "zu.txt", "zu.txt") << 131u;
    QTest::newRow("edit list 10") << editList(132, 10, {}) << 132u;
}

// The server closes a window whose text was changed and not saved: the person is told, and the
// next window on the file offers the typed text for comparison.
void TstEditorWindows::serverCloseKeepsTheTypedText()
{
    QFETCH(QByteArray, close);
    QFETCH(quint32, evnr);
    const QString copy = fileFolder() + QStringLiteral("zu.txt.krsautosave");
    QFile::remove(copy);
    const int open = manager()->editorCount();
    QVERIFY(render(edit(evnr, 1, "zu.txt", "zu.txt", "zu.txt")));
    QVERIFY(render(chunk(evnr, 5, "alt")));
    Editor *window = editor(evnr);
    QTest::keyClicks(window->textEditor(), QStringLiteral("neu "));
    const QString name = window->getEditName();
    QSignalSpy issues(window, &Editor::showIssue);
    QVERIFY(render(close));
    QTRY_COMPARE(manager()->editorCount(), open);
    QCOMPARE(contents(copy), QByteArray("neu alt"));
    QCOMPARE(issues.size(), 1);
    // Title and message come from the editor texts in the person's language (English here).
    const auto told = issues.first().first().value<InteractionModel>();
    QCOMPARE(told.type(), krsGlobals::Warning);
    QCOMPARE(told.title(), QStringLiteral(" Text not saved"));
    QCOMPARE(told.getText(), name + QStringLiteral(": the window was closed before the changed text was saved. The "
                                                   "changes are kept as an autosave copy and offered for comparison "
                                                   "when the file is opened next."));
    m_login->issues.clear();

    QVERIFY(render(edit(evnr, 1, "zu.txt", "zu.txt", "zu.txt")));
    QVERIFY(render(chunk(evnr, 5, "alt")));
    QVERIFY(editor(evnr)->isAutosaveShown());
    QCOMPARE(editor(evnr)->comparisonEditor()->toPlainText(), QStringLiteral("neu alt"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor(evnr)->isComparisonBusy(), 10000);
    QVERIFY(render(edit(evnr, 7, "zu.txt", "zu.txt", "zu.txt")));
    QTRY_COMPARE(manager()->editorCount(), open);
    QFile::remove(copy);
}

// The editor that takes the focus is announced once; an editor in a tab layout counts as shown
// only while it is the active one, one in a splitter from its placing on. A text opened as
// changed carries the mark in its window's title.
void TstEditorWindows::activeAndShownEditors()
{
    QByteArray changed = edit(106, 1, "t.txt", "t.txt", "t.txt");
    changed[13] = 2;
    QVERIFY(render(changed));
    QVERIFY(render(edit(107, 1, "u.txt", "u.txt", "u.txt")));
    const auto title = [this](uint evnr) {
        auto *window = dynamic_cast<WindowWithHeaderBarInterface *>(view()->windows().value(evnr));
        return window ? window->titelText() : QString();
    };
    QCOMPARE(title(106), QStringLiteral("t.txt*"));
    QCOMPARE(title(107), QStringLiteral("u.txt"));

    editor(106)->setLayoutId(5, krsGlobals::TabLayout);
    editor(107)->setLayoutId(6, krsGlobals::HorizontalLayout);
    QCOMPARE(manager()->shownEditors(), (QMap<uint, int>{{107, 6}}));

    const int announced = eventsOf(*m_login->session, 106, 0).size();
    editor(106)->setContentFocus();
    editor(106)->setContentFocus();
    QCOMPARE(manager()->activeEditorId(), 106u);
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(*m_login->session, 106, 0).size(), announced + 1, 30000);
    QCOMPARE(eventsOf(*m_login->session, 106, 0).last(), editorEvent(106, 0, 0));
    editor(107)->setContentFocus();
    QCOMPARE(manager()->activeEditorId(), 107u);

    QVERIFY(render(edit(107, 7, "u.txt", "u.txt", "u.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 1, 30000);
    QCOMPARE(manager()->activeEditorId(), 106u);
    QVERIFY(!manager()->shownEditors().contains(107));
    QVERIFY(render(edit(106, 7, "t.txt", "t.txt", "t.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
}

// A second dialog under the number of an open one is refused; the editor it brought goes with
// it, and the open editor keeps its place among the shown ones.
void TstEditorWindows::refusedDuplicateDialogLeavesTheOpenEditor()
{
    QByteArray dialog = edit(108, 1, "d.txt", "d.txt", "d.txt");
    dialog[EditBlock + 8] = char(0x20);
    QVERIFY(render(dialog));
    Editor *open = editor(108);
    QVERIFY(open);
    open->setLayoutId(7, krsGlobals::HorizontalLayout);
    const int count = manager()->editorCount();
    QVERIFY(render(dialog));
    QCOMPARE(manager()->editorCount(), count + 1);
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), count, 30000);
    QCOMPARE(editor(108), open);
    QCOMPARE(manager()->shownEditors().value(108), 7);
    m_login->issues.clear();
    QVERIFY(render(edit(108, 7, "d.txt", "d.txt", "d.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), count - 1, 30000);
}

void TstEditorWindows::unsafeServerPathsAreRefused_data()
{
    QTest::addColumn<QByteArray>("filePath");
    QTest::addColumn<QByteArray>("savePath");
    QTest::addColumn<QByteArray>("saveAs");

    QTest::newRow("parent folder") << QByteArray("..") << QByteArray("x.txt") << QByteArray();
    QTest::newRow("no path at all") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("save under the parent folder") << QByteArray("ok.txt") << QByteArray("ok.txt")
                                                  << QByteArray("..");
}

// A server path that would make the local copy leave the file folder is refused with the
// reason, beside the text the person may type on in; nothing is written or uploaded.
void TstEditorWindows::unsafeServerPathsAreRefused()
{
    QFETCH(QByteArray, filePath);
    QFETCH(QByteArray, savePath);
    QFETCH(QByteArray, saveAs);
    QVERIFY(render(edit(97, 1, "x.txt", filePath, savePath)));
    QVERIFY(render(chunk(97, 5, "geheim")));
    Editor *window = editor(97);
    QVERIFY(window);
    QSignalSpy issues(window, &Editor::showIssue);
    const int uploads = m_login->session->receivedOf('c', 5).size();
    QVERIFY(render(saveAs.isEmpty() ? editFunction(97, 16) : editFunction(97, 26, 0, saveAs)));
    QCOMPARE(issues.size(), 1);
    const InteractionModel issue = issues.first().first().value<InteractionModel>();
    QVERIFY2(issue.getText().contains(QStringLiteral("gesperrt")), qPrintable(issue.getText()));
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    QVERIFY(issue.isUnasked());
    QVERIFY(QDir(m_base.path() + QStringLiteral("/cache")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QCOMPARE(m_login->session->receivedOf('c', 5).size(), uploads);
    QVERIFY(render(edit(97, 7, "x.txt", filePath, savePath)));
    QTRY_VERIFY(!editor(97));
    m_login->issues.clear();
}

void TstEditorWindows::refusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown window function") << edit(98, 3, "r.txt", "r.txt", "r.txt")
                                             << QStringLiteral("fedit.wwin.fkt = 3");
    QTest::newRow("unknown edit function") << editFunction(98, 19) << QStringLiteral(" feditfkt.fkt = 19");
    QByteArray cut = editFunction(98, 99);
    setField<quint32>(cut, 0, 13);
    QTest::newRow("edit function cut short") << cut << QStringLiteral(" feditfkt.fkt = 99");
    QTest::newRow("history version without its request") << chunk(98, 5, "alt", 5)
                                                         << QStringLiteral("BCS_DAT_TYP_HIS");
    QTest::newRow("unknown edit list") << editList(98, 2, {1}) << QStringLiteral("bc_editlist.fkt = 2");
    QByteArray other = TestRecords::record('w', 3, 16);
    setField<quint32>(other, 8, 98);
    QTest::newRow("record of another group") << other << QStringLiteral("(evnr = 98)");
    QByteArray button = TestRecords::record('g', 3, 24);
    setField<quint32>(button, 12, 98);
    setField<qint32>(button, 20, 7);
    QTest::newRow("unknown header button") << button << QStringLiteral("headerButton");
}

// What an editor window cannot take it refuses with a message naming it, and stays.
void TstEditorWindows::refusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    if (!editor(98)) {
        QVERIFY(render(edit(98, 1, "r.txt", "r.txt", "r.txt")));
        QVERIFY(render(chunk(98, 5, "bleibt")));
    }
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(editor(98));
    QCOMPARE(editor(98)->textEditor()->toPlainText(), QStringLiteral("bleibt"));
}

// Truncated and overlong records are taken within their bounds: a chunk shorter than its
// header adds nothing, an edit list claiming more lines than it has room for marks at most its
// slots, and an edit list closing the window closes it.
void TstEditorWindows::malformedRecordsAreTakenSafely()
{
    QVERIFY(render(edit(99, 1, "m.txt", "m.txt", "m.txt", 0x08)));
    QVERIFY(render(chunk(99, 5, "text")));
    TextEditor *text = editor(99)->textEditor();
    QByteArray shortChunk = chunk(99, 5, "");
    setField<quint32>(shortChunk, 0, 12);
    QVERIFY(render(shortChunk));
    QCOMPARE(text->toPlainText(), QStringLiteral("text"));
    QByteArray overlong = TestRecords::record('s', 8, 16384);
    setField<quint32>(overlong, 8, 99);
    overlong[18] = 1;
    overlong[19] = 5;
    overlong.replace(20, 16364, QByteArray(16364, 'w'));
    overlong.replace(20, 6, "wieder");
    setField<quint32>(overlong, 0, 70000);
    QVERIFY(render(overlong));
    QCOMPARE(text->toPlainText(), QStringLiteral("wieder") + QString(16364 - 6, QLatin1Char('w')));

    QVERIFY(render(editList(99, 1, {3, 3, 5}, 1000000)));
    QCOMPARE(text->lineMarkMap().values(3).size(), 1);
    QVERIFY(text->lineMarkMap().contains(5, 3));
    QVERIFY(text->lineMarkMap().size() <= TextEditor::MaxListLines);
    QVERIFY(render(editList(99, 1, {}, -4)));
    QVERIFY(text->lineMarkMap().isEmpty());

    QVERIFY(render(editList(99, 10, {})));
    QTRY_VERIFY_WITH_TIMEOUT(!editor(99), 30000);
}

void TstEditorWindows::serverDataOfTheEditors_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("marker");

    QTest::newRow("function list") << chunk(102, 5, "fkt", 6) << true << QString();
    QTest::newRow("record designators") << chunk(102, 5, "sbz", 7) << true << QString();
    QTest::newRow("called functions") << chunk(102, 5, "auf", 9) << true << QString();
    const auto answer = [](quint32 number, qint32 code, const QByteArray &localPath) {
        QByteArray record = TestRecords::record('s', 10, 848);
        setField<qint32>(record, 8, code);
        setField<quint32>(record, 20, number);
        setTextField(record, 336, 256, localPath);
        return record;
    };
    const QByteArray files = QFile::encodeName(m_base.path()) + "/cache/files/";
    QTest::newRow("failed request marks its include") << answer(102, 1, files + "inc~a.v") << true
                                                     << QStringLiteral("inc~a.v.status");
    QTest::newRow("other answers mark nothing") << answer(102, 4, files + "inc~b.v") << true << QString();
    QTest::newRow("marker outside the file folder")
        << answer(102, 3, QFile::encodeName(m_base.path()) + "/anderswo/files/x") << true << QString();
    QTest::newRow("answer for no editor") << answer(77, 1, files + "inc~c.v") << false << QString();
}

// Symbol lists are taken by the editor manager and never become the text; a failed file
// request of an editor leaves its marker in the file folder, and only there.
void TstEditorWindows::serverDataOfTheEditors()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, taken);
    QFETCH(QString, marker);
    if (!editor(102)) {
        QVERIFY(render(edit(102, 1, "s.txt", "s.txt", "s.txt")));
        QVERIFY(render(chunk(102, 5, "Quelle")));
    }
    QString message;
    QCOMPARE(render(record, &message), taken);
    QCOMPARE(editor(102)->textEditor()->toPlainText(), QStringLiteral("Quelle"));
    const QDir status(fileFolder() + QStringLiteral(".statushelp"));
    QCOMPARE(status.entryList(QDir::Files), marker.isEmpty() ? QStringList() : QStringList(marker));
    if (!marker.isEmpty()) {
        QCOMPARE(contents(status.filePath(marker)), QByteArray(" Fehler beim anfragen"));
        QFile::remove(status.filePath(marker));
    }
    QVERIFY(!QFile::exists(m_base.path() + QStringLiteral("/anderswo/files/.statushelp/x.status")));
}

// The save button of the header carries Ctrl+S: typed into the text, the key presses the
// button (its event reaches the server) and types nothing.
void TstEditorWindows::saveKeyReachesTheHeaderButton()
{
    const KeyModel &keys = m_login->context()->keyModel();
    int saveCode = 0;
    for (int code = 36; code <= 54 && !saveCode; ++code) {
        if (keys.key(code) == Qt::Key_S && keys.modifiers(code) == int(Qt::ControlModifier))
            saveCode = code;
    }
    QVERIFY(saveCode);
    TestRecords::HeaderButton save;
    save.flags = 0x08;
    save.image = "Speichern";
    save.text = "Text speichern";
    save.key = quint8(saveCode);
    QVERIFY(render(edit(108, 1, "k.txt", "k.txt", "k.txt", 0, 0, {save})));
    QVERIFY(render(chunk(108, 5, "Inhalt")));
    TextEditor *text = editor(108)->textEditor();
    auto *header = view()->windows().value(108)->findChild<InteractiveWindowHeader *>();
    QVERIFY(header);
    QSignalSpy pressed(header, &InteractiveWindowHeader::notifyHeaderButtonTriggered);
    const int events = m_login->session->receivedOf('e', 2).size();
    QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(text->toPlainText(), QStringLiteral("Inhalt"));
    const QByteArray sent(pressed.first().first().value<bcallTyp>().bytes, 368);
    QVERIFY(m_login->session->waitForRecord('e', 2, events + 1, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_login->session->receivedOf('e', 2).contains(sent), 30000);
    // A key of no button goes on into the text.
    QTest::keyClicks(text, QStringLiteral("x"));
    QCOMPARE(text->toPlainText(), QStringLiteral("xInhalt"));
    QVERIFY(render(edit(108, 7, "k.txt", "k.txt", "k.txt")));
    QTRY_VERIFY(!editor(108));
}

// The edit asks for line numbers: the gutter shows beside the text, the strip at its right,
// and a click on the strip goes to its line.
void TstEditorWindows::gutterAndSummaryStripOfTheWindow()
{
    QVERIFY(render(edit(109, 1, "g.txt", "g.txt", "g.txt", 0x09)));
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    QVERIFY(render(chunk(109, 5, lines.join(QLatin1Char('\n')).toLatin1())));
    Editor *window = editor(109);
    TextEditor *text = window->textEditor();
    QVERIFY(text->lineNumberAreaWidth() > 0);
    ScrollSummaryView *strip = window->summaryView();
    QVERIFY(strip);
    QVERIFY(strip->minimumWidth() > 0);
    QVERIFY(render(editFunction(109, 30, 50)));
    strip->resize(strip->minimumWidth(), 200);
    strip->setVisibleHeight(200);
    // Just beside the mark's line still hits it; far from it the proportional line.
    QSignalSpy pressed(strip, &ScrollSummaryView::overviewPressed);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(1, 101));
    QCOMPARE(pressed.last().first().toInt(), 50);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(1, 40));
    QCOMPARE(pressed.last().first().toInt(), 20);
    QCOMPARE(text->textCursor().blockNumber(), 19);
    QVERIFY(render(edit(109, 7, "g.txt", "g.txt", "g.txt")));
    QTRY_VERIFY(!editor(109));
}

// The server replaces a source's text and asks for a save. Once the new text is parsed, the header
// assignments are renewed in its header; before, the tree knows only the old text's lines, where
// the new text's first function stands now: the text goes up as it came, not renewed there, and
// the next save after the parse renews it.
void TstEditorWindows::headerRenewedInTheTextBeingSaved_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("save right behind the new text: nothing renewed, the next one renewed") << int(SaveBehindText);
    QTest::newRow("save once the new text is parsed: renewed") << int(SaveOnceParsed);
    QTest::newRow("save confirmed before the parse, saved again: renewed") << int(SaveConfirmedThenAgain);
}

void TstEditorWindows::headerRenewedInTheTextBeingSaved()
{
    QFETCH(int, order);
    const bool parsedFirst = order != SaveBehindText;
    const quint32 evnr = 110 + quint32(order);
    const QByteArray name = "quelle" + QByteArray::number(evnr) + ".vlt";
    const QByteArray oldText = "/**\n"
                               " * @brief  alt\n"
                               " * @change 01.01.2000 10:00 alt\n"
                               " */\n"
                               "header()\n"
                               "{\n"
                               "    dh.aname = \"x\";\n"
                               "    dh.aknam = \"y\";\n"
                               "    dh.adat  = '01.01.2000';\n"
                               "    dh.adatv = '10:00';\n"
                               "    dh.size  = '1';\n"
                               "}\n"
                               "\n"
                               "main()\n"
                               "{\n"
                               "    return;\n"
                               "}\n";
    const QByteArray newText = "header()\n"
                               "{\n"
                               "    dh.aname = \"x\";\n"
                               "}\n"
                               "rechne()\n"
                               "{\n"
                               "    // eins\n"
                               "    // zwei\n"
                               "    // drei\n"
                               "    // vier\n"
                               "    // fuenf\n"
                               "    return;\n"
                               "}\n"
                               "\n"
                               "main()\n"
                               "{\n"
                               "    return;\n"
                               "}\n";
    TestServerSession &session = *m_login->session;
    session.sendRecords({edit(evnr, 1, name, "q/" + name, name, 0, 1), chunk(evnr, 5, oldText)});
    QTRY_VERIFY_WITH_TIMEOUT(editor(evnr), 30000);
    AbfragenEditor *script = editor(evnr)->getAbfragenEditor();
    QVERIFY(script);
    GlobalSyntaxBaum *project = manager()->syntaxTree().data();
    // Parsed as it stands: the tree describes the text the editor shows, and no parse is due.
    const auto settled = [script, project] {
        return script->syntaxBaum() != nullptr && script->isContentComplete() && !script->parserTimer()->isActive()
               && !project->isParsing() && script->syntaxBaum()->describesDocument();
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);

    const QString uploaded = m_server.path() + QLatin1Char('/') + QString::fromLatin1(name);
    if (order == SaveOnceParsed) {
        session.sendRecord(chunk(evnr, 5, newText));
        QTRY_COMPARE_WITH_TIMEOUT(script->toPlainText(), QString::fromLatin1(newText), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
        session.sendRecord(editFunction(evnr, 16));
    } else if (order == SaveConfirmedThenAgain) {
        // The confirmation comes while the new text still waits for its parse: handed in right
        // behind the change that started the wait, as the socket's delay could outlast it.
        bool confirmed = false;
        QObject watch; // the connection goes with this test's stack
        QMetaObject::Connection confirm;
        confirm = connect(
            script->document(), &QTextDocument::contentsChanged, &watch,
            [&]() {
                if (script->toPlainText() != QString::fromLatin1(newText))
                    return;
                disconnect(confirm);
                confirmed = script->parserTimer()->isActive() && render(editFunction(evnr, 18));
            },
            Qt::QueuedConnection);
        session.sendRecords({chunk(evnr, 5, newText), editFunction(evnr, 16)});
        QTRY_VERIFY_WITH_TIMEOUT(confirmed, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uploaded), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(contents(uploaded), newText, 30000);
        QVERIFY(QFile::remove(uploaded));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
        session.sendRecord(editFunction(evnr, 16));
    } else {
        session.sendRecords({chunk(evnr, 5, newText), editFunction(evnr, 16)});
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uploaded), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(contents(uploaded).contains("main()"), 30000);
    if (!parsedFirst) {
        QCOMPARE(contents(uploaded), newText);
        QCOMPARE(script->toPlainText(), QString::fromLatin1(newText));
        QVERIFY(QFile::remove(uploaded));
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
        session.sendRecord(editFunction(evnr, 16));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(uploaded), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(contents(uploaded).contains("main()"), 30000);
    }
    const QStringList lines = QString::fromLatin1(contents(uploaded)).split(QLatin1Char('\n'));
    const QStringList sent = QString::fromLatin1(newText).split(QLatin1Char('\n'));
    // Only the header's body changed: its one assignment renewed and the four missing added.
    QCOMPARE(lines.size(), sent.size() + 4);
    QCOMPARE(lines.mid(0, 2), sent.mid(0, 2));
    const QStringList renewed = {QStringLiteral("dh\\.aname = \".*\";"), QStringLiteral("dh\\.aknam = \".*\";"),
                                 QStringLiteral("dh\\.adat  = '\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d';"),
                                 QStringLiteral("dh\\.adatv = '\\d\\d:\\d\\d';"), QStringLiteral("dh\\.size  = '\\d+';")};
    for (int i = 0; i < renewed.size(); ++i)
        QVERIFY2(QRegularExpression(QStringLiteral("^    ") + renewed.at(i) + QLatin1Char('$')).match(lines.at(2 + i)).hasMatch(),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lines.mid(7), sent.mid(3));
    QCOMPARE(lines.join(QLatin1Char('\n')), script->toPlainText());
    session.sendRecord(edit(evnr, 7, name, "q/" + name, name, 0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(evnr), 30000);
}

// The server takes no save: the connection stays, but the upload's request is never answered.
// After the time-out the save is given up and the person told; the editor's next save reaches
// the server.
void TstEditorWindows::unansweredSaveIsGivenUp()
{
    FileTransferPeer &peer = m_files->peer();
    QVERIFY(render(edit(160, 1, "stau.txt", "stau.txt", "stau.txt")));
    QVERIFY(render(chunk(160, 5, "eins")));
    Editor *window = editor(160);
    TextEditor *text = window->textEditor();
    QSignalSpy shown(window, &Editor::showIssue);
    const int requests = peer.requests().size();
    peer.config().unansweredRequests = requests + 1;
    QTest::keyClicks(text, QStringLiteral("zwei "));
    QVERIFY(render(editFunction(160, 16)));
    // Only once the server has the request and stays silent does the wait run short.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), requests + 1, 30000);
    QCOMPARE(text->transferWorker()->answerTimeout(), DataTransferWorker::ServerTimeoutMs);
    text->transferWorker()->setAnswerTimeout(50);

    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
    const InteractionModel issue = shown.first().first().value<InteractionModel>();
    QCOMPARE(issue.ptxNr(), 236);
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    // The program raised it on its own: it waits beside the text the person types in.
    QVERIFY(issue.isUnasked());
    QVERIFY2(issue.getText().contains(QStringLiteral("stau.txt")), qPrintable(issue.getText()));
    QCOMPARE(text->failedTasks().size(), 1);
    QVERIFY(!QFile::exists(m_server.path() + QStringLiteral("/stau.txt")));

    text->transferWorker()->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);
    QTest::keyClicks(text, QStringLiteral("drei "));
    QVERIFY(render(editFunction(160, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(contents(m_server.path() + QStringLiteral("/stau.txt")), QByteArray("zwei drei eins"),
                              30000);
    QCOMPARE(peer.requests().size(), requests + 2);
    QCOMPARE(shown.size(), 1);
    peer.config().unansweredRequests = 0;
    m_login->issues.clear();
    QVERIFY(render(edit(160, 7, "stau.txt", "stau.txt", "stau.txt")));
    QTRY_VERIFY(!view()->windows().contains(160));
}

void TstEditorWindows::failedSaveIsToldAndKeptForTheNext_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<int>("function"); // 16 save, 26 save under the name given
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("cause"); // what the person reads of it

    QTest::newRow("save, its copy cannot be read") << 170u << 16 << int(CopyUnreadable)
                                                   << QStringLiteral("Input/output error");
    QTest::newRow("save, its copy cut while it is sent")
        << 171u << 16 << int(CopyCutWhileSent) << QStringLiteral("Die Datei endet nach 20000 von 40004 Bytes.");
    QTest::newRow("save as, its copy cannot be read") << 172u << 26 << int(CopyUnreadable)
                                                      << QStringLiteral("Input/output error");
    QTest::newRow("save, refused by the server") << 173u << 16 << int(ServerRefuses)
                                                 << QStringLiteral("Datei gesperrt");
}

// The person has the server save the text, and the upload of the editor's copy fails: the file
// cannot be read, it is cut while it is sent, or the server refuses it. The person is told beside
// the text; the server hears what a failed upload tells it, the error record of the data the
// client could not read, and no error event, which only the server's own orders get; the text
// stays modified, and the next save sends it whole.
void TstEditorWindows::failedSaveIsToldAndKeptForTheNext()
{
    QFETCH(quint32, evnr);
    QFETCH(int, function);
    QFETCH(int, failure);
    QFETCH(QString, cause);
    FileTransferPeer &peer = m_files->peer();
    const QByteArray name = "fehl" + QByteArray::number(evnr) + ".txt";
    const QByteArray target = function == 26 ? "unter" + name : name;
    // Three chunks of an upload, 40,004 bytes with the word typed.
    QByteArray text;
    while (text.size() < 40000)
        text += "Zeile " + QByteArray::number(text.size()) + "\n";
    text.truncate(40000);
    QVERIFY(render(edit(evnr, 1, name, name, name)));
    for (const QByteArray &part : EditRecords::chunks(evnr, text))
        QVERIFY(render(part));
    Editor *window = editor(evnr);
    TextEditor *editorText = window->textEditor();
    QVERIFY(editorText->isContentComplete());
    QTest::keyClicks(editorText, QStringLiteral("neu "));
    QTRY_COMPARE(window->windowTitle(), QString::fromLatin1(name) + QLatin1Char('*'));
    QSignalSpy shown(window, &Editor::showIssue);
    const int requests = peer.requests().size();
    const int errors = peer.errors().size();
    const QString copy = fileFolder() + QString::fromLatin1(target);
    std::unique_ptr<FailingReads> reads;
    if (failure == CopyUnreadable)
        reads = std::make_unique<FailingReads>(copy, FailingReads::ReadError);
    else if (failure == CopyCutWhileSent)
        reads = std::make_unique<FailingReads>(copy, FailingReads::CutShort, 20000);
    else
        peer.config().status = 7;
    const auto restore = qScopeGuard([&peer] { peer.config().status = 0; });
    QVERIFY(render(editFunction(evnr, quint8(function), 0, target)));

    QTRY_COMPARE_WITH_TIMEOUT(editorText->failedTasks().size(), 1, 30000);
    QVERIFY2(shown.size() == 1, "the save failed without a word to the person");
    const InteractionModel issue = shown.first().first().value<InteractionModel>();
    QCOMPARE(issue.ptxNr(), 236);
    QCOMPARE(issue.type(), int(krsGlobals::Error));
    // It comes when the transfer fails, while the person may be typing: it waits beside the text.
    QVERIFY(issue.isUnasked());
    QVERIFY2(issue.getText().startsWith(QString::fromLatin1(target) + QStringLiteral(": "))
                 && issue.getText().contains(cause),
             qPrintable(issue.getText()));
    QCOMPARE(peer.requests().size(), requests + 1);
    if (failure == ServerRefuses) {
        QCOMPARE(peer.chunksReceived(), 0);
    } else {
        QVERIFY(reads->hits() > 0);
        // The data the client could not read: the error record.
        QTRY_VERIFY_WITH_TIMEOUT(peer.uploadFailed(), 30000);
    }
    QVERIFY(!peer.uploadComplete());
    reads.reset();
    peer.config().status = 0;
    QCOMPARE(window->windowTitle(), QString::fromLatin1(name) + QLatin1Char('*'));
    QVERIFY(editorText->sharedUndoStack()->isModified());

    // The next save sends the text as it stands; the server got no error event on the way.
    QVERIFY(render(editFunction(evnr, quint8(function), 0, target)));
    QTRY_COMPARE_WITH_TIMEOUT(contents(m_server.path() + QLatin1Char('/') + QString::fromLatin1(target)),
                              "neu " + text, 30000);
    QCOMPARE(peer.requests().size(), requests + 2);
    QCOMPARE(peer.errors().size(), errors);
    QCOMPARE(shown.size(), 1);
    m_login->issues.clear();
    QVERIFY(render(edit(evnr, 7, name, name, name)));
    QTRY_VERIFY(!view()->windows().contains(evnr));
}

KRS_TEST_MAIN(TstEditorWindows)

#include "tst_editorwindows.moc"

