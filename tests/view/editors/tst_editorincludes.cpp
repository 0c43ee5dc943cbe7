#include "krstest.h"

#include "clientrecords.h"
#include "testrecords.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/editorverwalter.h"
#include "service/velteditor/globalsyntaxbaum.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/proposallist.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/where.h"
#include "view/app/networkappviewdefault.h"
#include "view/editors/abfrageneditor.h"
#include "view/editors/editor.h"
#include "view/editors/textdocument.h"
#include "view/editors/texteditor.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// The editing services of a view against the project's test server: three sources open in
// script editors name two includes; the parse service asks for each include once, the editor
// fetches it from the server, and the sources are parsed again in the background.
class TstEditorIncludes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void includesComeFromTheServerAndReachTheEditors();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    Editor *editor(uint evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<Editor *>() : nullptr;
    }
    EditorVerwalter *manager() const { return view()->findChild<EditorVerwalter *>(); }
    void openSource(quint32 evnr, const QByteArray &path, const QByteArray &text);

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
};

namespace {

using TestRecords::setField;
using TestRecords::setTextField;

constexpr int EditBlock = 952;
constexpr quint8 QueryEditType = 2;

// f/11 of a query source (edit type 2) in a new window.
QByteArray scriptEdit(quint32 evnr, const QByteArray &path)
{
    QByteArray record = TestRecords::record('f', 11, 4032);
    record[8] = char(QueryEditType);
    setTextField(record, 312, 128, path);
    setTextField(record, 440, 256, path);
    setTextField(record, 696, 256, path);
    const QByteArray window = TestRecords::window(evnr, 8, 0x03, 0x04, path, {});
    record.replace(EditBlock, 3080, window.mid(48, 3080));
    record[EditBlock + 5] = 1;
    return record;
}

// s/8 chunk with the whole text: first and last.
QByteArray wholeText(quint32 evnr, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 16384);
    setField<quint32>(record, 8, evnr);
    record[18] = 1;
    record[19] = 5;
    record.replace(20, bytes.size(), bytes);
    setField<quint32>(record, 0, quint32(20 + bytes.size()));
    return record.left(20 + bytes.size());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void TstEditorIncludes::initTestCase()
{
    qRegisterMetaType<TransferTask>();
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    QVERIFY(m_login->startProgramInView());
}

void TstEditorIncludes::cleanupTestCase()
{
    m_files.reset();
    m_login.reset();
}

void TstEditorIncludes::openSource(quint32 evnr, const QByteArray &path, const QByteArray &text)
{
    m_login->session->sendRecords({scriptEdit(evnr, path), wholeText(evnr, text)});
    QTRY_VERIFY_WITH_TIMEOUT(editor(evnr) && editor(evnr)->textEditor()->isContentComplete(), 30000);
    // What the script editor does with its text: a tree of the project, and a parse task.
    GlobalSyntaxBaum *project = manager()->syntaxTree().data();
    project->getSyntaxBaum(evnr, QueryEditType, AutovervollstaendigungModel::mapEditType(QueryEditType),
                           QString::fromLatin1(path), editor(evnr)->textEditor()->sharedDocument());
    manager()->editorRequestsTask(EditThreadTask(EditThreadTask::Parse, evnr, QString::fromLatin1(path)));
}

void TstEditorIncludes::includesComeFromTheServerAndReachTheEditors()
{
    // inc/x.vli has an error; inc/y.vli is sound.
    writeFile(m_server.path() + "/inc/x.vli", "const XKONST = ;\n");
    writeFile(m_server.path() + "/inc/y.vli", "const YKONST = 3;\ndef Ysatz = (nr(9,6));\n");
    openSource(301, "a.vlt", "include \"inc/x.vli\";\nvar va(9,4);\n");
    QVERIFY(manager());
    // A script source gets the script editor, tied to the manager's parse service.
    QVERIFY(editor(301)->getAbfragenEditor());
    QVERIFY(editor(301)->getAbfragenEditor()->isParseServiceConnected());
    GlobalSyntaxBaum *project = manager()->syntaxTree().data();
    QSignalSpy errors(project, &GlobalSyntaxBaum::sendParserError);
    QSignalSpy finished(project, qOverload<uint, const QString &, bool>(&GlobalSyntaxBaum::finished));
    // The test server streams one download at a time: the next request waits for this one.
    QTRY_VERIFY_WITH_TIMEOUT(project->tree("inc/x.vli") && project->tree("inc/x.vli")->parsed(), 30000);
    openSource(302, "b.vlt", "include \"inc/x.vli\";\ninclude \"inc/y.vli\";\nvar vb(9,4);\n");
    openSource(303, "c.vlt", "include \"inc/y.vli\";\nvar vc(X,10);\n");

    // Both includes arrive and are parsed; then their includers are parsed again.
    QTRY_VERIFY_WITH_TIMEOUT(project->tree("inc/y.vli") && project->tree("inc/y.vli")->parsed(), 30000);
    const auto reparsed = [&finished] {
        QSet<uint> editors;
        for (const QList<QVariant> &arguments : qAsConst(finished)) {
            if (arguments.at(2).toBool())
                editors.insert(arguments.at(0).toUInt());
        }
        return editors;
    };
    QTRY_COMPARE_WITH_TIMEOUT(reparsed(), (QSet<uint>{301, 302, 303}), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->threadBusy(), 30000);

    // Each include was fetched once into the file folder.
    const QString files = m_base.path() + QStringLiteral("/cache/files/");
    QVERIFY(QFile::exists(files + "inc~x.vli"));
    QVERIFY(QFile::exists(files + "inc~y.vli"));
    // The script editors ask for their template files as well; the includes once each.
    const auto requestsFor = [this](const QByteArray &path) {
        int count = 0;
        for (const QByteArray &request : m_files->peer().requests())
            count += request.contains(path) ? 1 : 0;
        return count;
    };
    QCOMPARE(requestsFor("inc/x.vli"), 1);
    QCOMPARE(requestsFor("inc/y.vli"), 1);

    // The broken include's error reaches the editors of both its includers, and no other.
    QSet<uint> reached;
    for (const QList<QVariant> &arguments : qAsConst(errors))
        reached.insert(arguments.at(0).toUInt());
    QCOMPARE(reached, (QSet<uint>{301, 302}));

    // Completion across files: the include's constant and structure in the source's lists.
    AutovervollstaendigungModel model(m_login->context());
    ProposalFlags flags;
    flags.withConstants = true;
    flags.withStructures = true;
    Where where;
    where.file = "c.vlt";
    where.functionName = "global";
    project->collectProposalLists(where, QueryEditType, project->tree("c.vlt"), flags, model.proposalLists());
    QStringList constants;
    for (const ProposalPair &pair : model.proposalLists().value(AutovervollstaendigungModel::Constants)->pairs())
        constants << pair.text;
    QVERIFY2(constants.contains("YKONST"), qPrintable(constants.join(',')));
}

KRS_TEST_MAIN(TstEditorIncludes)
#include "tst_editorincludes.moc"
