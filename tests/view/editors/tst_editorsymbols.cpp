#include "krstest.h"

#include "clientrecords.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/veltmethodproxy.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/editor.h"
#include "view/editors/texteditor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// What the editors of a view learn from the server beside their texts: the functions and record
// designators of their edit types, asked for by each new script editor until both have come and
// kept for all editors, and the includes whose local copies the server says are current.
class TstEditorSymbols : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void symbolsAreAskedForUntilBothListsArrived();
    void symbolListsAreKeptByEditType_data();
    void symbolListsAreKeptByEditType();
    void serverCorrectsTheEditType_data();
    void serverCorrectsTheEditType();
    void currentLocalCopyStartsTheIncludeParse_data();
    void currentLocalCopyStartsTheIncludeParse();
    void missingIncludeIsFetchedThroughAnEditor();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    Editor *editor(uint evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<Editor *>() : nullptr;
    }
    EditorVerwalter *manager() const { return view()->findChild<EditorVerwalter *>(); }
    QString fileFolder() const { return m_base.path() + QStringLiteral("/cache/files/"); }
    // Opens an editor and waits until the server heard of it (its first-of-file notice).
    void open(quint32 evnr, quint8 editType, const QByteArray &path);
    void close(quint32 evnr, const QByteArray &path);
    // Sends the records, then waits until the manager has taken them all.
    void deliver(const QList<QByteArray> &records);

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
    int m_sentinels = 0;
    // An open editor: the window the marks of deliver() are sent to.
    quint32 m_markEditor = 0;
};

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr int EditBlock = 952;
constexpr quint8 FunctionList = 6;
constexpr quint8 DesignatorList = 7;
constexpr quint8 CalledFunctionList = 9;
constexpr quint8 KindSymbols = 6;
constexpr quint8 KindFirstOfFile = 7;
constexpr int MarkEditType = 99;

QByteArray editRecord(quint32 evnr, quint8 editType, const QByteArray &path, quint8 function)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(editType);
    setTextField(record, 312, 128, path);
    setTextField(record, 440, 256, path);
    setTextField(record, 696, 256, path);
    const QByteArray window = TestRecords::window(evnr, 8, 0x03, 0x04, path, {});
    record.replace(EditBlock, 3080, window.mid(48, 3080));
    record[EditBlock + 5] = char(function);
    return record;
}

// s/8 of a symbol kind: flags bit 0 asks the store to drop what it holds first.
QByteArray symbolList(quint32 evnr, quint8 kind, quint8 flags, const QList<QByteArray> &entries)
{
    QByteArray record = TestRecords::record('s', 8, 20);
    setField<quint32>(record, 8, evnr);
    setField<quint16>(record, 16, quint16(entries.size()));
    record[18] = char(kind);
    record[19] = char(flags);
    for (const QByteArray &entry : entries)
        record.append(entry);
    setField<quint32>(record, 0, quint32(record.size()));
    return record;
}

QByteArray functionEntry(const QByteArray &name, int editType)
{
    QByteArray entry(VeltMethodProxy::EntrySize, ' ');
    entry.replace(0, name.size(), name);
    entry[161] = 0;
    entry[162] = char(editType);
    return entry;
}

QByteArray designatorEntry(const QByteArray &name, int editType)
{
    QByteArray entry(Satzbezeichner::RowSize, ' ');
    entry.replace(0, name.size(), name);
    entry[167] = char(editType);
    return entry;
}

QByteArray functions(quint32 evnr, int editType, const QList<QByteArray> &names, quint8 flags = 0,
                     quint8 kind = FunctionList)
{
    QList<QByteArray> entries;
    for (const QByteArray &name : names)
        entries.append(functionEntry(name, editType));
    return symbolList(evnr, kind, flags, entries);
}

QByteArray designators(quint32 evnr, int editType, const QList<QByteArray> &names, quint8 flags = 0)
{
    QList<QByteArray> entries;
    for (const QByteArray &name : names)
        entries.append(designatorEntry(name, editType));
    return symbolList(evnr, DesignatorList, flags, entries);
}

// s/10: the answer to a file request of an editor.
QByteArray fileAnswer(quint32 evnr, qint32 code, const QByteArray &localPath)
{
    QByteArray record = TestRecords::record('s', 10, 848);
    setField<qint32>(record, 8, code);
    setField<quint32>(record, 20, evnr);
    setTextField(record, 336, 256, localPath);
    return record;
}

QList<QByteArray> eventsOf(const TestServerSession &session, quint32 evnr, quint8 kind)
{
    QList<QByteArray> found;
    for (const QByteArray &event : session.receivedOf('e', 2)) {
        if (field<quint32>(event, 8) == evnr && quint8(event.at(16)) == 8 && quint8(event.at(18)) == kind)
            found.append(event);
    }
    return found;
}

