#include "krstest.h"

#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/serversymbolstore.h"
#include "service/velteditor/structurestore.h"
#include "service/velteditor/templatestore.h"
#include "utilitys/krsglobals.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

class TstEditorStores : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void functions();
    void recordDesignators();
    void callFunctionsAndClear();
    void manyEntriesStayLinear();
    void designatorsMadeOnceAfterAChange();
    void designatorsInNameOrderAreKeptSorted();
    void structureStore();
    void storesUnderTwoThreads();
    void templates_data();
    void templates();
    void templateKinds();
};

namespace {

VeltMethodProxy function(const char *name, const char *parameter = nullptr)
{
    VeltMethodProxy proxy(QString::fromLatin1(name), -1);
    if (parameter != nullptr)
        proxy.addParameter(DeclarationEntry(QString::fromLatin1(parameter), {}, {}));
    return proxy;
}

QStringList names(const QList<VeltMethodProxy> &functions)
{
    QStringList result;
    for (const VeltMethodProxy &f : functions)
        result << f.name() + f.parameterText();
    return result;
}

QStringList names(const QList<Satzbezeichner> &designators)
{
    QStringList result;
    for (const Satzbezeichner &d : designators)
        result << d.name();
    return result;
}

QSharedPointer<RecordDesignatorField> field(const QByteArray &name)
{
    QByteArray row(RecordDesignatorField::RowSize, ' ');
    row.replace(0, name.size(), name);
    return QSharedPointer<RecordDesignatorField>::create(row.constData());
}

} // namespace

void TstEditorStores::initTestCase()
{
    // As at the program's start: the template files come from the server in its code page.
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
}

void TstEditorStores::functions()
{
    ServerSymbolStore store;
    store.addFunction(function("f1"), 2, false);
    store.addFunction(function("f2"), 2, false);
    store.addFunction(function("f2"), 2, false);
    store.addFunction(function("f2", "a"), 2, false);
    store.addFunction(function("g"), 3, false);
    QCOMPARE(names(store.getFunctions(2)), (QStringList{"f2(a)", "f2()", "f1()"}));
    store.addFunction(function("f3"), 2, true);
    QCOMPARE(names(store.getFunctions(2)), QStringList{"f3()"});
    QCOMPARE(names(store.getFunctions(3)), QStringList{"g()"});
    // A function dropped by clearFirst may come again.
    store.addFunction(function("f1"), 2, false);
    QCOMPARE(names(store.getFunctions(2)), (QStringList{"f1()", "f3()"}));
    QVERIFY(store.getFunctions(9).isEmpty());
}

void TstEditorStores::recordDesignators()
{
    ServerSymbolStore store;
    store.addRecordDesignator(Satzbezeichner("A", "eins"), 2, false);
    store.addRecordDesignator(Satzbezeichner("B", "zwei"), 2, false);
    QVERIFY(!store.hasSymbols(2));
    // Already stored: clearFirst is not done either.
    store.addRecordDesignator(Satzbezeichner("A", "anders"), 2, true);
    QCOMPARE(names(store.getRecordDesignators(2)), (QStringList{"B", "A"}));
    QCOMPARE(store.getRecordDesignators(2).last().descriptionText(), QStringLiteral("eins"));
    store.addRecordDesignator(Satzbezeichner("C", "drei"), 2, true);
    QCOMPARE(names(store.getRecordDesignators(2)), QStringList{"C"});
    store.addRecordDesignator(Satzbezeichner("A", "wieder"), 2, false);
    QCOMPARE(names(store.getRecordDesignators(2)), (QStringList{"A", "C"}));

    store.addFunction(function("f"), 5, false);
    QVERIFY(!store.hasSymbols(5));
    QVERIFY(!store.hasSymbols(2));
    store.addFunction(function("f"), 2, false);
    QVERIFY(store.hasSymbols(2));
}

