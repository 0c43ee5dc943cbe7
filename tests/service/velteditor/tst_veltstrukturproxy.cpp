/*
 * Each test but the last compiles a short Velt source with VeltCompileRun, takes a finished type
 * out of its type table and wraps it in a VeltStrukturProxy, whose member tree is then checked.
 * Field texts travel beside the type, in the list the run filled while compiling. In each of those
 * tests the run is declared before the proxies, so its tables are released only after the proxies
 * are gone. The last test needs no compile and reads a designator from a blank-padded row of
 * bytes.
 */
#include "krstest.h"

#include "service/velteditor/veltcompilerun.h"
#include "service/velteditor/satzbezeichner.h"
#include "service/velteditor/veltfeldproxy.h"
#include "service/velteditor/veltstrukturproxy.h"

class TstVeltStrukturProxy : public QObject
{
    Q_OBJECT

private slots:
    void membersFromTheTypeTable();
    void laterMemberOfTheSameNameWins();
    void memberLookups();
    void fieldDescriptionFallsBackToDocumentation();
    void designatorRows();
};

namespace {

// The tests depend on this layout: Kunde is defined on the second line, ort has no texts while
// strasse has two, and KONTOSATZ has no definition, which makes konto a record designator.
const QByteArray StructureSource =
    "def Adresse = (strasse(X,30)(\"Str\",\"Strasse und Hausnummer\"), ort(X,20));\n"
    "def Kunde = (name(X,40), nummer(9,6), adr = Adresse,\n"
    "             intern = (kennung(X,4), stand(9,2)), konto = KONTOSATZ);\n";

// Gives a null pointer when the compile left no type of that name. The run's fieldTexts go along
// because the compiler was handed indexes into that list when it registered the texts.
QSharedPointer<VeltStrukturProxy> structureOf(const VeltCompileRun &run, const char *name)
{
    const VeltType *type = run.type(name);
    if (type == nullptr)
        return {};
    // sizeof passes the size of the whole name field, not the length of the text in it.
    return QSharedPointer<VeltStrukturProxy>::create(type->name, int(sizeof type->name), type,
                                                     run.fieldTexts, type->line);
}

} // namespace

void TstVeltStrukturProxy::membersFromTheTypeTable()
{
    VeltCompileRun run;
    // When the compile fails, the messages the fixture collected become the failure text.
    QVERIFY2(run.compile(StructureSource) == 0, qPrintable(run.fixture.reported.join("\n")));
    const auto kunde = structureOf(run, "Kunde");
    QVERIFY(kunde);
    QCOMPARE(kunde->name(), QStringLiteral("Kunde"));
    QCOMPARE(kunde->typeName(), QStringLiteral("Kunde"));
    QCOMPARE(kunde->kind(), int(VeltStrukturTeilProxy::Structure));
    QCOMPARE(kunde->line(), 2);
    // The keys come out sorted by name; in the source the order is name, nummer, adr, intern,
    // konto.
    QCOMPARE(kunde->members().keys(),
             (QStringList{"adr", "intern", "konto", "name", "nummer"}));

    const auto name = kunde->members().value("name").dynamicCast<VeltFeldProxy>();
    QVERIFY(name);
    QCOMPARE(name->kind(), int(VeltStrukturTeilProxy::Field));
    QCOMPARE(name->fieldDescription().typeLetter, 'X');
    QCOMPARE(name->fieldDescription().length, 40);
    QCOMPARE(name->fieldDescription().position, 1);
    const auto nummer = kunde->members().value("nummer").dynamicCast<VeltFeldProxy>();
    // Positions count from 1: name fills 1 to 40, so nummer starts at 41.
    QCOMPARE(nummer->fieldDescription().position, 41);
    QCOMPARE(nummer->fieldDescription().typeLetter, '9');

    // A member of a named structure type and a nested structure both become structures.
    bool isStructure = false;
    int kind = -1;
    const auto adr = kunde->findStructureMember("adr", isStructure, kind);
    QVERIFY(adr);
    QVERIFY(isStructure);
    QCOMPARE(adr->typeName(), QStringLiteral("Adresse"));
    const auto strasse = adr->members().value("strasse").dynamicCast<VeltFeldProxy>();
    QVERIFY(strasse);
    QVERIFY(strasse->firstText().contains("Str"));
    QVERIFY(strasse->secondText().contains("Strasse und Hausnummer"));
    // With a second text present, description() shows that text.
    QCOMPARE(strasse->description(), strasse->secondText());
    const auto intern = kunde->findStructureMember("intern", isStructure, kind);
    QVERIFY(intern);
    // intern is written in place without a def of its own, so there is no type name to report.
    QCOMPARE(intern->typeName(), QString());
    QCOMPARE(intern->members().keys(), (QStringList{"kennung", "stand"}));

    // An undeclared type name is a record designator named after the type.
    const auto konto = kunde->members().value("konto").dynamicCast<Satzbezeichner>();
    QVERIFY(konto);
    QCOMPARE(konto->kind(), int(VeltStrukturTeilProxy::RecordDesignator));
    QCOMPARE(konto->typeName(), QStringLiteral("KONTOSATZ"));
    QCOMPARE(konto->descriptionText(), QString());
}