QStringList functionNames(const QList<VeltMethodProxy> &list)
{
    QStringList names;
    for (const VeltMethodProxy &function : list)
        names << function.name();
    return names;
}

QStringList designatorNames(const QList<Satzbezeichner> &list)
{
    QStringList names;
    for (const Satzbezeichner &designator : list)
        names << designator.name();
    return names;
}

} // namespace

void TstEditorSymbols::initTestCase()
{
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    QVERIFY(m_login->startProgramInView());
}

// The includes' markers go with the editor manager, when the program's view closes; the
// folder's hidden entries stay.
void TstEditorSymbols::cleanupTestCase()
{
    const QDir status(fileFolder() + QStringLiteral(".statushelp"));
    QVERIFY(QDir().mkpath(status.path()));
    for (const QString &name : {QStringLiteral("inc~x.vli.status"), QStringLiteral(".bleibt")}) {
        QFile file(status.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(manager());
    m_files.reset();
    m_login.reset();
    QCOMPARE(status.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral(".bleibt")));
}

void TstEditorSymbols::open(quint32 evnr, quint8 editType, const QByteArray &path)
{
    m_login->session->sendRecord(editRecord(evnr, editType, path, 1));
    QTRY_VERIFY_WITH_TIMEOUT(editor(evnr), 30000);
    // The symbol request goes out before this notice: both have arrived once it is there.
    QTRY_COMPARE_WITH_TIMEOUT(eventsOf(*m_login->session, evnr, KindFirstOfFile).size(), 1, 30000);
}

void TstEditorSymbols::close(quint32 evnr, const QByteArray &path)
{
    m_login->session->sendRecord(editRecord(evnr, 0, path, 7));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(evnr), 30000);
}

void TstEditorSymbols::deliver(const QList<QByteArray> &records)
{
    // The records are taken in order: once a list sent after them is kept, they are too. A list
    // of called functions names no edit type, so no editor's changes.
    const QByteArray mark = "mark" + QByteArray::number(++m_sentinels);
    m_login->session->sendRecords(
        records + QList<QByteArray>{functions(m_markEditor, MarkEditType, {mark}, 0, CalledFunctionList)});
    QTRY_VERIFY_WITH_TIMEOUT(functionNames(manager()->serverSymbols()->getCallFunctions())
                                 .contains(QString::fromLatin1(mark)),
                             30000);
}

// A new script editor asks for the symbols of its edit type while the server has not sent both
// its functions and its record designators; a plain text editor never asks. When the last editor
// closes the symbols go, and the next editor asks again.
void TstEditorSymbols::symbolsAreAskedForUntilBothListsArrived()
{
    TestServerSession &session = *m_login->session;
    open(501, 3, "eins.vlt");
    m_markEditor = 501;
    QCOMPARE(eventsOf(session, 501, KindSymbols).size(), 1);
    QByteArray request = TestRecords::record('e', 2, 368);
    setField<quint32>(request, 8, 501);
    request[16] = 8;
    request[18] = char(KindSymbols);
    QCOMPARE(eventsOf(session, 501, KindSymbols).first(), request);

    deliver({functions(501, 3, {"drucken"})});
    open(502, 3, "zwei.vlt");
    QCOMPARE(eventsOf(session, 502, KindSymbols).size(), 1);

    deliver({designators(502, 3, {"KUNDE"})});
    QVERIFY(manager()->serverSymbols()->hasSymbols(3));
    open(503, 3, "drei.vlt");
    QCOMPARE(eventsOf(session, 503, KindSymbols).size(), 0);
    // Another edit type has its own lists.
    open(504, 4, "vier.vlt");
    QCOMPARE(eventsOf(session, 504, KindSymbols).size(), 1);
    open(505, 0, "text.txt");
    QCOMPARE(eventsOf(session, 505, KindSymbols).size(), 0);

    const QList<QPair<quint32, QByteArray>> opened{
        {501, "eins.vlt"}, {502, "zwei.vlt"}, {503, "drei.vlt"}, {504, "vier.vlt"}, {505, "text.txt"}};
    for (const auto &window : opened)
        close(window.first, window.second);
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
    QVERIFY(!manager()->serverSymbols()->hasSymbols(3));
    open(506, 3, "eins.vlt");
    QCOMPARE(eventsOf(session, 506, KindSymbols).size(), 1);
}