void TstEditorStores::callFunctionsAndClear()
{
    ServerSymbolStore store;
    store.addCallFunction(function("a"), false);
    store.addCallFunction(function("a"), false);
    store.addCallFunction(function("b"), false);
    QCOMPARE(names(store.getCallFunctions()), (QStringList{"a()", "a()", "b()"}));
    store.addCallFunction(function("c"), true);
    QCOMPARE(names(store.getCallFunctions()), QStringList{"c()"});

    store.addFunction(function("f"), 2, false);
    store.addRecordDesignator(Satzbezeichner("A", {}), 2, false);
    store.clear();
    QVERIFY(store.getCallFunctions().isEmpty());
    QVERIFY(store.getFunctions(2).isEmpty());
    QVERIFY(store.getRecordDesignators(2).isEmpty());
    store.addRecordDesignator(Satzbezeichner("A", {}), 2, false);
    QCOMPARE(store.getRecordDesignators(2).size(), 1);
}

void TstEditorStores::manyEntriesStayLinear()
{
    // An answer of 100,000 designators and as many functions, each sent twice: comparing each
    // with every one stored would take minutes.
    ServerSymbolStore store;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 100000; ++i) {
            const QString name = QString::number(i);
            store.addRecordDesignator(Satzbezeichner(name, {}), 2, false);
            store.addFunction(VeltMethodProxy(name, -1), 2, false);
        }
    }
    QCOMPARE(store.getRecordDesignators(2).size(), 100000);
    QCOMPARE(store.getFunctions(2).size(), 100000);
}

void TstEditorStores::designatorsMadeOnceAfterAChange()
{
    ServerSymbolStore store;
    Satzbezeichner customer("KU", "Kunden");
    customer.setTypeName("KUNDE");
    store.addRecordDesignator(customer, 2, false);
    store.addRecordDesignator(Satzbezeichner("ART", "Artikel"), 2, false);
    store.addRecordDesignator(Satzbezeichner("BE", "Belege"), 2, false);
    store.addRecordDesignator(Satzbezeichner("Z", "anderer Typ"), 3, false);
    const QVector<ProposalPair> sorted = store.sortedRecordDesignators(2);
    QCOMPARE(sorted, (QVector<ProposalPair>{{"ART", "Artikel"}, {"BE", "Belege"}, {"KU", "Kunden"}}));
    const QStringList held = store.recordDesignatorNames(2);
    QCOMPARE(held, names(store.getRecordDesignators(2)));
    // Asked again without a change: what was made is handed out again, not made anew (at a
    // million designators, every parse and every completion made them).
    QCOMPARE(store.sortedRecordDesignators(2).constData(), sorted.constData());
    QVERIFY(store.recordDesignatorNames(2).constBegin() == held.constBegin());
    QString type;
    QVERIFY(store.findRecordDesignatorType("KU", 2, &type));
    QCOMPARE(type, QStringLiteral("KUNDE"));
    QVERIFY(!store.findRecordDesignatorType("KU", 3, &type));
    QVERIFY(!store.findRecordDesignatorType("ku", 2, &type));

    store.addRecordDesignator(Satzbezeichner("AB", "Abteilung"), 2, false);
    QCOMPARE(store.sortedRecordDesignators(2).first(), (ProposalPair{"AB", "Abteilung"}));
    QCOMPARE(store.recordDesignatorNames(2).first(), QStringLiteral("AB"));
    QCOMPARE(store.sortedRecordDesignators(3), (QVector<ProposalPair>{{"Z", "anderer Typ"}}));
    store.addRecordDesignator(Satzbezeichner("X", "neu"), 2, true);
    QCOMPARE(store.sortedRecordDesignators(2), (QVector<ProposalPair>{{"X", "neu"}}));
    QCOMPARE(store.recordDesignatorNames(2), QStringList{"X"});
    QVERIFY(!store.findRecordDesignatorType("KU", 2, &type));
    store.clear();
    QVERIFY(store.sortedRecordDesignators(2).isEmpty());
    QVERIFY(store.recordDesignatorNames(3).isEmpty());
}

