#include "contextfixture.h"
#include "krstest.h"
#include "sanitizerbuild.h"

#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/parserwrapper.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/where.h"
#include "utilitys/residentmemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

// The project's parse service with its parser in a thread of its own, as the editor manager
// runs it. The server is played by the test: it answers a request for an include by writing
// the file into the file folder and announcing its arrival, as the manager does after a
// transfer.
class TstGlobalSyntaxBaum : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void projectParsesInTheBackground();
    void errorInAnIncludeReachesBothIncluders();
    void aSourceShownTwiceHearsAllItsEditorsButOneFinish();
    void aParseMessagesComeWholeAndInOrderBeforeItsFinish();
    void changedIncludeReparsesItsIncludersOnly();
    void completionListsASymbolOfAnInclude();
    void missingServerFunctionsAreANoticeOfTheAskingEditor();
    void recursiveIncludeChainIsRefused_data();
    void recursiveIncludeChainIsRefused();
    void includeThatNeverArrivesIsAskedForOnce();
    void refusedFileFolderGetsNoMarkerFolder();
    void requestsForOneFileMerge();
    void requestWithoutTreeEndsTheTask();
    void resetWaitsForARunningParse();
    void savingUnderTheNameOfASourceBeingParsed();
    void overlongParseIsStoppedAndTheQueueGoesOn_data();
    void overlongParseIsStoppedAndTheQueueGoesOn();
    void parseOverItsMemoryIsStopped_data();
    void parseOverItsMemoryIsStopped();

private:
    void open(uint evnr, const QString &name, const QByteArray &text);
    void serve(const QString &include, const QByteArray &text);
    // Until the queue is empty and no wait check is due.
    bool settle(int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_base;
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<GlobalSyntaxBaum> m_project;
    QSharedPointer<ServerSymbolStore> m_symbols;
    QMap<QString, QByteArray> m_server; // include name -> text the server would send
    QStringList m_requested;
    QList<QSharedPointer<QTextDocument>> m_documents;
    QString m_folder;
};

namespace {

const QByteArray SourceA =
    "include \"inc/x.vli\";\n"
    "var ersteA(9,4);\n"
    "rechneA(n(9,2))\n"
    "{\n"
    "    ersteA = n;\n"
    "    return;\n"
    "}\n";
const QByteArray SourceB =
    "include \"inc/x.vli\";\n"
    "include \"inc/y.vli\";\n"
    "var ersteB(9,4);\n";
const QByteArray SourceC =
    "include \"inc/y.vli\";\n"
    "var ersteC(X,10);\n";
const QByteArray IncludeX =
    "const XKONST = 7;\n"
    "def Xsatz = (nr(9,6), bez(X,30));\n";
const QByteArray IncludeY = "const YKONST = 3;\n";
const QByteArray BrokenInclude = "const XKONST = ;\n";

// Editor numbers with "h" for a parse again because of an include; the includers of one
// include come in no particular order, so the re-parses are sorted.
QStringList finishedFor(const QSignalSpy &spy)
{
    QStringList own;
    QStringList again;
    for (const QList<QVariant> &arguments : spy) {
        const QString evnr = QString::number(arguments.at(0).toUInt());
        if (arguments.at(2).toBool())
            again << evnr + QLatin1Char('h');
        else
            own << evnr;
    }
    again.sort();
    return own + again;
}

} // namespace

void TstGlobalSyntaxBaum::init()
{
    // A file folder of its own for every test: requests leave markers there.
    m_base = std::make_unique<QTemporaryDir>();
    const QString base = m_base->path();
    m_fixture = std::make_unique<ContextFixture>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    QString detail;
    QCOMPARE(m_fixture->context()->path(m_folder, GlobalContext::FileFolder, detail), 0);
    m_symbols = QSharedPointer<ServerSymbolStore>::create();
    m_project = std::make_unique<GlobalSyntaxBaum>(m_fixture->context(), m_symbols,
                                                   QSharedPointer<StructureStore>::create());
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("EditorThread"));
    m_project->moveParserToThread(m_thread.get());
    m_thread->start();
    m_server = {{"inc/x.vli", IncludeX}, {"inc/y.vli", IncludeY}};
    m_requested.clear();
    m_documents.clear();
    connect(m_project.get(), &GlobalSyntaxBaum::requestFile, this,
            [this](int, const QString &path, const QString &name, bool) {
                m_requested << name;
                if (!m_server.contains(name))
                    return;
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(m_server.value(name));
                file.close();
                // The transfer ends later, in an event of its own.
                QTimer::singleShot(0, m_project.get(), [this, name] { m_project->parseInclude(name); });
            });
}