// The lists of one edit type as the store keeps them after the server's answers: newest first,
// an entry equal to one held is not added again, and flag bit 0 of an answer drops what is held
// before its first entry (a known record designator keeps the list). Called functions are one
// list for all edit types, in the order they came.
void TstEditorSymbols::symbolListsAreKeptByEditType_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<quint8>("kind");
    QTest::addColumn<QStringList>("kept");

    const quint32 e = 510;
    QTest::newRow("functions, newest first")
        << 20 << QList<QByteArray>{functions(e, 20, {"eins", "zwei"})} << FunctionList
        << QStringList{"zwei", "eins"};
    QTest::newRow("a function held is not added again")
        << 21 << QList<QByteArray>{functions(e, 21, {"eins", "zwei"}), functions(e, 21, {"drei", "eins"})}
        << FunctionList << QStringList{"drei", "zwei", "eins"};
    QTest::newRow("clear first drops the older functions")
        << 22 << QList<QByteArray>{functions(e, 22, {"eins", "zwei"}), functions(e, 22, {"drei", "vier"}, 1)}
        << FunctionList << QStringList{"vier", "drei"};
    QTest::newRow("clear first before the first entry only")
        << 23 << QList<QByteArray>{functions(e, 23, {"eins", "zwei", "drei"}, 1)} << FunctionList
        << QStringList{"drei", "zwei", "eins"};
    QTest::newRow("an empty answer keeps the functions")
        << 24 << QList<QByteArray>{functions(e, 24, {"eins"}), functions(e, 24, {}, 1)} << FunctionList
        << QStringList{"eins"};
    QTest::newRow("record designators, newest first")
        << 25 << QList<QByteArray>{designators(e, 25, {"KUNDE", "ARTIKEL", "KUNDE"})} << DesignatorList
        << QStringList{"ARTIKEL", "KUNDE"};
    QTest::newRow("clear first with a designator held keeps them all")
        << 26 << QList<QByteArray>{designators(e, 26, {"KUNDE", "ARTIKEL"}), designators(e, 26, {"KUNDE"}, 1)}
        << DesignatorList << QStringList{"ARTIKEL", "KUNDE"};
    QTest::newRow("clear first with a new designator")
        << 27 << QList<QByteArray>{designators(e, 27, {"KUNDE", "ARTIKEL"}), designators(e, 27, {"LAGER"}, 1)}
        << DesignatorList << QStringList{"LAGER"};
    QTest::newRow("called functions in their order, twice too")
        << 28
        << QList<QByteArray>{functions(e, 28, {"alt"}, 0, CalledFunctionList),
                             functions(e, 28, {"rufe", "melde", "rufe"}, 1, CalledFunctionList),
                             functions(e, 28, {"ende"}, 0, CalledFunctionList)}
        << CalledFunctionList << QStringList{"rufe", "melde", "rufe", "ende"};
}

void TstEditorSymbols::symbolListsAreKeptByEditType()
{
    QFETCH(int, editType);
    QFETCH(QList<QByteArray>, records);
    QFETCH(quint8, kind);
    QFETCH(QStringList, kept);
    if (!editor(510))
        open(510, 3, "liste.vlt");
    m_markEditor = 510;
    // The editor is of another type than the lists: they name theirs, which it then takes.
    deliver(records);
    const ServerSymbolStore &store = *manager()->serverSymbols();
    if (kind == FunctionList)
        QCOMPARE(functionNames(store.getFunctions(editType)), kept);
    else if (kind == DesignatorList)
        QCOMPARE(designatorNames(store.getRecordDesignators(editType)), kept);
    else
        QCOMPARE(functionNames(store.getCallFunctions()).filter(QRegularExpression("^(?!mark)")), kept);
    QVERIFY(store.getFunctions(3).isEmpty());
}

// The first entry of a function or designator list names the edit type the server holds for the
// editor that asked: the editor takes it, and everything is kept under it. A corrected function
// list also makes the editor's source the one the server's symbols belong to.
void TstEditorSymbols::serverCorrectsTheEditType_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("symbolPath");

    QTest::newRow("functions") << 520u << functions(520, 5, {"eins", "zwei"}) << QStringLiteral("korr.vlt");
    QTest::newRow("record designators") << 521u << designators(521, 6, {"KUNDE", "ARTIKEL"}) << QString();
}

void TstEditorSymbols::serverCorrectsTheEditType()
{
    QFETCH(quint32, evnr);
    QFETCH(QByteArray, record);
    QFETCH(QString, symbolPath);
    const int corrected = evnr == 520 ? 5 : 6;
    open(evnr, 3, evnr == 520 ? "korr.vlt" : "korr2.vlt");
    m_markEditor = evnr;
    manager()->syntaxTree()->setSymbolFilePath(QString());
    QCOMPARE(editor(evnr)->getEditType(), 3);
    deliver({record});
    QCOMPARE(editor(evnr)->getEditType(), corrected);
    const ServerSymbolStore &store = *manager()->serverSymbols();
    if (evnr == 520) {
        QCOMPARE(functionNames(store.getFunctions(corrected)), (QStringList{"zwei", "eins"}));
    } else {
        QCOMPARE(designatorNames(store.getRecordDesignators(corrected)), (QStringList{"ARTIKEL", "KUNDE"}));
    }
    QVERIFY(store.getFunctions(3).isEmpty());
    QVERIFY(store.getRecordDesignators(3).isEmpty());
    QCOMPARE(manager()->syntaxTree()->symbolFilePath(), symbolPath);
}