void TstEditorStores::designatorsInNameOrderAreKeptSorted()
{
    // The first completion after a million designators arrived walked all of them to sort them.
    ServerSymbolStore store;
    for (int i = 0; i < 1000; ++i)
        store.addRecordDesignator(Satzbezeichner(QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0')), "d"), 2,
                                  i == 0);
    const QVector<ProposalPair> sorted = store.sortedRecordDesignators(2);
    QCOMPARE(store.sortedListsMade(), 0);
    QCOMPARE(sorted.size(), 1000);
    QCOMPARE(sorted.first(), (ProposalPair{"a0000", "d"}));
    QCOMPARE(sorted.last(), (ProposalPair{"a0999", "d"}));
    QVERIFY(store.recordDesignatorNamesAreWords(2));
    // One out of order: made once when asked.
    store.addRecordDesignator(Satzbezeichner("A", "e"), 2, false);
    QCOMPARE(store.sortedRecordDesignators(2).first(), (ProposalPair{"A", "e"}));
    QCOMPARE(store.sortedRecordDesignators(2).size(), 1001);
    QCOMPARE(store.sortedListsMade(), 1);
    store.addRecordDesignator(Satzbezeichner("b-c", "f"), 2, false);
    QVERIFY(!store.recordDesignatorNamesAreWords(2));
    QCOMPARE(store.sortedRecordDesignators(2).last(), (ProposalPair{"b-c", "f"}));
    // A new answer starts over.
    store.addRecordDesignator(Satzbezeichner("x", "g"), 2, true);
    QVERIFY(store.recordDesignatorNamesAreWords(2));
    QCOMPARE(store.sortedRecordDesignators(2), (QVector<ProposalPair>{{"x", "g"}}));
}

void TstEditorStores::structureStore()
{
    StructureStore store;
    int number = -1;
    QVERIFY(store.fieldsOf("KUNDE", &number).isEmpty());
    QCOMPARE(number, 0);
    QVERIFY(store.fieldsOf("ARTIKEL", &number).isEmpty());
    QCOMPARE(number, 1);
    QVERIFY(store.fieldsOf("KUNDE", &number).isEmpty());
    QCOMPARE(number, 0);
    QCOMPARE(store.designatorCount(), 2);

    store.updateDesignator(field("name"), 0, true);
    store.updateDesignator(field("nummer"), 0, false);
    store.updateDesignator(field("verloren"), 7, false);
    store.updateDesignator(field("verloren"), -1, true);
    auto fields = store.fieldsOf("KUNDE", &number);
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(1)->name, QStringLiteral("nummer"));
    // A copy: the caller's list does not change with the store.
    store.updateDesignator(field("ort"), 0, true);
    QCOMPARE(fields.size(), 2);
    QCOMPARE(store.fieldsOf("KUNDE", &number).size(), 1);
    QCOMPARE(store.fieldsOf("kunde", &number).size(), 0);
    QCOMPARE(number, 2);
}

void TstEditorStores::storesUnderTwoThreads()
{
    // The worker thread asks for fields while the GUI side stores answers: no lost update, no
    // lock left held.
    StructureStore structures;
    ServerSymbolStore symbols;
    std::atomic<bool> stop{false};
    QThread *reader = QThread::create([&] {
        int number = 0;
        while (!stop) {
            structures.fieldsOf(QStringLiteral("S%1").arg(number % 50), &number);
            symbols.getFunctions(2);
            symbols.hasSymbols(2);
        }
    });
    reader->start();
    for (int i = 0; i < 2000; ++i) {
        int number = -1;
        structures.fieldsOf(QStringLiteral("S%1").arg(i % 50), &number);
        structures.updateDesignator(field("f"), number, false);
        symbols.addFunction(VeltMethodProxy(QString::number(i), -1), 2, i % 100 == 0);
    }
    stop = true;
    QVERIFY(reader->wait(10000));
    delete reader;
    int total = 0;
    for (int i = 0; i < 50; ++i) {
        int number = -1;
        total += structures.fieldsOf(QStringLiteral("S%1").arg(i), &number).size();
    }
    QCOMPARE(total, 2000);
    QCOMPARE(symbols.getFunctions(2).size(), 100);
}