void TstGlobalSyntaxBaum::cleanup()
{
    m_project.reset();
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_fixture.reset();
    m_base.reset();
}

void TstGlobalSyntaxBaum::open(uint evnr, const QString &name, const QByteArray &text)
{
    auto document = QSharedPointer<QTextDocument>::create(QString::fromLatin1(text));
    m_documents << document;
    m_project->getSyntaxBaum(evnr, 2, 43, name, document);
    m_project->parseAbfrage(name);
}

void TstGlobalSyntaxBaum::serve(const QString &include, const QByteArray &text)
{
    QFile file(m_folder + QLatin1Char('/') + QString(include).replace('/', '~'));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    m_project->parseInclude(include);
}

bool TstGlobalSyntaxBaum::settle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!m_project->isParsing()) {
            // A last wait check may be queued behind the finish.
            QTest::qWait(50);
            if (!m_project->isParsing())
                return true;
        }
    }
    return false;
}

void TstGlobalSyntaxBaum::projectParsesInTheBackground()
{
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QSignalSpy errors(m_project.get(), &GlobalSyntaxBaum::sendParserError);
    open(1, "a.vlt", SourceA);
    open(2, "b.vlt", SourceB);
    open(3, "c.vlt", SourceC);
    // The parse runs in the editor thread: nothing has finished yet.
    QVERIFY(m_project->isParsing());
    QCOMPARE(finished.count(), 0);
    QVERIFY(settle());

    QCOMPARE(errors.count(), 0);
    // Each include is asked for once, however many sources name it.
    QCOMPARE(m_requested, (QStringList{"inc/x.vli", "inc/y.vli"}));
    // Own parses first, then once more each because its includes were parsed.
    QCOMPARE(finishedFor(finished), (QStringList{"1", "2", "3", "1h", "2h", "3h"}));
    for (const QString name : {"a.vlt", "b.vlt", "c.vlt", "inc/x.vli", "inc/y.vli"}) {
        QVERIFY2(m_project->tree(name) != nullptr && m_project->tree(name)->parsed(), qPrintable(name));
    }
    QCOMPARE(m_project->tree("inc/x.vli")->evnr(), -1);
    QCOMPARE(m_project->tree("inc/x.vli")->fileType(), 50);
    // The includers know the include's identifiers.
    QCOMPARE(m_project->tree("b.vlt")->getIdentifierKinds().values("YKONST"), QList<int>{1});
    QCOMPARE(m_project->tree("a.vlt")->getIdentifierKinds().values("XKONST"), QList<int>{1});
    QVERIFY(m_project->tree("a.vlt")->getIdentifierKinds().values("YKONST").isEmpty());
    QCOMPARE(m_project->parser()->thread(), m_thread.get());
}

// Errors are every showing editor's, in ascending numbers; the finish is the lowest one's only.
void TstGlobalSyntaxBaum::aSourceShownTwiceHearsAllItsEditorsButOneFinish()
{
    QSignalSpy cleared(m_project.get(), &GlobalSyntaxBaum::clearParserErrors);
    QSignalSpy errors(m_project.get(), &GlobalSyntaxBaum::sendParserError);
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    auto document = QSharedPointer<QTextDocument>::create(QStringLiteral("var x(9,1)\nvar y(9,1);\n"));
    m_documents << document;
    m_project->getSyntaxBaum(7, 2, 43, "zwei.vlt", document);
    m_project->getSyntaxBaum(3, 2, 43, "zwei.vlt", document);
    m_project->parseAbfrage("zwei.vlt");
    QVERIFY(settle());
    const auto editors = [](const QSignalSpy &spy) {
        QList<uint> numbers;
        for (const QList<QVariant> &arguments : spy)
            numbers << arguments.at(0).toUInt();
        return numbers;
    };
    QCOMPARE(editors(cleared), (QList<uint>{3, 7}));
    QVERIFY(!errors.isEmpty());
    QCOMPARE(editors(errors).mid(0, 2), (QList<uint>{3, 7}));
    QCOMPARE(errors.count() % 2, 0);
    QCOMPARE(editors(finished), QList<uint>{3});
}

