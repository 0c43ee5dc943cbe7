/*
 * Builds commands byte by byte, hands them to a RecordFactory and checks the object, the error
 * code and the parent event number that come back. Each test makes its own factory, because a
 * factory remembers the event number of the last graph and gives it to the graph elements that
 * follow. Data tables hold command type, length and expected result, and the matching tests run
 * once per row. Sizes and offsets stand here as plain numbers, so a wrong constant in the factory
 * cannot confirm itself.
 */
#include "krstest.h"

#include "records/zwqobject.h"
#include "service/network/recordfactory.h"
#include "view/elements/gknopf.h"
#include "view/elements/graf.h"

#include <QtEndian>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

class TstRecordFactory : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the function with the _data suffix first and then runs the test of the same
    // name once per row, so the two names must stay in step.
    void groupsAndNumbers_data();
    void groupsAndNumbers();
    void parentEventNumber_data();
    void parentEventNumber();
    void graphElementsFollowTheLastGraph();
    void elementsKnowContextAndApplication();
};

namespace {

// A command in storage of exactly lenc bytes, so that reading past it is caught by ASan.
struct Command
{
    std::vector<char> bytes;

    // At least 8 bytes are allocated so that the header fits even for a smaller lenc: bytes 0 to 3
    // hold the length in little-endian order, byte 4 the group and byte 5 the number. The rest
    // stays zero until put32 or put8 fills it.
    Command(char group, quint8 number, int lenc) : bytes(size_t(std::max(lenc, 8)), '\0')
    {
        qToLittleEndian<quint32>(quint32(lenc), bytes.data());
        bytes[4] = group;
        bytes[5] = char(number);
    }
    Command &put32(int offset, quint32 value)
    {
        // A value that would cross the end is dropped whole: with 22 bytes, offset 20 would need
        // 24, so nothing is written. Tests can therefore name an offset beyond a short command.
        if (offset + 4 <= int(bytes.size()))
            qToLittleEndian<quint32>(value, bytes.data() + offset);
        return *this;
    }
    Command &put8(int offset, quint8 value)
    {
        if (offset < int(bytes.size()))
            bytes[size_t(offset)] = char(value);
        return *this;
    }
};

// typeid looks at the object behind the base pointer and yields its derived class. __cxa_demangle
// returns a malloc'ed buffer, hence free as the deleter. On failure the result is an empty string,
// which matches no row that expects an object.
QString className(const ZWQobject *object)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(*object).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? QString::fromLatin1(name.get()) : QString();
}

// The factory gets just a pointer and has to take the length from the command's first four bytes.
// Starting at -1 shows whether it set the code at all, since success is 0. The caller owns the
// result.
std::unique_ptr<ZWQobject> create(RecordFactory &factory, const Command &command, int *error)
{
    *error = -1;
    return std::unique_ptr<ZWQobject>(factory.createPackage(command.bytes.data(), error));
}

} // namespace

