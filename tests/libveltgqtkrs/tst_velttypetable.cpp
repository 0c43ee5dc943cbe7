/*
 * Checks how the type table turns syntax trees of type definitions into field positions, lengths,
 * display descriptors and messages, and how the hash table iterator walks its entries. The trees
 * are put together by hand with small helpers, so no parser takes part. init builds a new table
 * for each test and hands it callbacks from here: message texts, a message sink, a
 * record-designator look-up, an evaluator and a text registry. The tests then call defineType or
 * describeField and compare the records, the collected s_messages and m_registered. Each object
 * must outlive those built on it, which sets the order in init and cleanup.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "velttreebuilder.h"

#include <cstdlib>
#include <cstring>

// Fills each slot with an empty string first, so a message number that has no text here still
// yields a valid pointer. The numbered texts are the ones the tests expect inside their messages.
static int lookupTexts(void *, const char **texts, unsigned, char *)
{
    for (int i = 0; i < VELT_TEXT_COUNT; ++i)
        texts[i] = "";
    texts[27] = "In der Feldbeschreibung fehlt die Länge im Satz:";
    texts[28] = "In der Feldbeschreibung fehlt die Feldbeschreibung für das Bild:";
    texts[29] = "In der Feldbeschreibung fehlt die Feldbeschreibung für das Bild für die angegebene Länge im Satz:";
    texts[109] = "Ein Typ mit diesem Namen ist bereits definiert:";
    texts[122] = "Variable Feldlänge ist nur für X und W erlaubt:";
    texts[132] = "Fehler in der Feldbeschreibung:";
    texts[133] = "Unbekannte Konstante:";
    texts[172] = "Bei der Feldbeschreibung muss mindestens ein zwcc-Typ angegeben werden.";
    texts[175] = "Datentyp r oder R: In Satzbeschreibung Anzahl Kommastellen 0!";
    return 0;
}

// Static because the sink gets no pointer to the test object; init clears it, so a test sees only
// its own messages.
static QStringList s_messages;

// Turns a message into one comparable line, such as "E typen.vlt:s 9:3 text": type letter, file
// name, kind letter, line, column, text.
static int recordingSink(CompilerMessages *, const char *text, const char *fileName, char kindLetter, int line,
                         int column, char typeLetter)
{
    s_messages << QStringLiteral("%1 %2:%3 %4:%5 %6")
                      .arg(QChar(typeLetter))
                      .arg(QString::fromUtf8(fileName))
                      .arg(QChar(kindLetter))
                      .arg(line)
                      .arg(column)
                      .arg(QString::fromUtf8(text));
    return 0;
}

// The editing services' record-designator look-up: an unknown name gets a zeroed entry.
static int lookupRecordDesignator(TypeTable *table, void **result, const char *name, pANTLR3_BASE_TREE, int32_t *length)
{
    *length = 0;
    void *entry = table->recordDesignators->get(table->recordDesignators, const_cast<char *>(name));
    if (!entry) {
        // calloc leaves all 36 bytes zero and at most 23 bytes of the name are copied, so byte 23
        // stays zero and ends the string.
        entry = std::calloc(1, 36);
        std::strncpy(static_cast<char *>(entry), name, 23);
        // The entry starts with its name and so serves as its own key. With std::free passed
        // along, the table frees the entry when it drops it, and a later look-up of the same name
        // gets the same entry.
        table->recordDesignators->put(table->recordDesignators, entry, entry, std::free);
    }
    *result = entry;
    return 0;
}

// The editing services' evaluator: every field has one element.
static int oneElement(void *, int32_t *dimensions, int32_t *kind, int32_t *second, int32_t elementLength, int32_t step,
                      pANTLR3_BASE_TREE, pANTLR3_BASE_TREE, int32_t)
{
    *kind = 0;
    // The caller may pass null here when it does not want this value.
    if (second)
        *second = 0;
    dimensions[0] = dimensions[1] = dimensions[2] = 1;
    dimensions[3] = 0;
    // Fills slots 4 to 9 in pairs, so the array must have room for at least ten numbers. With an
    // element length of 10, slots 4, 6 and 8 get 10, and slots 5, 7 and 9 get the step.
    for (int i = 0; i < 3; ++i) {
        dimensions[4 + 2 * i] = elementLength;
        dimensions[5 + 2 * i] = step;
    }
    return 0;
}

// The private helpers build trees from the inside out: fixed makes a description, field pairs it
// with a name, structure collects fields and definition names the whole. fieldOf and named then
// read back what the table made of them.
class TstVeltTypeTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void structureLaysOutFieldsInOrder();
    void unionTakesTheRoomOfItsLargestAlternative();
    void descriptions_data();
    void descriptions();
    void descriptionOfUnexpectedShapeIsRefused();
    void fieldTextsAreRegistered();
    void typeDefinedTwice();
    void namedStructuresAndRecordDesignators();
    void iteratorWalksEveryBucket();

private:
    pANTLR3_BASE_TREE name(const char *text, ANTLR3_UINT32 line = 1)
    {
        // Each name sits at column 2, which messages report as column 3; typeDefinedTwice relies
        // on that.
        return m_trees->node(VL_BUCHSTABEN_ZAHLEN_FOLGE, text, {}, line, 2);
    }
    // A fixed description from its parts: letter, then length, decimals, display ... as texts;
    // a part that is a constant's name starts with an upper-case K.
    pANTLR3_BASE_TREE fixed(QStringList parts, ANTLR3_UINT32 kind = VELT_NODE_FELDZWCC_FIX)
    {
        // Only the node type follows the kind; the text stays the same for allocated descriptions
        // too.
        pANTLR3_BASE_TREE description = m_trees->node(kind, "VLV_FELDZWCC_FIX");
        for (int i = 0; i < parts.size(); ++i) {
            const QByteArray part = parts[i].toLatin1();
            ANTLR3_UINT32 type = (i == 0 || i == 3) ? VL_EINZELBUCHSTABE
                                 : part.startsWith('K')  ? VL_BUCHSTABEN_ZAHLEN_FOLGE
                                                         : VL_POS_INT_LITERAL;
            description->addChild(description, m_trees->node(type, m_texts.add(part)));
        }
        return m_trees->node(VELT_NODE_FELDBES, "VLV_FELDBES", { description });
    }
    pANTLR3_BASE_TREE field(const char *fieldName, pANTLR3_BASE_TREE typePart, ANTLR3_UINT32 line = 1)
    {
        return m_trees->node(VELT_NODE_TYPDEKL, "VLV_TYPDEKL", { name(fieldName, line), typePart });
    }
    pANTLR3_BASE_TREE structure(std::initializer_list<pANTLR3_BASE_TREE> members)
    {
        return m_trees->node(VELT_NODE_STRUKTURLISTE, "VLV_STRUKTURLISTE", members);
    }
    pANTLR3_BASE_TREE definition(const char *typeName, pANTLR3_BASE_TREE fields, ANTLR3_UINT32 line = 1)
    {
        // The line is given to the name node alone. The tests expect it back as the type's line
        // and in the message about a second definition.
        return m_trees->node(VLS_DEF, "def", { name(typeName, line), fields });
    }
    FieldRecord *fieldOf(VeltType *type, ANTLR3_UINT32 index)
    {
        // Indexes count from 0 in order of declaration, and the fields of a union's alternatives
        // are counted along with the others.
        return static_cast<FieldRecord *>(type->fields->get(type->fields, index));
    }
    VeltType *named(const char *typeName)
    {
        // The look-up takes a non-const key pointer, hence the cast. With a name defined twice it
        // finds the first type.
        return static_cast<VeltType *>(m_types->typesByName->get(m_types->typesByName, const_cast<char *>(typeName)));
    }

    // Keeps the texts of built nodes alive.
    struct Texts
    {
        const char *add(const QByteArray &text)
        {
            m_list.append(text);
            // The pointer stays good while the list grows: growth moves the QByteArray objects but
            // not their character data, which the list's entry keeps alive. Returning the data of
            // the caller's temporary would leave nodes with dangling text.
            return m_list.last().constData();
        }
        QList<QByteArray> m_list;
    } m_texts;

    std::unique_ptr<VeltTreeBuilder> m_trees;
    MessageContext m_messages {};
    char m_out[VELT_OUT_SIZE] = "";
    CompilerMessages *m_compilerMessages = nullptr;
    ConstantTable m_constants {};
    SourceFileRecord m_source {};
    // The type table is given the address of this pointer, so it finds the current source through
    // it.
    SourceFileRecord *m_current = &m_source;
    TypeTable *m_types = nullptr;
    QStringList m_registered;
};

// The slot is the list's size before the text is added, so the first text gets 0 and the second 1.
// A null text adds nothing and leaves the slot at 0.
static int registerText(void *registryData, int32_t *slot, const char *text, const char *)
{
    auto *registered = static_cast<QStringList *>(registryData);
    *slot = 0;
    if (text) {
        *slot = registered->size();
        registered->append(QString::fromUtf8(text));
    }
    return 0;
}

// Each step uses what the earlier ones set up: the compiler messages and the constants need
// m_messages, the constant's tree needs m_trees, and the type table takes the constants' value
// access and both message objects.
void TstVeltTypeTable::init()
{
    s_messages.clear();
    m_registered.clear();
    m_trees = std::make_unique<VeltTreeBuilder>();
    QCOMPARE(initMessages(&m_messages, 1, m_out, nullptr, lookupTexts), 0);
    QCOMPARE(createCompilerMessages(&m_compilerMessages, &m_messages, recordingSink, nullptr), 0);
    QCOMPARE(initConstantTable(&m_constants, nullptr, nullptr, &m_messages), 0);
    // Defines K5 as 5, the one constant the descriptions can use as a length; KX stays undefined
    // for the row about an unknown constant.
    m_constants.add(&m_constants, m_trees->node(VLS_CONST, "const", { name("K5"), m_trees->node(VL_POS_INT_LITERAL, "5") }),
                    nullptr);
    // Name and letter come back as "typen.vlt:s" in each expected message.
    qstrcpy(m_source.name, "typen.vlt");
    m_source.kindLetter = 's';
    QCOMPARE(createTypeTable(&m_types, &m_current, &m_constants.valueAccess, &m_messages, m_compilerMessages,
                             lookupRecordDesignator, oneElement, &m_registered, registerText),
             0);
}

// Releases in reverse order of creation, the type table first because it was built on the others,
// and the trees last.
void TstVeltTypeTable::cleanup()
{
    m_types->release(m_types);
    m_constants.release(&m_constants);
    m_compilerMessages->release(m_compilerMessages);
    m_trees.reset();
}

// Positions count from 1 and each field starts where the one before it ends: 10 bytes put b at 11,
// 4 more put c at 15, and its 2 bytes end the structure at 16.
void TstVeltTypeTable::structureLaysOutFieldsInOrder()
{
    QCOMPARE(m_types->defineType(m_types, definition("T", structure({ field("a", fixed({ "X", "10" })),
                                                                     field("b", fixed({ "B", "4" })),
                                                                     field("c", fixed({ "X", "2" })) }), 3)),
             0);
    VeltType *type = named("T");
    QVERIFY(type);
    QCOMPARE(type->length, 16);
    QCOMPARE(type->line, 3);
    QCOMPARE(type->number, 0);
    QCOMPARE(type->unused, -1);
    QCOMPARE(type->source, &m_source);
    QCOMPARE(fieldOf(type, 0)->position, 1);
    QCOMPARE(fieldOf(type, 1)->position, 11);
    QCOMPARE(fieldOf(type, 2)->position, 15);
    QCOMPARE(fieldOf(type, 1)->totalLength, 4);
    QCOMPARE(fieldOf(type, 1)->type.descriptor.position, 11);
    QVERIFY(s_messages.isEmpty());
}

// Both alternatives start at 5, right after the 4 bytes of head. The longer one takes 12 bytes, so
// tail starts at 5 + 12 = 17 and the whole is 17 bytes long. The two alternatives add one field
// each to the flat list, which makes four.
void TstVeltTypeTable::unionTakesTheRoomOfItsLargestAlternative()
{
    pANTLR3_BASE_TREE group = m_trees->node(VLS_UNION, "union", { structure({ field("u8", fixed({ "X", "8" })) }),
                                                                  structure({ field("u12", fixed({ "X", "12" })) }) });
    QCOMPARE(m_types->defineType(m_types, definition("U", structure({ field("head", fixed({ "X", "4" })), group,
                                                                     field("tail", fixed({ "X", "1" })) }))),
             0);
    VeltType *type = named("U");
    QCOMPARE(type->fields->count, 4u);
    QCOMPARE(fieldOf(type, 1)->position, 5);
    QCOMPARE(fieldOf(type, 2)->position, 5);
    QCOMPARE(fieldOf(type, 3)->position, 17);
    QCOMPARE(type->length, 17);
}

void TstVeltTypeTable::descriptions_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("allocated");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QString>("messages");

    // descriptor: letter length decimals / display letter, length, decimals
    QTest::newRow("B without length is a signed 4-byte number") << QStringList{ "B" } << false << "B4,0/G11,0" << "";
    QTest::newRow("X with a constant length") << QStringList{ "X", "K5" } << false << "X5,0/X5,0" << "";
    QTest::newRow("9 shows as H") << QStringList{ "9", "6", "2" } << false << "96,2/H6,2" << "";
    QTest::newRow("unsigned binary of 8 bytes") << QStringList{ "L", "8" } << false << "L8,0/H20,0" << "";
    QTest::newRow("signed binary of 2 bytes") << QStringList{ "M", "2" } << false << "M2,0/G6,0" << "";
    // The rows with an E message still expect a filled descriptor, since describeField reports the
    // error and goes on.
    QTest::newRow("binary of 3 bytes has no picture")
        << QStringList{ "B", "3" } << false << "B3,0/G21,0"
        << "E typen.vlt:s 1:1 In der Feldbeschreibung fehlt die Feldbeschreibung für das Bild für die angegebene "
           "Länge im Satz: VLV_FELDBES";
    QTest::newRow("a letter without a picture")
        << QStringList{ "Z", "3" } << false << "Z3,0/X1,0"
        << "E typen.vlt:s 1:1 In der Feldbeschreibung fehlt die Feldbeschreibung für das Bild: VLV_FELDBES";
    QTest::newRow("a letter without length")
        << QStringList{ "X" } << false << "X1,0/X1,0"
        << "E typen.vlt:s 1:1 In der Feldbeschreibung fehlt die Länge im Satz: VLV_FELDBES";
    QTest::newRow("no letter at all")
        << QStringList{} << false << "X1,0/X1,0"
        << "E typen.vlt:s 1:1 Bei der Feldbeschreibung muss mindestens ein zwcc-Typ angegeben werden.";
    // Two messages are expected, in this order; the test joins them with a bar.
    QTest::newRow("r with decimals warns and is laid out")
        << QStringList{ "r", "8", "2" } << false << "r8,2/X1,0"
        << "W typen.vlt:s 1:1 Datentyp r oder R: In Satzbeschreibung Anzahl Kommastellen 0! r 2|"
           "E typen.vlt:s 1:1 In der Feldbeschreibung fehlt die Feldbeschreibung für das Bild: VLV_FELDBES";
    QTest::newRow("full display") << QStringList{ "P", "8", "2", "G", "12", "2" } << false << "P8,2/G12,2" << "";
    QTest::newRow("display letter only: length and decimals 0")
        << QStringList{ "P", "8", "2", "G" } << false << "P8,2/G0,0" << "";
    QTest::newRow("display without decimals: decimals 0")
        << QStringList{ "P", "8", "2", "G", "12" } << false << "P8,2/G12,0" << "";
    // The escape ends after three octal digits, so this is the character 1 followed by "0,0".
    // Character 1 stands for a display letter that was left at 0.
    QTest::newRow("unknown constant as length")
        << QStringList{ "X", "KX" } << false << "X0,0/\0010,0"
        << "E typen.vlt:s 1:1 Fehler in der Feldbeschreibung: Unbekannte Konstante: KX";
    QTest::newRow("allocated X") << QStringList{ "X" } << true << "X0,0/X0,0" << "";
    QTest::newRow("allocated 9 is refused")
        << QStringList{ "9" } << true << "90,0/\0010,0"
        << "E typen.vlt:s 1:1 Variable Feldlänge ist nur für X und W erlaubt: 9";
}

// Runs one row through describeField. The return value is 0 even in the rows with messages: a
// faulty description is reported through the sink, not through the result.
void TstVeltTypeTable::descriptions()
{
    QFETCH(QStringList, parts);
    QFETCH(bool, allocated);
    QFETCH(QString, descriptor);
    QFETCH(QString, messages);
    FieldDescriptor result {};
    int32_t kind = -1;
    pANTLR3_BASE_TREE node = fixed(parts, allocated ? VELT_NODE_FELDZWCC_ALLOC : VELT_NODE_FELDZWCC_FIX);
    veltNodeToken(node)->setLine(veltNodeToken(node), 1);
    QCOMPARE(m_types->describeField(m_types, &kind, &result, node, 7), 0);
    QCOMPARE(kind, allocated ? 1 : 0);
    // The position passed in comes back unchanged; 7 tells it apart from a default of 0 or 1.
    QCOMPARE(result.position, 7);
    QCOMPARE(result.isSet, 1);
    // -1 means that the description has no texts. It cannot be 0, because 0 is the slot of the
    // first registered text.
    QCOMPARE(result.firstText, -1);
    const QString got = QStringLiteral("%1%2,%3/%4%5,%6")
                            .arg(QChar(result.typeLetter ? result.typeLetter : 1))
                            .arg(result.length)
                            .arg(result.decimals)
                            .arg(QChar(result.displayLetter ? result.displayLetter : 1))
                            .arg(result.displayLength)
                            .arg(result.displayDecimals);
    QCOMPARE(got, descriptor);
    QCOMPARE(s_messages.join('|'), messages);
}

// Trees of the wrong shape make the call itself fail with 2000, unlike the faulty descriptions
// above. The four cases are a name in place of a description, a description without content, a
// definition without fields and a field without a type.
void TstVeltTypeTable::descriptionOfUnexpectedShapeIsRefused()
{
    FieldDescriptor result {};
    int32_t kind = -1;
    QCOMPARE(m_types->describeField(m_types, &kind, &result, name("x"), 1), 2000);
    QCOMPARE(m_types->describeField(m_types, &kind, &result, m_trees->node(VELT_NODE_FELDBES, "VLV_FELDBES"), 1), 2000);
    QCOMPARE(m_types->defineType(m_types, m_trees->node(VLS_DEF, "def", { name("T") })), 2000);
    QCOMPARE(m_types->defineType(m_types, definition("T", structure({ m_trees->node(VELT_NODE_TYPDEKL, "VLV_TYPDEKL",
                                                                                     { name("a") }) }))),
             2000);
}

void TstVeltTypeTable::fieldTextsAreRegistered()
{
    pANTLR3_BASE_TREE node = fixed({ "X", "3" });
    // The texts are a second child of the description, beside the letter and length, and not part
    // of them.
    node->addChild(node, m_trees->node(VELT_NODE_FELDTEXTE, "VLV_FELDTEXTE",
                                      { m_trees->node(VL_STRING_LITERAL, "'Name'"),
                                        m_trees->node(VL_STRING_LITERAL, "'Hilfe'") }));
    FieldDescriptor result {};
    int32_t kind = -1;
    QCOMPARE(m_types->describeField(m_types, &kind, &result, node, 1), 0);
    QCOMPARE(result.firstText, 0);
    QCOMPARE(result.secondText, 1);
    // The texts reach the registry with their quotes, just as they stand in the tree.
    QCOMPARE(m_registered, QStringList({ "'Name'", "'Hilfe'" }));
}

// A second definition of a name is reported but not dropped: it joins the list of types as number
// 1 with its own length of 2, while the look-up by name keeps giving the first type with length 1.
void TstVeltTypeTable::typeDefinedTwice()
{
    QCOMPARE(m_types->defineType(m_types, definition("T", structure({ field("a", fixed({ "X", "1" })) }))), 0);
    QCOMPARE(m_types->defineType(m_types, definition("T", structure({ field("b", fixed({ "X", "2" })) }), 9)), 0);
    QCOMPARE(s_messages, QStringList({ "E typen.vlt:s 9:3 Ein Typ mit diesem Namen ist bereits definiert: T" }));
    QCOMPARE(m_types->types->count, 2u);
    auto *second = static_cast<VeltType *>(m_types->types->get(m_types->types, 1));
    QCOMPARE(second->number, 1);
    QCOMPARE(second->length, 2);
    QCOMPARE(named("T")->length, 1);
}

void TstVeltTypeTable::namedStructuresAndRecordDesignators()
{
    // Inner has to be defined before Outer, since a field's type name is looked up among the types
    // known so far.
    QCOMPARE(m_types->defineType(m_types, definition("Inner", structure({ field("x", m_trees->node(VELT_NODE_FELDBES,
        "VLV_FELDBES", { m_trees->node(VELT_NODE_FELDZWCC_ALLOC, "VLV_FELDZWCC_ALLOC",
                                       { m_trees->node(VL_EINZELBUCHSTABE, "X") }) })) }))),
             0);
    QCOMPARE(named("Inner")->hasVariableLength, 1);
    pANTLR3_BASE_TREE parameters = m_trees->node(VELT_NODE_RUMPF_PARAMETER_LISTE, "VLV_RUMPF_PARAMETER_LISTE",
                                                 { name("p1"), name("p2") });
    QCOMPARE(m_types->defineType(m_types, definition("Outer", structure({
        field("in", name("Inner")), field("rec", name("Kunde")), field("fp", parameters),
        field("nested", structure({ field("n", fixed({ "X", "3" })) })) }))),
             0);
    VeltType *outer = named("Outer");
    QCOMPARE(fieldOf(outer, 0)->fieldKind, 3);
    // The same object is expected, not a copy.
    QCOMPARE(fieldOf(outer, 0)->type.structure, named("Inner"));
    QCOMPARE(fieldOf(outer, 1)->fieldKind, 4);
    QCOMPARE(QByteArray(static_cast<const char *>(fieldOf(outer, 1)->type.recordDesignator)), QByteArray("Kunde"));
    // The length is the 0 that lookupRecordDesignator sets.
    QCOMPARE(fieldOf(outer, 1)->elementLength, 0);
    QCOMPARE(fieldOf(outer, 2)->fieldKind, 2);
    QCOMPARE(fieldOf(outer, 2)->parameterCount, 2);
    QCOMPARE(fieldOf(outer, 2)->type.descriptor.typeLetter, 'P');
    QCOMPARE(fieldOf(outer, 2)->type.descriptor.displayLength, 10);
    QCOMPARE(fieldOf(outer, 3)->fieldKind, 3);
    // Position 5 means that the three fields before it take 4 bytes together; the 3 bytes of
    // nested then bring the total to 7.
    QCOMPARE(fieldOf(outer, 3)->position, 5);
    // A structure written in place gets a type record too, with an empty name.
    QCOMPARE(fieldOf(outer, 3)->type.structure->name[0], '\0');
    QCOMPARE(outer->length, 7);
    // Outer has no allocated field of its own; the mark comes up from Inner through the field
    // "in".
    QCOMPARE(outer->hasVariableLength, 1);
    QCOMPARE(m_types->isBinaryType('B'), 1);
    QCOMPARE(m_types->isBinaryType('X'), 0);
}

void TstVeltTypeTable::iteratorWalksEveryBucket()
{
    pANTLR3_HASH_TABLE table = antlr3HashTableNew(5);
    HashTableIterator *iterator = createHashTableIterator(table);
    QVERIFY(!iterator->hasNext(iterator));
    iterator->release(iterator);

    // Keys by hash: find one of the last bucket and two of one bucket.
    QStringList keys;
    // The keys are simply k0 to k5. Six keys in five buckets force at least two into the same
    // bucket, whatever the hash gives, so the walk has to follow a chain.
    for (int i = 0; keys.size() < 6; ++i)
        keys << QStringLiteral("k%1").arg(i);
    QList<QByteArray> stored;
    for (const QString &key : keys)
        stored << key.toLatin1();
    for (QByteArray &key : stored)
        table->put(table, key.data(), key.data(), nullptr);
    QStringList walked;
    iterator = createHashTableIterator(table);
    while (iterator->hasNext(iterator)) {
        // next has to come before value and key, which then refer to the entry just stepped to.
        iterator->next(iterator);
        walked << QString::fromLatin1(static_cast<const char *>(iterator->value(iterator)));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(iterator->key(iterator)->key.sKey)), walked.last().toLatin1());
    }
    iterator->release(iterator);
    // The walk follows the buckets, not the order of insertion, so the names are compared as sets.
    // The size is checked first because a set would hide an entry visited twice.
    QCOMPARE(walked.size(), keys.size());
    QCOMPARE(QSet<QString>(walked.begin(), walked.end()), QSet<QString>(keys.begin(), keys.end()));
    table->free(table);

    // One entry in the last bucket of a table is still found.
    pANTLR3_HASH_TABLE sparse = antlr3HashTableNew(7);
    QByteArray last;
    // Tries x0, x1 and so on, and takes each key out again until one lands in bucket 6, the last
    // of seven. The table then holds that single entry, so the result does not depend on which key
    // it was.
    for (int i = 0; last.isEmpty(); ++i) {
        QByteArray key = "x" + QByteArray::number(i);
        sparse->put(sparse, key.data(), nullptr, nullptr);
        if (sparse->buckets[6].entries == nullptr)
            sparse->del(sparse, key.data());
        else
            last = key;
    }
    iterator = createHashTableIterator(sparse);
    // hasNext has to look past six empty buckets here, and after the one entry it must stop at the
    // end of the table.
    QVERIFY(iterator->hasNext(iterator));
    iterator->next(iterator);
    QCOMPARE(iterator->bucket, 6u);
    QVERIFY(!iterator->hasNext(iterator));
    iterator->release(iterator);
    sparse->free(sparse);
}

KRS_TEST_CORE_MAIN(TstVeltTypeTable)
#include "tst_velttypetable.moc"