// The messages of a parse cross from the editor thread together, in one signal: each showing
// editor still hears every one of them, in the compile's order, after the clear and before the
// finish.
void TstGlobalSyntaxBaum::aParseMessagesComeWholeAndInOrderBeforeItsFinish()
{
    constexpr int Functions = 300;
    QByteArray text = "header()\n{\n}\nmain()\n{\n    return;\n}\n";
    for (int f = 0; f < Functions; ++f)
        text += "f" + QByteArray::number(f) + "(a, b)\n{\n    x = a + b * " + QByteArray::number(f) + ";\n}\n";
    QSignalSpy batches(m_project->parser(), &ParserWrapper::sendParserErrors);
    QStringList heard;
    connect(m_project.get(), &GlobalSyntaxBaum::clearParserErrors, this,
            [&heard](uint evnr) { heard << QStringLiteral("clear %1").arg(evnr); });
    connect(m_project.get(), &GlobalSyntaxBaum::sendParserError, this, [&heard](uint evnr, const VeltError &error) {
        heard << QStringLiteral("%1: %2 %3").arg(evnr).arg(error.line()).arg(error.text());
    });
    connect(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished), this,
            [&heard](uint evnr) { heard << QStringLiteral("finished %1").arg(evnr); });
    auto document = QSharedPointer<QTextDocument>::create(QString::fromLatin1(text));
    m_documents << document;
    m_project->getSyntaxBaum(7, 1, 42, "viele.vlt", document);
    m_project->getSyntaxBaum(3, 1, 42, "viele.vlt", document);
    m_project->parseAbfrage("viele.vlt");
    QVERIFY(settle());

    QCOMPARE(batches.count(), 1);
    const auto sent = batches.first().first().value<QVector<VeltError>>();
    QCOMPARE(sent.size(), Functions);
    QStringList expected{QStringLiteral("clear 3"), QStringLiteral("clear 7")};
    for (int f = 0; f < Functions; ++f) {
        // One message a function, on its closing brace: it ends without a return.
        QCOMPARE(sent.at(f).line(), 11 + 4 * f);
        for (uint evnr : {3u, 7u})
            expected << QStringLiteral("%1: %2 %3").arg(evnr).arg(sent.at(f).line()).arg(sent.at(f).text());
    }
    expected << QStringLiteral("finished 3");
    QCOMPARE(heard, expected);
}

void TstGlobalSyntaxBaum::errorInAnIncludeReachesBothIncluders()
{
    m_server["inc/x.vli"] = BrokenInclude;
    QSignalSpy errors(m_project.get(), &GlobalSyntaxBaum::sendParserError);
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(1, "a.vlt", SourceA);
    open(2, "b.vlt", SourceB);
    open(3, "c.vlt", SourceC);
    QVERIFY(settle());
    QSet<uint> reached;
    for (const QList<QVariant> &arguments : qAsConst(errors)) {
        const auto error = arguments.at(1).value<VeltError>();
        reached.insert(arguments.at(0).toUInt());
        // Each includer's own error stands on its include line.
        if (arguments.at(0).toUInt() == 1)
            QCOMPARE(error.line(), 1);
    }
    QCOMPARE(reached, (QSet<uint>{1, 2}));
}

void TstGlobalSyntaxBaum::changedIncludeReparsesItsIncludersOnly()
{
    open(1, "a.vlt", SourceA);
    open(2, "b.vlt", SourceB);
    open(3, "c.vlt", SourceC);
    QVERIFY(settle());
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    serve("inc/y.vli", "const YKONST = 3;\nconst YNEU = 4;\n");
    QVERIFY(settle());
    QCOMPARE(finishedFor(finished), (QStringList{"2h", "3h"}));
    // The new copy was read, not the one of the first parse.
    QCOMPARE(m_project->tree("c.vlt")->getIdentifierKinds().values("YNEU"), QList<int>{1});
    QCOMPARE(m_requested, (QStringList{"inc/x.vli", "inc/y.vli"}));
}