void TstRecordFactory::groupsAndNumbers_data()
{
    // Rows must stream their values in this column order and with exactly these types; QtTest
    // aborts on a type mismatch.
    QTest::addColumn<char>("group");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("byte18");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("object");

    // byte18 comes last so that it can have a default, but it is streamed before the error to
    // match the columns.
    auto row = [](const char *name, char group, int number, int size, int error, const char *object,
                  int byte18 = 0) {
        QTest::newRow(name) << group << number << size << byte18 << error << QString::fromLatin1(object);
    };
    row("a/3", 'a', 3, 88, 0, "ZWQbcasinit");
    row("a/4", 'a', 4, 336, 0, "ZWQbcaslogin");
    // 217 is expected where the group has other numbers that yield an object, 218 at the end of
    // the table where the group itself is unknown.
    row("a/1 is only sent", 'a', 1, 96, 217, "");
    row("a/2 is only sent", 'a', 2, 768, 217, "");
    row("a/5 has no record", 'a', 5, 64, 217, "");
    row("b/4", 'b', 4, 2328, 0, "ZWQbfsize");
    row("b/6 beyond the group", 'b', 6, 16, 217, "");
    row("c/5", 'c', 5, 584, 0, "ZWQbccfile");
    row("c/1 is only sent", 'c', 1, 612, 217, "");
    row("c/7 is only sent", 'c', 7, 32, 217, "");
    row("d/1", 'd', 1, 16384, 0, "ZWQbcddata");
    row("d/2", 'd', 2, 16384, 0, "ZWQbcdfile");
    row("f/2 is reserved", 'f', 2, 64, 217, "");
    row("f/8", 'f', 8, 13240, 0, "ZWQflist");
    row("f/12", 'f', 12, 4120, 0, "ZWQfvlist");
    row("f/19 beyond the group", 'f', 19, 64, 217, "");
    row("f/0", 'f', 0, 64, 217, "");
    row("g/9", 'g', 9, 288, 0, "ZWQglayout");
    row("g/28", 'g', 28, 72, 0, "ZWQbcgrafel");
    row("g/29 beyond the group", 'g', 29, 72, 217, "");
    row("i/2 beyond the group", 'i', 2, 144, 217, "");
    row("s/14 beyond the group", 's', 14, 64, 217, "");
    row("w/1", 'w', 1, 3128, 0, "ZWQbcwwin");
    row("w/2", 'w', 2, 24, 0, "ZWQwlayout");
    row("w/3", 'w', 3, 152, 0, "ZWQwcur");
    row("w/4 beyond the group", 'w', 4, 24, 217, "");
    row("f/9 list row", 'f', 9, 2076, 0, "ZWQbcflistfktItem");
    const struct { int number; int size; const char *element; } elements[] = {
        {2, 784, "GKnopf"}, {4, 96, "GRect"},    {6, 112, "GRahm"},     {8, 104, "GSym"},
        {10, 2392, "GText"}, {11, 832, "GFeld"},  {13, 8520, "Gtlist"},  {14, 304, "GStfeld"},
        {15, 344, "GBild"},  {17, 1760, "GChart"}, {19, 136, "GUhr"},    {21, 104, "GSvg"},
        {22, 16112, "GLinie"}, {23, 104, "GIcon"}, {26, 14456, "GPath"}, {27, 72, "Graf"},
    };
    for (const auto &e : elements) {
        const QByteArray name = "g/" + QByteArray::number(e.number) + " element";
        row(name.constData(), 'g', e.number, e.size, 0, e.element);
    }
    row("i/1 client configuration", 'i', 1, 144, 0, "KrsCon");
    row("s/2 element design", 's', 2, 648, 0, "DesignModel");
    row("s/3 colours", 's', 3, 1628, 0, "ColorModel");
    row("s/4 fonts", 's', 4, 1016, 0, "FontModel");
    row("s/5 buttons", 's', 5, 304, 0, "ButtonModel");
    row("s/9 program design", 's', 9, 6312, 0, "SpecialAppModel");
    row("s/12 key definitions", 's', 12, 6512, 0, "KeyModel");
    // This group also yields the design models above, so the group letter alone does not decide
    // between a plain record and a model.
    row("s/1 stays a record", 's', 1, 528, 0, "ZWQbcsreply");
    row("g/5 stays a record", 'g', 5, 352, 0, "ZWQbcgregler");
    // For s/8 the class depends on byte 18 of the command: 4, 6, 7 and 9 select a special class, 6
    // and 9 the same one, while 5 and 8 end at ZWQbcsdata.
    row("s/8 kind 4", 's', 8, 16384, 0, "ZWQsdataEDF", 4);
    row("s/8 kind 6", 's', 8, 16384, 0, "ZWQsdataFKT", 6);
    row("s/8 kind 9", 's', 8, 16384, 0, "ZWQsdataFKT", 9);
    row("s/8 kind 7", 's', 8, 16384, 0, "ZWQsdataCSB", 7);
    row("s/8 kind 8", 's', 8, 16384, 0, "ZWQbcsdata", 8);
    row("s/8 kind 5", 's', 8, 16384, 0, "ZWQbcsdata", 5);
    // The characters just before 'a' and just after 'z' in ASCII, an upper-case letter and zero
    // test the edges of the letter range.
    for (char group : {'e', 'r', 'h', 'j', 'q', 't', 'u', 'v', 'x', 'z', '`', '{', 'A', '\0'}) {
        const QByteArray name = "group " + QByteArray::number(int(uchar(group)));
        row(name.constData(), group, 2, 368, 218, "");
    }
}

