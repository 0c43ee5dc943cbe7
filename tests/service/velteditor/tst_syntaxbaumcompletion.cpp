/*
 * Tests how the editor's syntax tree turns a word before the cursor, and the qualifiers typed
 * after it, into completion proposals. The tests build trees by hand, feed them parse results,
 * symbol tables or stored designator fields, run one of the complete methods or collectProposals,
 * and then read the rows from the model. Return value, message text, log lines and the signal that
 * asks the server for fields are checked beside the rows. Designator fields come from a store that
 * the trees of a test share, while structures belong to the tree that took the parse result.
 * Includes are reached through a map from file names to trees, with a list of visited names passed
 * along the walk.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/completioncontext.h"
#include "service/velteditor/proposalflags.h"
#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/sourcesymboltable.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/syntaxbaum.h"
#include "service/velteditor/veltcompilerun.h"
#include "service/velteditor/veltstrukturproxy.h"
#include "service/velteditor/where.h"

#include <QSignalSpy>

#include <memory>

// Qt Test runs the private slots as test functions, with init before and cleanup after each of
// them and each data row. A slot ending in _data supplies the rows for the slot of the same name
// without that ending.
class TstSyntaxBaumCompletion : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designatorFields_data();
    void designatorFields();
    void unknownDesignatorAsksTheServerOnce();
    void nestedDesignatorFollowsTheExtraText();
    void structureMembersFromARealSource();
    void localStructureThroughTheVariableType();
    void globalStructureFoundInAnInclude();
    void includeWithTheStructureEndsItsOwnWalk();
    void includeFileWalkLogsEachTreeOnTheWay();
    void endlessChainsEndWithAMessage();
    void proposalsAcrossIncludes();

private:
    // Replaced in init, so designator numbers start over for each test. The tags 0 and 1 expected
    // below depend on that.
    QSharedPointer<StructureStore> m_store;
    std::unique_ptr<ContextFixture> m_fixture;
    // Built on the context of m_fixture, and declared after it so that implicit destruction also
    // takes the model first.
    std::unique_ptr<AutovervollstaendigungModel> m_model;
};

namespace {

// Builds one field as a fixed-width row padded with spaces: the name at offset 0, its upper-case
// form at 21, the marker byte at 107 and the extra text from 108. For ("y", 3, "ADRESSE") that
// gives y at 0, Y at 21, the byte 3 at 107 and ADRESSE in 108 to 114. A name longer than 21
// characters would run into its own upper-case copy.
QSharedPointer<RecordDesignatorField> designatorField(const QByteArray &name, quint8 marker = 0,
                                                      const QByteArray &extra = QByteArray())
{
    QByteArray row(RecordDesignatorField::RowSize, ' ');
    // Replacing exactly as many bytes as are inserted overwrites in place, so the later offsets
    // stay put.
    row.replace(0, name.size(), name);
    row.replace(21, name.size(), name.toUpper());
    row[107] = char(marker);
    row.replace(108, extra.size(), extra);
    return QSharedPointer<RecordDesignatorField>::create(row.constData());
}

// Puts fields into the store the way an answer to a request would arrive: under the number that
// the store gives for the designator. With an empty list just the lookup takes place.
void storeFields(StructureStore &store, const QString &designator,
                 const QList<QSharedPointer<RecordDesignatorField>> &fields)
{
    int number = -1;
    // Called for the number it writes, not for the fields it returns. The order of these lookups
    // decides the numbers: ANDERS before KUNDE in a fresh store leaves KUNDE with 1.
    store.fieldsOf(designator, &number);
    // The last argument is true for the first field alone, which marks where a new set of fields
    // begins.
    for (int i = 0; i < fields.size(); ++i)
        store.updateDesignator(fields.at(i), number, i == 0);
}

// Reads the display text of the rows as a view would see them, in row order and after the filter,
// so comparisons also cover sorting and filtering.
QStringList shown(const AutovervollstaendigungModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

} // namespace

void TstSyntaxBaumCompletion::init()
{
    // The fixture has to exist before the model, which takes its context.
    m_store = QSharedPointer<StructureStore>::create();
    m_fixture = std::make_unique<ContextFixture>();
    m_model = std::make_unique<AutovervollstaendigungModel>(m_fixture->context());
}

void TstSyntaxBaumCompletion::cleanup()
{
    // Reverse order of init: the model goes before the fixture whose context it was given.
    m_model.reset();
    m_fixture.reset();
}

void TstSyntaxBaumCompletion::designatorFields_data()
{
    QTest::addColumn<QStringList>("qualifiers");
    QTest::addColumn<bool>("afterDot");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");

    QTest::newRow("after the designator's dot") << QStringList{} << true << true
                                                << QStringList{"x", "y"} << QString();
    QTest::newRow("a partly typed field does not filter")
        << QStringList{"x"} << false << true << QStringList{"x", "y"} << QString();
    // An unknown field ends in false, no rows and a message naming both the field and the
    // designator.
    QTest::newRow("an unknown field after a dot")
        << QStringList{"z"} << true << false << QStringList{}
        << "Das Feld z im Bezeichner KUNDE ist unbekannt.";
    // Every plain field starts the completion again from the designator: a long chain is no
    // deep one.
    QTest::newRow("a chain of 64 plain fields after a dot")
        << QStringList(QVector<QString>(64, QStringLiteral("x")).toList()) << true << true
        << QStringList{"x", "y"} << QString();
}

void TstSyntaxBaumCompletion::designatorFields()
{
    QFETCH(QStringList, qualifiers);
    QFETCH(bool, afterDot);
    QFETCH(bool, result);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);

    // ANDERS takes number 0, so the tag 1 expected for KUNDE proves that the number was looked up
    // and is not just a leftover zero.
    storeFields(*m_store, "ANDERS", {designatorField("a")});
    storeFields(*m_store, "KUNDE", {designatorField("x"), designatorField("y")});
    // The last argument is true here and false in the other tests; the log line about the fields
    // found is checked in this test alone.
    SyntaxBaum tree(7, 1, 42, "main.vlt", m_store, m_fixture->context(), true);
    QSignalSpy requests(&tree, &SyntaxBaum::requestSbzFelder);
    CompletionContext context;
    context.model = m_model.get();
    context.word = "KUNDE";
    context.qualifiers = qualifiers;
    context.afterDot = afterDot;
    QStringList visited;
    QString text;
    QCOMPARE(tree.completeRecordDesignator(context, &visited, &text), result);
    QCOMPARE(text, message);
    // Holds for the failing row as well: the designator itself is found, and the field is what is
    // missing.
    QCOMPARE(context.tag, 1);
    QCOMPARE(shown(*m_model), rows);
    // Fields that are already in the store must not cause a request to the server.
    QCOMPARE(requests.count(), 0);
    if (result)
        QVERIFY(m_fixture->log().contains("Vervollst.::satzbezeichner(KUNDE) mit 2 Feldern gefunden"));
}

void TstSyntaxBaumCompletion::unknownDesignatorAsksTheServerOnce()
{
    SyntaxBaum tree(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    SyntaxBaum include(-1, 50, 50, "teil.vli", m_store, m_fixture->context(), false);
    QSignalSpy requests(&tree, &SyntaxBaum::requestSbzFelder);
    QSignalSpy includeRequests(&include, &SyntaxBaum::requestSbzFelder);
    CompletionContext context;
    context.model = m_model.get();
    context.word = "ARTIKEL";
    context.afterDot = true;
    context.qualifiers = QStringList{"preis"};
    QStringList visited;
    QString message;
    // True although there is nothing to show yet: the request is on its way, and the model still
    // has 0 rows. The include tree below returns false instead, because no answer will follow.
    QVERIFY(tree.completeRecordDesignator(context, &visited, &message));
    QCOMPARE(requests.count(), 1);
    // The first emission is a list of arguments, and its first entry holds the request. It has to
    // carry word, qualifiers, dot and file name, since the completion is resumed later from these.
    const auto sbz = requests.first().first().value<CompleteSBZ>();
    QCOMPARE(sbz.designator, QStringLiteral("ARTIKEL"));
    QCOMPARE(sbz.tag, 0);
    QCOMPARE(sbz.fileName, QStringLiteral("main.vlt"));
    QVERIFY(sbz.afterDot);
    QCOMPARE(sbz.qualifiers, QStringList{"preis"});
    QCOMPARE(m_model->builtRowCount(), 0);

    // An include tree has nobody to ask.
    context.word = "ARTIKEL";
    QVERIFY(!include.completeRecordDesignator(context, &visited, &message));
    QCOMPARE(includeRequests.count(), 0);

    // The fields arrive under the tag; the resumed completion shows them.
    storeFields(*m_store, "ARTIKEL", {designatorField("preis"), designatorField("menge")});
    // Takes just the designator from the request and leaves out the dot and preis, so the whole
    // field list is expected. The rows keep the order in which the fields were stored, with preis
    // before menge, and the request count staying at 1 shows that the second run found them
    // locally.
    CompletionContext resumed;
    resumed.model = m_model.get();
    resumed.word = sbz.designator;
    resumed.afterDot = false;
    QVERIFY(tree.completeRecordDesignator(resumed, &visited, &message));
    QCOMPARE(shown(*m_model), (QStringList{"preis", "menge"}));
    QCOMPARE(requests.count(), 1);
}

void TstSyntaxBaumCompletion::nestedDesignatorFollowsTheExtraText()
{
    // The marker 3 and the extra text make y a field that leads on to the designator ADRESSE,
    // while x is a plain one.
    storeFields(*m_store, "KUNDE", {designatorField("x"), designatorField("y", 3, "ADRESSE")});
    SyntaxBaum tree(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    QSignalSpy requests(&tree, &SyntaxBaum::requestSbzFelder);
    CompletionContext context;
    context.model = m_model.get();
    context.word = "KUNDE";
    context.afterDot = true;
    // Qualifiers are read from the back: the text KUNDE.y.plz. gives {"plz", "y"}. y is used up
    // first and leads to ADRESSE, so the request names ADRESSE and carries the remaining {"plz"}.
    context.qualifiers = QStringList{"plz", "y"};
    QStringList visited;
    QString message;
    QVERIFY(tree.completeRecordDesignator(context, &visited, &message));
    QCOMPARE(requests.count(), 1);
    const auto sbz = requests.first().first().value<CompleteSBZ>();
    QCOMPARE(sbz.designator, QStringLiteral("ADRESSE"));
    QCOMPARE(sbz.qualifiers, QStringList{"plz"});
    // KUNDE took number 0 in the fresh store, so ADRESSE, looked up during the walk, gets 1.
    QCOMPARE(sbz.tag, 1);

    storeFields(*m_store, "ADRESSE", {designatorField("ort"), designatorField("plz")});
    // The call writes to the context it is given, as the tag read back from it shows, so word and
    // qualifiers are set anew before the second run.
    context.word = "KUNDE";
    context.qualifiers = QStringList{"y"};
    QVERIFY(tree.completeRecordDesignator(context, &visited, &message));
    QCOMPARE(shown(*m_model), (QStringList{"ort", "plz"}));
    QCOMPARE(context.tag, 1);
}

// Compiles a small source and wraps the resulting types, so that the completion runs on structures
// as the compiler lays them out and not on ones put together by hand.
void TstSyntaxBaumCompletion::structureMembersFromARealSource()
{
    VeltCompileRun run;
    // A result other than 0 stops the test here and prints the messages the compiler reported.
    QVERIFY2(run.compile("def Adresse = (strasse(X,30), ort(X,20));\n"
                         "def Kunde = (name(X,40), adr = Adresse, intern = (kennung(X,4)),"
                         " konto = KONTO);\n")
                 == 0,
             qPrintable(run.fixture.reported.join('\n')));
    ParseResult result;
    // Both types are needed: the member adr of Kunde refers to Adresse by name, and its members
    // are looked up there. The unnamed structure intern brings its members along.
    for (const char *name : {"Adresse", "Kunde"}) {
        const VeltType *type = run.type(name);
        result.globalStructures.insert(
            name, QSharedPointer<VeltStrukturProxy>::create(type->name, int(sizeof type->name),
                                                            type, run.fieldTexts, type->line));
    }
    // Stored beforehand, so the step from konto to KONTO finds its fields without a request.
    storeFields(*m_store, "KONTO", {designatorField("iban")});
    SyntaxBaum tree(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    tree.takeParseResult(result, nullptr);

    const auto complete = [&](const QStringList &qualifiers, bool afterDot, QString *message) {
        // Clears rows and filter word of the previous case; otherwise the filter na would still be
        // in place when the fields of konto are checked.
        m_model->clear();
        CompletionContext context;
        context.model = m_model.get();
        context.word = "Kunde";
        context.qualifiers = qualifiers;
        context.afterDot = afterDot;
        QStringList visited;
        return tree.completeGlobalStructure(context, &visited, message);
    };
    QString message;
    QVERIFY(complete({}, true, &message));
    // Members come sorted by name and not in source order, which is name, adr, intern, konto.
    // Designator fields, by contrast, keep their stored order.
    QCOMPARE(shown(*m_model), (QStringList{"adr", "intern", "konto", "name"}));
    // A member of a named structure type proposes that structure's members.
    QVERIFY(complete({"adr"}, true, &message));
    QCOMPARE(shown(*m_model), (QStringList{"ort", "strasse"}));
    QVERIFY(complete({"intern"}, true, &message));
    QCOMPARE(shown(*m_model), QStringList{"kennung"});
    // A partly typed member: the members reached so far, filtered by it.
    QVERIFY(complete({"na"}, false, &message));
    QCOMPARE(shown(*m_model), QStringList{"name"});
    QCOMPARE(m_model->getFilterWord(), QStringLiteral("na"));
    // A designator member goes on with the designator's fields, unfiltered.
    QVERIFY(complete({"konto"}, true, &message));
    QCOMPARE(shown(*m_model), QStringList{"iban"});
    QCOMPARE(m_model->getFilterWord(), QString());
    QVERIFY(!complete({"fehlt"}, true, &message));
    QCOMPARE(message, QStringLiteral("Das Feld fehlt im Bezeichner Kunde ist unbekannt."));
}

// Follows the whole chain: the variable v has the type s, the local structure s has a member adr,
// and the type name of adr leads to the global structure Adresse with its member ort.
void TstSyntaxBaumCompletion::localStructureThroughTheVariableType()
{
    auto local = QSharedPointer<VeltStrukturProxy>::create("s", 5);
    auto member = QSharedPointer<VeltStrukturProxy>::create("adr", 5);
    // The member has no members of its own; the type name alone connects it to Adresse.
    member->setTypeName("Adresse");
    local->insertMember(member);
    auto adresse = QSharedPointer<VeltStrukturProxy>::create("Adresse", 1);
    adresse->insertMember(QSharedPointer<VeltStrukturProxy>::create("ort", 1));
    ParseResult result;
    result.localStructures.insert("s", local);
    result.globalStructures.insert("Adresse", adresse);
    result.variableTypes.insert("v", "s");
    SyntaxBaum tree(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    tree.takeParseResult(result, nullptr);

    CompletionContext context;
    context.model = m_model.get();
    context.word = "v";
    context.afterDot = true;
    context.qualifiers = QStringList{"adr"};
    QStringList visited;
    QString message;
    QVERIFY(tree.completeLocalStructure(context, &visited, &message));
    // The variable's name has been replaced by that of its structure type in the caller's context.
    QCOMPARE(context.word, QStringLiteral("s"));
    QCOMPARE(shown(*m_model), QStringList{"ort"});
}

void TstSyntaxBaumCompletion::globalStructureFoundInAnInclude()
{
    auto adresse = QSharedPointer<VeltStrukturProxy>::create("Adresse", 1);
    adresse->insertMember(QSharedPointer<VeltStrukturProxy>::create("ort", 1));
    ParseResult includeResult;
    includeResult.globalStructures.insert("Adresse", adresse);
    SyntaxBaum main(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    SyntaxBaum include(-1, 50, 50, "teil.vli", m_store, m_fixture->context(), false);
    include.takeParseResult(includeResult, nullptr);
    // An include is found in two steps: this list gives its file name, and the map of trees gives
    // the tree for that name.
    main.setIncludes({{1, "teil.vli"}});
    // The map holds plain pointers to the trees on the stack, and the context a pointer to the
    // map, so all of them must outlive the completion calls.
    const SyntaxBaum::Trees trees{{"main.vlt", &main}, {"teil.vli", &include}};
    CompletionContext context;
    context.model = m_model.get();
    context.word = "Adresse";
    context.trees = &trees;
    context.fileType = 1;
    QStringList visited;
    QString message;
    QVERIFY(main.completeGlobalStructure(context, &visited, &message));
    QCOMPARE(shown(*m_model), QStringList{"ort"});
    // Written also without debug logging.
    QVERIFY(m_fixture->log().contains("Vervollst.: Typdefinition im Include gefunden: Adresse"));

    // A variable of a file-level structure type is no structure name here: the includes are
    // asked under the variable's name, and nothing is proposed.
    ParseResult mainResult;
    auto own = QSharedPointer<VeltStrukturProxy>::create("Eigen", 1);
    own->insertMember(QSharedPointer<VeltStrukturProxy>::create("feld", 1));
    mainResult.globalStructures.insert("Eigen", own);
    mainResult.variableTypes.insert("v", "Eigen");
    main.takeParseResult(mainResult, nullptr);
    // Without this the row for ort from the first part would still be there and the check for 0
    // rows would say nothing about this run.
    m_model->clear();
    context.word = "v";
    visited.clear();
    QVERIFY(!main.completeGlobalStructure(context, &visited, &message));
    QCOMPARE(context.word, QStringLiteral("v"));
    // The list names the include that was asked, but not main.vlt, where the walk began.
    QCOMPARE(visited, QStringList{"teil.vli"});
    QCOMPARE(m_model->builtRowCount(), 0);
}

void TstSyntaxBaumCompletion::includeWithTheStructureEndsItsOwnWalk()
{
    // main includes b, b includes c. b declares Adresse without the member typed after the dot,
    // c declares it with that member.
    const auto adresse = [](bool withOrt) {
        auto structure = QSharedPointer<VeltStrukturProxy>::create("Adresse", 1);
        auto ort = QSharedPointer<VeltStrukturProxy>::create("ort", 1);
        ort->insertMember(QSharedPointer<VeltStrukturProxy>::create("plz", 1));
        // With ort the structure answers ort. with plz; without it the same qualifier is unknown,
        // because strasse is the sole member.
        structure->insertMember(withOrt ? ort : QSharedPointer<VeltStrukturProxy>::create("strasse", 1));
        ParseResult result;
        result.globalStructures.insert("Adresse", structure);
        return result;
    };
    SyntaxBaum main(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    SyntaxBaum b(-1, 50, 50, "b.vli", m_store, m_fixture->context(), false);
    SyntaxBaum c(-1, 50, 50, "c.vli", m_store, m_fixture->context(), false);
    main.setIncludes({{1, "b.vli"}});
    b.setIncludes({{1, "c.vli"}});
    const SyntaxBaum::Trees trees{{"main.vlt", &main}, {"b.vli", &b}, {"c.vli", &c}};
    CompletionContext context;
    context.model = m_model.get();
    context.word = "Adresse";
    context.afterDot = true;
    context.qualifiers = QStringList{"ort"};
    context.trees = &trees;
    context.fileType = 1;

    // Found in b, whose member is unknown: b answers for its own includes, and c is not asked.
    b.takeParseResult(adresse(false), nullptr);
    c.takeParseResult(adresse(true), nullptr);
    QStringList visited;
    QString message;
    QVERIFY(!main.completeGlobalStructure(context, &visited, &message));
    QCOMPARE(message, QStringLiteral("Das Feld ort im Bezeichner Adresse ist unbekannt."));
    QCOMPARE(m_model->builtRowCount(), 0);

    // Found in c only: b's walk and main's walk each found it in an include.
    b.takeParseResult(ParseResult(), nullptr);
    // The list still holds names from the first run and the message its error text; the second run
    // has to start without either.
    visited.clear();
    message.clear();
    QVERIFY(main.completeGlobalStructure(context, &visited, &message));
    QCOMPARE(shown(*m_model), QStringList{"plz"});
    // Nothing clears the log between the runs, so the count of 2 also shows that the failed first
    // run did not write this line.
    QCOMPARE(m_fixture->log().count("Vervollst.: Typdefinition im Include gefunden: Adresse"), 2);
}

void TstSyntaxBaumCompletion::includeFileWalkLogsEachTreeOnTheWay()
{
    // An editor on an include file walks every include tree; a tree without the structure
    // walks on from there, so the find is reported by that tree's walk and by the editor's.
    SyntaxBaum edited(8, 50, 50, "a.vli", m_store, m_fixture->context(), false);
    SyntaxBaum b(-1, 50, 50, "b.vli", m_store, m_fixture->context(), false);
    SyntaxBaum c(-1, 50, 50, "c.vli", m_store, m_fixture->context(), false);
    const SyntaxBaum::Trees trees{{"a.vli", &edited}, {"b.vli", &b}, {"c.vli", &c}};
    // The tree met last on the walk declares the structure.
    const QList<SyntaxBaum *> order = trees.values();
    // The order of the map is not assumed but looked up. If the declaring tree came first, the
    // editor's walk would find the structure there directly and the log would hold one line
    // instead of two.
    SyntaxBaum *declaring = order.indexOf(&b) > order.indexOf(&c) ? &b : &c;
    auto structure = QSharedPointer<VeltStrukturProxy>::create("Adresse", 1);
    structure->insertMember(QSharedPointer<VeltStrukturProxy>::create("ort", 1));
    ParseResult result;
    result.globalStructures.insert("Adresse", structure);
    declaring->takeParseResult(result, nullptr);
    CompletionContext context;
    context.model = m_model.get();
    context.word = "Adresse";
    context.trees = &trees;
    context.fileType = 50;
    // The edited file is itself in the map, so its name is entered as visited before the walk
    // starts.
    QStringList visited{"a.vli"};
    QString message;
    QVERIFY(edited.completeGlobalStructure(context, &visited, &message));
    QCOMPARE(shown(*m_model), QStringList{"ort"});
    QCOMPARE(m_fixture->log().count("Vervollst.: Typdefinition im Include gefunden: Adresse"), 2);
}

void TstSyntaxBaumCompletion::endlessChainsEndWithAMessage()
{
    // A structure whose designator member names a designator without fields that is the same
    // structure again, reached through a qualifier list as long as a 10 MB line allows: the
    // completion stops with a message instead of walking down the stack.
    auto loop = QSharedPointer<VeltStrukturProxy>::create("L", 1);
    loop->insertMember(QSharedPointer<Satzbezeichner>::create("m", QString()));
    ParseResult result;
    result.globalStructures.insert("L", loop);
    SyntaxBaum tree(-1, 50, 50, "teil.vli", m_store, m_fixture->context(), false);
    tree.takeParseResult(result, nullptr);
    // The type name is set on the member afterwards, which closes the circle: L leads to m, and m
    // leads back to L.
    auto member = loop->members().value("m");
    member->setTypeName("L");
    CompletionContext context;
    context.model = m_model.get();
    context.word = "L";
    context.afterDot = true;
    context.qualifiers = QStringList();
    // Each entry asks for one more turn of the circle from L through m to L. The 64 plain fields
    // in the data above must pass, while this nested chain has to be cut off. QStringLiteral
    // refers to static data, so the million entries do not each allocate their text.
    for (int i = 0; i < 1000000; ++i)
        context.qualifiers.append(QStringLiteral("m"));
    QStringList visited;
    QString message;
    QVERIFY(!tree.completeRecordDesignator(context, &visited, &message));
    QCOMPARE(message, QStringLiteral("Der Bezeichner L ist zu tief verschachtelt."));
}

// Collects proposals straight from the symbol tables, without a qualifier: constants, structures,
// variables and functions of the main file and of its include end up in one list.
void TstSyntaxBaumCompletion::proposalsAcrossIncludes()
{
    auto mainGlobal = QSharedPointer<SourceSymbolTable>::create("main.vlt", QString(), -1);
    mainGlobal->addConstant(1, DeclarationEntry("MAIN_K", "k", {}));
    mainGlobal->addMethod(VeltMethodProxy(QStringLiteral("hauptsache"), 3));
    // value() returns a copy, so the variable is added to the copy and the entry is then written
    // back under the same key. Without the insert the table would not know g.
    auto top = mainGlobal->methods.value(-1);
    top.addVariable(2, DeclarationEntry("g", "global", {}));
    mainGlobal->methods.insert(-1, top);
    auto includeGlobal = QSharedPointer<SourceSymbolTable>::create("teil.vli", QString(), -1);
    includeGlobal->addConstant(1, DeclarationEntry("TEIL_K", {}, {}));
    includeGlobal->addStructure(2, QSharedPointer<VeltStrukturProxy>::create("TeilTyp", 2));
    includeGlobal->addMethod(VeltMethodProxy(QStringLiteral("teilfunktion"), 4));

    SyntaxBaum main(7, 1, 42, "main.vlt", m_store, m_fixture->context(), false);
    SyntaxBaum include(-1, 50, 50, "teil.vli", m_store, m_fixture->context(), false);
    main.setSymbolTables({{-1, mainGlobal}});
    include.setSymbolTables({{-1, includeGlobal}});
    main.setIncludes({{1, "teil.vli"}});
    const SyntaxBaum::Trees trees{{"main.vlt", &main}, {"teil.vli", &include}};

    // The expected rows contain at least one entry for each of the four kinds switched on here.
    ProposalFlags flags;
    flags.withConstants = true;
    flags.withStructures = true;
    flags.withFunctions = true;
    flags.withVariables = true;
    QStringList visited;
    QStringList parameters;
    QStringList methods;
    const Where where{"main.vlt", QString(), "global", -1};
    // Writes into the proposal lists of the model directly, without going through the model's own
    // methods for its rows.
    main.collectProposals(&trees, &visited, true, where, 1, flags, m_model->proposalLists(),
                          &parameters, &methods);
    // The filter word is changed to x and back to empty before the rows are read, so that the
    // model works through the newly filled lists and shows them unfiltered.
    m_model->setFilterWord("x");
    m_model->setFilterWord(QString());
    QCOMPARE(shown(*m_model), (QStringList{"MAIN_K", "TEIL_K", "TeilTyp", "g", "hauptsache()",
                                           "teilfunktion()"}));
    // Filtered by the typed prefix.
    m_model->setFilterWord("tei");
    // Upper and lower case do not matter: tei keeps TEIL_K as well as TeilTyp and teilfunktion(),
    // and drops MAIN_K, g and hauptsache().
    QCOMPARE(shown(*m_model), (QStringList{"TEIL_K", "TeilTyp", "teilfunktion()"}));
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the generated moc
// code is included at the end, where the class is already complete.
KRS_TEST_MAIN(TstSyntaxBaumCompletion)
#include "tst_syntaxbaumcompletion.moc"