void TstVeltStrukturProxy::laterMemberOfTheSameNameWins()
{
    VeltCompileRun run;
    // The return value is left open here; the test only needs the type D to exist afterwards.
    run.compile("def D = (a(X,1), b(X,2), a(9,3));\n");
    const auto d = structureOf(run, "D");
    QVERIFY(d);
    // Three declarations share two names. a(9,3) replaces a(X,1), so a must report letter 9 and
    // length 3 instead of X and 1.
    QCOMPARE(d->members().size(), 2);
    const auto a = d->members().value("a").dynamicCast<VeltFeldProxy>();
    QVERIFY(a);
    QCOMPARE(a->fieldDescription().typeLetter, '9');
    QCOMPARE(a->fieldDescription().length, 3);
}

void TstVeltStrukturProxy::memberLookups()
{
    VeltCompileRun run;
    QVERIFY2(run.compile(StructureSource) == 0, qPrintable(run.fixture.reported.join("\n")));
    const auto kunde = structureOf(run, "Kunde");
    QVERIFY(kunde);

    // Both output variables start with values no lookup gives here, which shows whether a call
    // wrote to them.
    QString typeName = "unchanged";
    int kind = 99;
    QVERIFY(kunde->findDesignatorMember("konto", typeName, kind));
    QCOMPARE(typeName, QStringLiteral("KONTOSATZ"));
    QCOMPARE(kind, 4);

    typeName = "unchanged";
    // adr exists but is a structure: the lookup fails and still reports the kind it met, 3, while
    // typeName stays as it was.
    QVERIFY(!kunde->findDesignatorMember("adr", typeName, kind));
    QCOMPARE(kind, 3);
    QCOMPARE(typeName, QStringLiteral("unchanged"));

    kind = 99;
    // For an unknown name neither output is written, so a caller that reads kind after a failed
    // lookup must have set it beforehand.
    QVERIFY(!kunde->findDesignatorMember("fehlt", typeName, kind));
    QCOMPARE(kind, 99);
    QCOMPARE(typeName, QStringLiteral("unchanged"));

    bool isStructure = true;
    QVERIFY(!kunde->findStructureMember("name", isStructure, kind));
    // Unlike kind, isStructure is written on failure too: it starts as true and must come back
    // false both for a plain field and for an unknown name.
    QVERIFY(!isStructure);
    QCOMPARE(kind, 0);
    isStructure = true;
    QVERIFY(!kunde->findStructureMember("fehlt", isStructure, kind));
    QVERIFY(!isStructure);

    const auto descriptions = kunde->memberDescriptions();
    QCOMPARE(descriptions.size(), 5);
    // The descriptions follow the same name order as the member keys, hence adr first and nummer
    // last.
    QCOMPARE(descriptions.first().first, QStringLiteral("adr"));
    QCOMPARE(descriptions.last().first, QStringLiteral("nummer"));
}

void TstVeltStrukturProxy::fieldDescriptionFallsBackToDocumentation()
{
    VeltCompileRun run;
    QVERIFY2(run.compile(StructureSource) == 0, qPrintable(run.fixture.reported.join("\n")));
    const auto adresse = structureOf(run, "Adresse");
    const auto ort = adresse->members().value("ort");
    QCOMPARE(ort.dynamicCast<VeltFeldProxy>()->firstText(), QString());
    QCOMPARE(ort.dynamicCast<VeltFeldProxy>()->secondText(), QString());
    // ort has neither text, so its documentation is all that description() can show.
    ort->setDocumentation("der Wohnort");
    QCOMPARE(ort->description(), QStringLiteral("der Wohnort"));
    const auto strasse = adresse->members().value("strasse");
    // strasse has a second text, which must win over documentation set later.
    strasse->setDocumentation("wird nicht gezeigt");
    QVERIFY(strasse->description().contains("Strasse und Hausnummer"));
}

void TstVeltStrukturProxy::designatorRows()
{
    // The row is filled with blanks and its parts sit at fixed offsets: name at 0, type name at
    // 20, description at 40, edit type in byte 167. Each replacement is as long as the stretch it
    // overwrites, so the later offsets do not shift.
    QByteArray row(Satzbezeichner::RowSize, ' ');
    row.replace(0, 20, "KUNDENSATZ1234567890");
    row.replace(20, 6, "KUNDEN");
    row.replace(40, 11, "Kundendaten");
    // The byte must be read back as signed; read as unsigned it would give 253 instead of -3.
    row[167] = char(-3);
    const Satzbezeichner designator(row.constData());
    // This name fills its 20 bytes with no blank or terminator behind it. Reading has to stop at
    // the width, or KUNDEN from the next part would be appended.
    QCOMPARE(designator.name(), QStringLiteral("KUNDENSATZ1234567890"));
    QCOMPARE(designator.name().size(), 20);
    // The blanks that pad KUNDEN must not appear in the result.
    QCOMPARE(designator.typeName(), QStringLiteral("KUNDEN"));
    QCOMPARE(designator.descriptionText(), QStringLiteral("Kundendaten"));
    QCOMPARE(designator.editType(), -3);
    QCOMPARE(designator.kind(), 4);
    // A designator made from a row has no place in a source, which shows as line -1.
    QCOMPARE(designator.line(), -1);

    const Satzbezeichner other("KUNDENSATZ1234567890", "eine andere Beschreibung");
    // The names agree and the descriptions differ, so equality must not depend on the description.
    QVERIFY(designator == other);
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp and not in
// a header.
KRS_TEST_CORE_MAIN(TstVeltStrukturProxy)
#include "tst_veltstrukturproxy.moc"