void TstRecordFactory::groupsAndNumbers()
{
    QFETCH(char, group);
    QFETCH(int, number);
    QFETCH(int, size);
    QFETCH(int, byte18);
    QFETCH(int, error);
    QFETCH(QString, object);

    RecordFactory factory(nullptr, 1);
    int code = -1;
    // The temporary command is gone after this statement while the record is still read below, so
    // the record must not point into the command's bytes. In a command of 16 bytes, such as b/6,
    // put8 drops byte 18.
    const auto made = create(factory, Command(group, quint8(number), size).put8(18, quint8(byte18)), &code);
    QCOMPARE(code, error);
    QCOMPARE(made != nullptr, error == 0);
    if (made) {
        QCOMPARE(className(made.get()), object);
        QCOMPARE(made->cmgr(), group);
        QCOMPARE(int(made->cmd()), number);
        // The rows give each command the full length of its record, so one size serves for both.
        QCOMPARE(made->recordSize(), size);
    }
}

void TstRecordFactory::parentEventNumber_data()
{
    QTest::addColumn<char>("group");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("lenc");
    QTest::addColumn<int>("offset");  // where the command carries the parent event number
    QTest::addColumn<int>("expected");

    // Offsets as the protocol lists them, written here on their own.
    const struct { char group; int number; int size; int offset; } types[] = {
        {'b', 5, 16, 8},      {'d', 2, 16384, 8},  {'f', 1, 1344, 8},    {'f', 4, 624, 20},
        {'f', 5, 3424, 344},  {'f', 6, 4128, 1048}, {'f', 7, 5448, 8},   {'f', 8, 13240, 10160},
        {'f', 9, 2076, 8},    {'f', 10, 16, 12},   {'f', 11, 4032, 952}, {'f', 12, 4120, 12},
        {'f', 13, 276, 8},    {'f', 14, 3400, 320}, {'f', 15, 272, 8},   {'f', 16, 3616, 536},
        {'f', 17, 20, 8},     {'f', 18, 272, 8},   {'g', 1, 32, 20},     {'g', 3, 24, 12},
        {'g', 5, 352, 52},    {'g', 7, 80, 36},    {'g', 9, 288, 52},    {'g', 12, 2328, 12},
        {'g', 16, 560, 8},    {'g', 18, 6432, 8},  {'g', 20, 13848, 8},  {'g', 24, 96, 52},
        {'g', 25, 312, 12},   {'g', 27, 72, 28},   {'s', 7, 816, 8},     {'s', 8, 16384, 8},
        {'s', 10, 848, 20},   {'s', 11, 4024, 16},
    };
    for (const auto &t : types) {
        const QByteArray name = QByteArray(1, t.group) + '/' + QByteArray::number(t.number);
        // The four bytes of the value all differ, so a wrong offset or byte order changes the
        // result.
        QTest::newRow(name.constData()) << t.group << t.number << t.size << t.offset << 0x0A0B0C0D;
    }
    // Types that keep 0, whatever lies at offset 8.
    for (const auto &t : std::vector<std::pair<char, int>>{{'a', 3}, {'b', 1}, {'c', 5}, {'d', 1}, {'f', 3},
                                                           {'s', 1}, {'w', 1}, {'w', 2}}) {
        const QByteArray name = QByteArray(1, t.first) + '/' + QByteArray::number(t.second) + " keeps 0";
        // The command does carry 0x0A0B0C0D at offset 8, so a factory that read the field for
        // these types would fail. d/1 is the counterpart of d/2 above, which does read it.
        QTest::newRow(name.constData()) << t.first << t.second << 3128 << 8 << 0;
    }
    // The field lies in the missing tail of a short command: the record reads it as 0.
    QTest::newRow("f/8 short command") << 'f' << 8 << 1000 << 10160 << 0;
    // Bytes 20 and 21 hold 0x0D and 0x0C and the two missing bytes count as 0, which gives
    // 0x00000C0D.
    QTest::newRow("f/4 field cut in half") << 'f' << 4 << 22 << 20 << 0x0C0D;
    // A long command is cut to the record; the field still comes from the record.
    QTest::newRow("f/4 long command") << 'f' << 4 << 900 << 20 << 0x0A0B0C0D;
}