void TstEditorStores::templates_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // "name=body" newest first

    QTest::newRow("two templates, last to the end of the file")
        << QByteArray("// Vorlagen\n"
                      "/**\n"
                      " * @template schleife\n"
                      " */\n"
                      "for (i, 1, 10) {\n"
                      "}\n"
                      "/**\n"
                      " * @template wenn\n"
                      " */\n"
                      "if (a) {\n"
                      "}")
        << QStringList{"wenn=if (a) {\n}\n", "schleife=for (i, 1, 10) {\n}\n"};
    QTest::newRow("file ends with a line break: the body ends with an empty line")
        << QByteArray("/**\n @template t\n */\nx;\n") << QStringList{"t=x;\n\n"};
    QTest::newRow("marker and closer on one line")
        << QByteArray("/** @template kurz */\nbody;\n") << QStringList{"kurz */=body;\n\n"};
    QTest::newRow("comment lines belong to no body")
        << QByteArray("/**\n @template t\n */\na;\n// nicht\nb;") << QStringList{"t=a;\nb;\n"};
    QTest::newRow("no template") << QByteArray("// nichts\nx;\n") << QStringList{};
    QTest::newRow("read in the server code page")
        << QByteArray("/**\n @template Gr\xf6\xdf" "e \xa4\n */\nx = '\xa4';")
        << QStringList{QStringLiteral("Gr\u00f6\u00dfe \u20ac=x = '\u20ac';\n")};
}

void TstEditorStores::templates()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("WJX.sni~velt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    TemplateStore store;
    QVERIFY(!store.isKnownKind(0));
    store.loadTemplates(path);
    QStringList loaded;
    for (const auto &pair : store.getTemplates(1))
        loaded << pair.second + "=" + pair.first;
    QCOMPARE(loaded, expected);
    // Asked for once, the kind is never asked for again, whatever the file held.
    QVERIFY(store.isKnownKind(0));
}

void TstEditorStores::templateKinds()
{
    QTemporaryDir folder;
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    };
    const QString bui = write("WJX.sni~bui", "/**\n @template b1\n */\nB1\n/**\n @template b2\n */\nB2");
    const QString velt = write("WJX.sni~velt", "/**\n @template v1\n */\nV1");
    TemplateStore store;
    QVERIFY(!store.isKnownKind(1));
    QVERIFY(store.isKnownKind(1)); // asked for: not asked again
    store.loadTemplates(folder.filePath("fehlt~bui"));
    QVERIFY(store.isKnownKind(1)); // a missing file leaves the kind asked for
    store.loadTemplates(bui);
    store.loadTemplates(velt);
    const auto names = [](const QList<QPair<QString, QString>> &list) {
        QStringList result;
        for (const auto &pair : list)
            result << pair.second;
        return result;
    };
    QCOMPARE(names(store.getTemplates(2)), (QStringList{"b2", "b1", "v1"}));
    QCOMPARE(names(store.getTemplates(1)), QStringList{"v1"});
    QCOMPARE(names(store.getTemplates(0)), QStringList{"v1"});
    QVERIFY(store.isKnownKind(0));
    // Loading the same file again adds its templates again.
    store.loadTemplates(velt);
    QCOMPARE(names(store.getTemplates(1)), (QStringList{"v1", "v1"}));
}

KRS_TEST_CORE_MAIN(TstEditorStores)
#include "tst_editorstores.moc"