void TstGlobalSyntaxBaum::completionListsASymbolOfAnInclude()
{
    open(1, "a.vlt", SourceA);
    QVERIFY(settle());
    AutovervollstaendigungModel model(m_fixture->context());
    ProposalFlags flags;
    flags.withConstants = true;
    flags.withStructures = true;
    flags.withReservedWords = true;
    Where where;
    where.file = "a.vlt";
    where.functionName = "global";
    m_project->collectProposalLists(where, 2, m_project->tree("a.vlt"), flags, model.proposalLists());
    const auto texts = [&model](int kind) {
        QStringList result;
        for (const ProposalPair &pair : model.proposalLists().value(kind)->pairs())
            result << pair.text;
        return result;
    };
    QVERIFY2(texts(AutovervollstaendigungModel::Constants).contains("XKONST"),
             qPrintable(texts(AutovervollstaendigungModel::Constants).join(',')));
    QVERIFY(texts(AutovervollstaendigungModel::Structures).contains("Xsatz"));
    QCOMPARE(texts(AutovervollstaendigungModel::ReservedWords).size(), 58);
    QCOMPARE(m_project->collectMethodMap(2, m_project->tree("a.vlt")).keys(), QStringList{"rechneA"});
}

// Each completion asks for the functions of the file type; while the server has sent none, the
// editor that asks is told beside its popup, never through a message window over it.
void TstGlobalSyntaxBaum::missingServerFunctionsAreANoticeOfTheAskingEditor()
{
    open(1, "a.vlt", SourceA);
    open(2, "b.vlt", SourceB);
    QVERIFY(settle());
    AutovervollstaendigungModel model(m_fixture->context());
    ProposalFlags flags;
    flags.withFunctions = true;
    Where where;
    where.file = "a.vlt";
    QSignalSpy issues(m_project.get(), &GlobalSyntaxBaum::showIssue);
    QSignalSpy notices(m_project.get(), &GlobalSyntaxBaum::showIssueIntern);
    for (int press = 0; press < 3; ++press) {
        m_project->collectProposalLists(where, 2, m_project->tree("a.vlt"), flags, model.proposalLists());
        m_project->collectProposalLists(where, 2, m_project->tree("b.vlt"), flags, model.proposalLists());
    }
    QCOMPARE(issues.size(), 0);
    QCOMPARE(notices.size(), 6);
    const InteractionModel told = notices.first().first().value<InteractionModel>();
    QCOMPARE(told.type(), krsGlobals::Warning);
    QVERIFY2(told.getText().endsWith(QStringLiteral(" Typ = 2")), qPrintable(told.getText()));
}

void TstGlobalSyntaxBaum::recursiveIncludeChainIsRefused_data()
{
    QTest::addColumn<QByteArray>("one");
    QTest::addColumn<QByteArray>("two");
    QTest::addColumn<int>("oneStatus");
    QTest::addColumn<QString>("logged");
    // The compiler refuses this one itself: the include fails.
    QTest::newRow("one includes itself") << QByteArray("include \"r/one.vli\";\nconst EINS = 1;\n")
                                         << QByteArray("const ZWEI = 2;\n") << 3 << QString();
    QTest::newRow("one and two include each other")
        << QByteArray("include \"r/two.vli\";\nconst EINS = 1;\n")
        << QByteArray("include \"r/one.vli\";\nconst ZWEI = 2;\n") << 2
        << QStringLiteral("r/two.vli: Recursive include: r/one.vli");
}

void TstGlobalSyntaxBaum::recursiveIncludeChainIsRefused()
{
    QFETCH(QByteArray, one);
    QFETCH(QByteArray, two);
    QFETCH(int, oneStatus);
    QFETCH(QString, logged);
    m_server = {{"r/one.vli", one}, {"r/two.vli", two}};
    open(1, "main.vlt", "include \"r/one.vli\";\nvar x(9,1);\n");
    QVERIFY(settle());
    QSignalSpy finished(m_project.get(), qOverload<>(&GlobalSyntaxBaum::finished));
    // Nothing goes on parsing by itself.
    QTest::qWait(1500);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!m_requested.contains("main.vlt"));
    QCOMPARE(m_requested.count("r/one.vli"), 1);
    QVERIFY(m_project->tree("r/one.vli")->parsed());
    QCOMPARE(m_project->parser()->includeStatus("r/one.vli"), oneStatus);
    // The include trees have no editor to show it: the log tells.
    if (!logged.isEmpty())
        QTRY_VERIFY2(m_fixture->log().contains(logged), qPrintable(m_fixture->log()));
}