void TstRecordFactory::parentEventNumber()
{
    QFETCH(char, group);
    QFETCH(int, number);
    QFETCH(int, lenc);
    QFETCH(int, offset);
    QFETCH(int, expected);

    RecordFactory factory(nullptr, 1);
    int error = -1;
    // With f/4 and 22 bytes put32 writes nothing, and the two put8 calls supply the low half.
    // Where the whole field fits, put32 writes the same two bytes again.
    Command command(group, quint8(number), lenc);
    // Whatever part of the field lies inside the command carries its bytes.
    command.put8(offset, 0x0D).put8(offset + 1, 0x0C).put32(offset, 0x0A0B0C0D);
    const auto made = create(factory, command, &error);
    QCOMPARE(error, 0);
    QVERIFY(made);
    QCOMPARE(made->parevnr(), expected);
}

void TstRecordFactory::graphElementsFollowTheLastGraph()
{
    RecordFactory factory(nullptr, 1);
    // Both factories live at the same time, so a cache shared between them would show up below.
    RecordFactory otherConnection(nullptr, 2);
    int error = -1;

    // Before any graph the cache is zero; the element's own bytes do not count.
    QCOMPARE(create(factory, Command('g', 28, 72).put32(28, 555).put32(8, 555), &error)->parevnr(), 0);

    QCOMPARE(create(factory, Command('g', 27, 72).put32(28, 4711), &error)->parevnr(), 4711);
    QCOMPARE(create(factory, Command('g', 28, 72).put32(28, 555), &error)->parevnr(), 4711);
    // Taking the number does not use it up: a second element still gets 4711.
    QCOMPARE(create(factory, Command('g', 28, 72), &error)->parevnr(), 4711);
    QCOMPARE(create(otherConnection, Command('g', 28, 72), &error)->parevnr(), 0);

    QCOMPARE(create(factory, Command('g', 27, 72).put32(28, 99), &error)->parevnr(), 99);
    QCOMPARE(create(factory, Command('g', 28, 72), &error)->parevnr(), 99);

    // A short graph record fills the cache from its zero-completed record.
    QCOMPARE(create(factory, Command('g', 27, 20), &error)->parevnr(), 0);
    // The result is 0 and not 99, because a graph without a number replaces the remembered value
    // too.
    QCOMPARE(create(factory, Command('g', 28, 72), &error)->parevnr(), 0);
    QCOMPARE(error, 0);
}

void TstRecordFactory::elementsKnowContextAndApplication()
{
    // The elements only keep the context here; any address serves as its token.
    QObject token;
    // The address is just stored and compared. Elements that used their context while being
    // created would need a real GlobalContext here.
    auto *context = reinterpret_cast<GlobalContext *>(&token);
    RecordFactory factory(context, 7);
    int error = -1;

    const auto button = create(factory, Command('g', 2, 784), &error);
    auto *knopf = dynamic_cast<GKnopf *>(button.get());
    QVERIFY(knopf);
    QCOMPARE(knopf->context(), context);
    QCOMPARE(knopf->appId(), 7);

    QObject otherToken;
    // The new context applies to the graph created next, while the application number stays 7.
    factory.setContext(reinterpret_cast<GlobalContext *>(&otherToken));
    const auto graph = create(factory, Command('g', 27, 72), &error);
    auto *graf = dynamic_cast<Graf *>(graph.get());
    QVERIFY(graf);
    QCOMPARE(graf->context(), reinterpret_cast<GlobalContext *>(&otherToken));
    QCOMPARE(graf->appId(), 7);
}

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included here, after
// the declaration.
KRS_TEST_CORE_MAIN(TstRecordFactory)
#include "tst_recordfactory.moc"