// An editor asked for an include; the server answers that the local copy is current and sends
// nothing more: the include is parsed at once. Template files come the same way and are none.
void TstEditorSymbols::currentLocalCopyStartsTheIncludeParse_data()
{
    QTest::addColumn<quint32>("answeredFor");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("parsed");

    QTest::newRow("local copy current") << 530u << 2 << "inc~teil.vli" << "inc/teil.vli" << true;
    QTest::newRow("template file") << 530u << 2 << "vorlagen~WJX.sni" << "vorlagen/WJX.sni" << false;
    QTest::newRow("transfer starts") << 530u << 0 << "inc~kommt.vli" << "inc/kommt.vli" << false;
    QTest::newRow("for no editor") << 77u << 2 << "inc~fremd.vli" << "inc/fremd.vli" << false;
}

void TstEditorSymbols::currentLocalCopyStartsTheIncludeParse()
{
    QFETCH(quint32, answeredFor);
    QFETCH(qint32, code);
    QFETCH(QString, localName);
    QFETCH(QString, include);
    QFETCH(bool, parsed);
    if (!editor(530))
        open(530, 2, "haupt.vlt");
    m_markEditor = 530;
    QFile copy(fileFolder() + localName);
    QVERIFY(QDir().mkpath(fileFolder()));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write("const TEIL = 1;\n");
    copy.close();
    GlobalSyntaxBaum *project = manager()->syntaxTree().data();
    QVERIFY(!project->tree(include));
    deliver({fileAnswer(answeredFor, code, QFile::encodeName(fileFolder() + localName))});
    QCOMPARE(project->tree(include) != nullptr, parsed);
    if (parsed)
        QTRY_VERIFY_WITH_TIMEOUT(!project->isParsing(), 30000);
}

// An include the project tree misses is fetched by the editor whose parse asked for it, or by an
// open editor when that window is gone, and parsed once its last chunk is in; with no editor open
// the request is dropped.
void TstEditorSymbols::missingIncludeIsFetchedThroughAnEditor()
{
    // One editor open: the one an include whose window is gone goes through.
    for (const uint evnr : view()->windows().keys()) {
        if (evnr != 530 && editor(evnr))
            close(evnr, "x");
    }
    if (!editor(530))
        open(530, 2, "haupt.vlt");
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 1, 30000);
    GlobalSyntaxBaum *project = manager()->syntaxTree().data();
    const auto requestOf = [this](const QByteArray &serverPath) {
        for (const QByteArray &request : m_files->peer().requests()) {
            if (TestRecords::textField(request, 48, 256) == serverPath)
                return request;
        }
        return QByteArray();
    };
    const auto ask = [&](int evnr, const QByteArray &include) {
        QVERIFY(QDir().mkpath(m_server.path() + QStringLiteral("/inc")));
        QFile source(m_server.path() + QLatin1Char('/') + QString::fromLatin1(include));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("const TEIL = 1;\n");
        source.close();
        QString local = QString::fromLatin1(include);
        local.replace(QLatin1Char('/'), QLatin1Char('~'));
        emit project->requestFile(evnr, fileFolder() + local, QString::fromLatin1(include), false);
    };

    for (const quint32 askedFor : {530u, 77u}) {
        const QByteArray include = "inc/teil" + QByteArray::number(askedFor) + ".vli";
        ask(int(askedFor), include);
        QTRY_VERIFY_WITH_TIMEOUT(!requestOf(include).isEmpty(), 30000);
        QCOMPARE(field<qint32>(requestOf(include), 12), 530);
        QTRY_VERIFY_WITH_TIMEOUT(project->tree(QString::fromLatin1(include)) != nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!project->isParsing(), 30000);
    }

    close(530, "haupt.vlt");
    QTRY_COMPARE_WITH_TIMEOUT(manager()->editorCount(), 0, 30000);
    ask(530, "inc/verworfen.vli");
    open(531, 2, "neu.vlt");
    ask(531, "inc/danach.vli");
    QTRY_VERIFY_WITH_TIMEOUT(!requestOf("inc/danach.vli").isEmpty(), 30000);
    QVERIFY(requestOf("inc/verworfen.vli").isEmpty());
}

KRS_TEST_MAIN(TstEditorSymbols)
#include "tst_editorsymbols.moc"