// The marker stands for the request made; whether the transfer comes is the transfer's to tell,
// so the parse service neither waits for it nor says anything of its own.
void TstGlobalSyntaxBaum::includeThatNeverArrivesIsAskedForOnce()
{
    m_server.clear();
    QSignalSpy issues(m_project.get(), &GlobalSyntaxBaum::showIssue);
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(1, "a.vlt", SourceA);
    // The source's parse does not wait for its include.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(1).toString(), QString());
    QVERIFY(QFileInfo::exists(m_folder + "/.statushelp/inc~x.vli.status"));
    // A second source naming it does not ask the server again while the marker stands.
    open(2, "b.vlt", SourceB);
    QVERIFY(settle());
    QCOMPARE(m_requested.count("inc/x.vli"), 1);
    QVERIFY(!issues.wait(1000));
}

// A file folder the client refuses (its base folder cannot be made, as its parent is missing)
// is no place for the request markers: the refusal is told, the include is still asked for, and
// nothing is made on the way to that folder.
void TstGlobalSyntaxBaum::refusedFileFolderGetsNoMarkerFolder()
{
    m_server.clear();
    const QString missing = m_base->path() + QStringLiteral("/missing");
    m_fixture->settings()->setValue(QStringLiteral("PATHS/BasePath"), missing + QStringLiteral("/krs"));
    m_fixture->settings()->sync();
    QSignalSpy issues(m_project.get(), &GlobalSyntaxBaum::showIssue);
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(1, "a.vlt", SourceA);
    QTRY_COMPARE(finished.count(), 1);
    QTRY_COMPARE(m_requested.count("inc/x.vli"), 1);
    QVERIFY(!issues.isEmpty());
    QVERIFY(!QFileInfo::exists(missing));
}

void TstGlobalSyntaxBaum::requestsForOneFileMerge()
{
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QSignalSpy started(m_project.get(), &GlobalSyntaxBaum::startParse);
    m_server.clear();
    open(1, "c.vlt", SourceC);
    // The running parse has its text: what is asked for meanwhile waits behind it as one task,
    // with the text as it is then, and no second parse runs beside it.
    m_documents.last()->setPlainText(QStringLiteral("var spaet(9,4);\n"));
    m_project->parseAbfrage("c.vlt", true);
    m_project->parseAbfrage("c.vlt");
    m_project->parseInclude("inc/z.vli");
    m_project->parseAbfrage("c.vlt");
    QCOMPARE(started.count(), 1);
    QVERIFY(settle());
    QCOMPARE(started.count(), 3);
    QCOMPARE(started.at(1).at(1).toString(), QStringLiteral("var spaet(9,4);\n"));
    QCOMPARE(started.at(2).at(3).toString(), QStringLiteral("inc/z.vli"));
    // The request for the includes alone became a parse of the source's own.
    QCOMPARE(finishedFor(finished), (QStringList{"1", "1"}));
    QVERIFY(m_project->tree("c.vlt")->getIncludes().isEmpty());
}

void TstGlobalSyntaxBaum::requestWithoutTreeEndsTheTask()
{
    QSignalSpy done(m_project.get(), qOverload<>(&GlobalSyntaxBaum::finished));
    m_project->parseAbfrage("unbekannt.vlt");
    QCOMPARE(done.count(), 1);
    QVERIFY(!m_project->isParsing());
}

void TstGlobalSyntaxBaum::resetWaitsForARunningParse()
{
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "var v" + QByteArray::number(i) + "(9,4);\n";
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(1, "gross.vlt", big);
    QVERIFY(m_project->isParsing());
    // Sent to the editor thread and perhaps not begun: the tree must outlive it all the same.
    m_project->reset();
    QVERIFY(m_project->tree("gross.vlt") == nullptr);
    QVERIFY(!m_project->isParsing());
    // The late finish of the old parse belongs to no task.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    open(2, "c.vlt", SourceC);
    QVERIFY(settle());
    QCOMPARE(finishedFor(finished).first(), QStringLiteral("2"));
}

// A source saved under the name of another open source while that one is parsed: the tree that
// goes is let go only after its parse, whose findings reach neither tree.
void TstGlobalSyntaxBaum::savingUnderTheNameOfASourceBeingParsed()
{
    m_server.clear();
    open(1, "a.vlt", "var ersteA(9,4);\n");
    QVERIFY(settle());
    SyntaxBaum *renamed = m_project->tree("a.vlt");
    QVERIFY(renamed != nullptr);
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += "var v" + QByteArray::number(i) + "(9,4);\n";
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(2, "gross.vlt", big);
    QVERIFY(m_project->isParsing());
    QPointer<SyntaxBaum> going = m_project->tree("gross.vlt");
    m_project->renameSource(1, "gross.vlt");
    QCOMPARE(m_project->tree("gross.vlt"), renamed);
    QVERIFY(settle());
    QTRY_VERIFY(going.isNull());
    QVERIFY(!renamed->getIdentifierKinds().contains("v0"));
    QVERIFY(renamed->getIdentifierKinds().contains("ersteA"));
    for (const QList<QVariant> &arguments : finished)
        QCOMPARE(arguments.at(1).toString(), QString());
    // The next parse under the name is the renamed source's.
    m_project->parseAbfrage("gross.vlt");
    QVERIFY(settle());
    QVERIFY(renamed->getIdentifierKinds().contains("ersteA"));
}

namespace {

// Sources whose parse takes seconds.
QByteArray longSource(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "var v" + QByteArray::number(i) + "(9,4);\n";
    return text;
}

QByteArray nestedCalls(int depth, int statements)
{
    QByteArray body = "f()\n{\n";
    for (int s = 0; s < statements; ++s)
        body += "x = " + QByteArray("g(").repeated(depth) + "1" + QByteArray(")").repeated(depth) + ";\n";
    return "var x(9,4);\n" + body + "}\n";
}

} // namespace

void TstGlobalSyntaxBaum::overlongParseIsStoppedAndTheQueueGoesOn_data()
{
    QTest::addColumn<QByteArray>("slow");
    QTest::newRow("a long source") << longSource(60000);
    QTest::newRow("calls nested deep") << nestedCalls(40, 1200);
}

// A parse that takes longer than its limit is stopped: its editor hears why, keeps what the last
// whole parse found, and the next editor's parse runs at once; the GUI thread goes on meanwhile.
void TstGlobalSyntaxBaum::overlongParseIsStoppedAndTheQueueGoesOn()
{
    QFETCH(QByteArray, slow);
    m_server.clear();
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    QSignalSpy errors(m_project.get(), &GlobalSyntaxBaum::sendParserError);
    open(1, "slow.vlt", "var a(9,4);\n// TODO behalten\n");
    QVERIFY(settle());
    QCOMPARE(m_project->tree("slow.vlt")->getTodos().size(), 1);
    finished.clear();
    // Only now: on a loaded machine even the short parse above can take 100 ms.
    m_project->setParseTimeLimit(100, 0);

    m_documents.last()->setPlainText(QString::fromLatin1(slow));
    // Once the slow parse is stopped the next one gets time enough for a loaded machine, so only
    // the slow one can be cut short.
    connect(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished), this,
            [this](uint evnr) {
                if (evnr == 1)
                    m_project->setParseTimeLimit(60000, 0);
            });
    m_project->parseAbfrage("slow.vlt");
    open(2, "c.vlt", SourceC);
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&turns] { ++turns; });
    ticker.start(1);
    QVERIFY(settle(120000));
    QVERIFY(turns > 0);
    QCOMPARE(finished.count(), 2);
    QCOMPARE(finished.at(0).at(0).toUInt(), 1u);
    QCOMPARE(finished.at(0).at(1).toString(), m_fixture->context()->trl(177, 1).arg(1));
    QCOMPARE(finished.at(1).at(0).toUInt(), 2u);
    QCOMPARE(finished.at(1).at(1).toString(), QString());
    // Nothing of the text cut short is reported or taken over.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_project->tree("slow.vlt")->getTodos().size(), 1);
    QVERIFY(m_project->tree("c.vlt")->parsed());

    // The stop was that parse's only: the editor's next one runs whole.
    m_documents.first()->setPlainText(QStringLiteral("var b(9,4);\n"));
    finished.clear();
    m_project->parseAbfrage("slow.vlt");
    QVERIFY(settle());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(m_project->tree("slow.vlt")->getTodos().size(), 0);
}

namespace {

// AddressSanitizer keeps up to 256 MB of freed blocks from reuse, with their shadow besides.
#ifdef KRS_TEST_ASAN
constexpr qint64 SanitizerHeldBytes = qint64(512) << 20;
#else
constexpr qint64 SanitizerHeldBytes = 0;
#endif

} // namespace

void TstGlobalSyntaxBaum::parseOverItsMemoryIsStopped_data()
{
    QTest::addColumn<int>("depth");
    // Four functions of nested blocks, 52 KB and 88 KB; the deeper one passes the parser's
    // nesting guard only where the parser's frames are small.
    QTest::newRow("1,200 levels") << 1200;
    QTest::newRow("2,000 levels") << 2000;
}

// A parse that makes the program's memory grow past its limit is stopped as an overlong one is:
// within the limit and the little it grows until the next look, its editor hearing why and
// keeping what the last whole parse found; what it took goes back to the system.
void TstGlobalSyntaxBaum::parseOverItsMemoryIsStopped()
{
    QFETCH(int, depth);
#ifdef KRS_TEST_ASAN
    // The sanitized parser's frames are larger: its nesting guard cuts the tree so early that the
    // compiler of what is left stays within the limit. The compiler's own stop is tested in the
    // Velt compiler's tests.
    if (qstrcmp(QTest::currentDataTag(), "2,000 levels") == 0)
        QSKIP("the nesting guard of the sanitized parser leaves the compiler too small a tree");
#endif
    constexpr int LimitMb = 32;
    constexpr qint64 Limit = qint64(LimitMb) << 20;
    QSignalSpy finished(m_project.get(), qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    open(1, "tief.vlt", "var a(9,4);\n// TODO behalten\n");
    QVERIFY(settle());
    QCOMPARE(m_project->tree("tief.vlt")->getTodos().size(), 1);
    finished.clear();
    m_project->setParseMemoryLimit(Limit, 0);
    // The memory limit is what stops it, however slowly a loaded machine or the sanitizers parse.
    m_project->setParseTimeLimit(600000, 0);
    // A source whose parse takes much memory: functions of nested blocks whose conditions are no
    // comparisons.
    QByteArray nested;
    for (int f = 0; f < 4; ++f) {
        nested += "f" + QByteArray::number(f) + "()\n{\n";
        for (int i = 0; i < depth; ++i)
            nested += "if (a) {\n";
        nested += QByteArray("}\n").repeated(depth) + "return;\n}\n";
    }
    m_documents.last()->setPlainText(QString::fromLatin1(nested));
    const qint64 before = ResidentMemory::bytes();
    QVERIFY(before > 0);
    qint64 most = before;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&most] { most = std::max(most, ResidentMemory::bytes()); });
    sampler.start(5);
    m_project->parseAbfrage("tief.vlt");
    QVERIFY(settle(120000));
    sampler.stop();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toString(), m_fixture->context()->trl(178, 1).arg(LimitMb));
    // Past the limit by what a loaded machine lets it grow between two looks, not by gigabytes.
    const qint64 slack = (qint64(256) << 20) + SanitizerHeldBytes;
    QVERIFY2(most - before < Limit + slack, qPrintable(QString::number((most - before) >> 20)));
    // What it took is given back, not kept for the next parse.
    const qint64 held = ResidentMemory::bytes() - before;
    QVERIFY2(held < Limit + SanitizerHeldBytes, qPrintable(QString::number(held >> 20)));
    QCOMPARE(m_project->tree("tief.vlt")->getTodos().size(), 1);

    // The stop was that parse's only.
    m_project->setParseMemoryLimit(qint64(512) << 20, 0);
    m_documents.last()->setPlainText(QStringLiteral("var b(9,4);\n"));
    finished.clear();
    m_project->parseAbfrage("tief.vlt");
    QVERIFY(settle());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QCOMPARE(m_project->tree("tief.vlt")->getTodos().size(), 0);
}

KRS_TEST_CORE_MAIN(TstGlobalSyntaxBaum)
#include "tst_globalsyntaxbaum.moc"
