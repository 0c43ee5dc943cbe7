/*
 * Guards what the parser and the tree compiler produce by hashing one long text per data row and
 * comparing it with a stored SHA-1. benchSource and damaged make the inputs, record turns each
 * input into text with the help of treeText, and the test slot joins the records in a fixed order
 * before hashing. One digest covers the whole text, so a changed byte, a swapped message or a
 * reordered input changes it. The inputs must therefore stay deterministic, and an edit to the
 * generators or the source texts needs new digests.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "veltmessagefixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstring>

// The trees and messages of many sources, whole, empty and damaged, as recorded: how the
// parser makes and keeps its nodes may change, what it builds and reports must not. A source
// of the benchmark's shape goes through every source kind, empty ones and a few hundred damaged
// copies of a smaller one through one kind each, each through the parser alone (its tree as
// text, every message) and through parser and tree compiler (the result tree, every message).
// On a mismatch the whole record is written beside the test for comparison with one written by
// the recorded state.
namespace {

const char BenchBody[] = "f%1(a(A,10), *b(B,4)) {\n"
                         "    var x(B,4), y(A,8);\n"
                         "    x = a + b * 2 - c.d[1];\n"
                         "    if (x > 1 && y <> \"abc\") { y = x /+ \"z\"; }\n"
                         "    for (i, 1, 10) { g(i, x); }\n"
                         "    while (x < 10) { x = x + 1; }\n"
                         "    return x;\n"
                         "}\n";

// Writes the eight-line body once per eight requested lines, with the copy's number in the
// function name: 1000 gives 125 functions, f0 to f124. A remainder is dropped, so 1001 gives the
// same text.
QByteArray benchSource(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines / 8; ++i)
        text += QString::fromLatin1(BenchBody).arg(i).toLatin1();
    return text;
}

const char DamagedBase[] = "header() { 1X = 5; a.b[1] = \"x\"; }\n"
                           "const B = 5;\n"
                           "def T = (a(A,1), b(B,2));\n"
                           "init() { var t(T); t = 'q'; return; }\n"
                           "main() { var n(N,3); n = -1; switch (n) { case 1, B: { n = 2; } default: { rad; } } return; }\n"
                           "g(*p(A,3)) { p = ceil(1.5) /+ \"w\"; if (p <> \"a\" || p >= 2) { return; } else { p = \"b\"; } return; }\n";

// Deterministic damage: removed runs, inserted tokens, repeated runs.
QByteArray damaged(const QByteArray &base, quint32 seed)
{
    // The order and number of these entries belong to the recorded input, because a drawn index
    // picks one of them.
    static const char *const inserted[] = { "(", ")", "{", "}", ";", ",", "[", "]", "=", "if", "x", "1", "\"",
                                            "var ", "return ", "/*", "*/", "'", ".", "while", "[z", "-" };
    QByteArray text = base;
    // Unsigned arithmetic wraps at 32 bits, which keeps the sequence the same on each run. Seed 0
    // starts at 12345; the first draw makes the state 3554416254, shifted right by 8 that is
    // 13884438, and modulo 3 it is 0, so this seed makes a single edit.
    quint32 state = seed * 2654435761u + 12345u;
    auto next = [&state](quint32 bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    const quint32 edits = 1 + next(3);
    for (quint32 e = 0; e < edits; ++e) {
        // The bound must not be 0. Three edits remove at most 12 bytes together, far fewer than
        // DamagedBase holds, so the text cannot run empty here.
        const int at = int(next(quint32(text.size())));
        switch (next(3)) {
        case 0:
            text.remove(at, 1 + int(next(4)));
            break;
        case 1:
            text.insert(at, inserted[next(sizeof inserted / sizeof *inserted)]);
            break;
        default:
            text.insert(at, text.mid(at, 1 + int(next(12))));
            break;
        }
    }
    return text;
}

QByteArray treeText(const void *tree)
{
    pANTLR3_STRING text = veltNodeTreeString(tree);
    // The characters are copied, so the result stays valid after the table that holds the tree is
    // released.
    return text != nullptr && text->chars != nullptr ? QByteArray(reinterpret_cast<const char *>(text->chars))
                                                     : QByteArray("(none)");
}

} // namespace

class TstVeltTreeDigest : public QObject
{
    Q_OBJECT

private slots:
    void treesAndMessagesStayAsRecorded_data();
    void treesAndMessagesStayAsRecorded();

private:
    // Parser alone, then parser and compiler: the trees and every message, as text.
    QByteArray record(const QByteArray &source, int32_t kind)
    {
        QByteArray out = "== kind " + QByteArray::number(kind) + "\n";
        for (bool compile : { false, true }) {
            // Each pass gets its own fixture, table and constants, so messages and error counts of
            // the parser pass cannot show up in the compile pass.
            VeltMessageFixture fixture;
            int32_t abortCode = -1;
            SourceFileTable *table = nullptr;
            ConstantTable constants {};
            if (createSourceFileTable(&table, &fixture.messages, fixture.compilerMessages, &abortCode, kind) != 0
                || initConstantTable(&constants, nullptr, nullptr, &fixture.messages) != 0)
                return out + "(no table)\n";
            SourceFileRecord *file = nullptr;
            if (table->addText(table, nullptr, nullptr, &file, strdup(source.constData()), uint32_t(source.size()),
                               "d.vlt", "d.vlt", nullptr)
                == 0) {
                if (!compile) {
                    // The parser stage runs only after a successful setup; otherwise the tree
                    // stays null and is recorded as "(none)".
                    VeltNode *tree = sourceFileSetupParser(file) == 0 ? veltRunParserStage(file) : nullptr;
                    out += "parse " + treeText(tree) + "\n";
                } else {
                    const int result = file->compile(file, &constants, nullptr, nullptr);
                    out += "compile " + QByteArray::number(result) + " " + treeText(file->resultTree) + "\n";
                }
                out += "errors " + QByteArray::number(veltCountedErrors(file)) + "\n";
            }
            // Messages are written after the tree and even when the text could not be added. They
            // come in two groups, so the order within a group is recorded but not the order
            // between the groups.
            for (const QString &message : qAsConst(fixture.reported))
                out += message.toUtf8() + "\n";
            for (const QString &error : qAsConst(fixture.recognized))
                out += "at " + error.toUtf8() + "\n";
            constants.release(&constants);
            table->release(table);
        }
        return out;
    }
};

void TstVeltTreeDigest::treesAndMessagesStayAsRecorded_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("benchmark source of 1,000 lines") << 0 << QByteArray("48318c71cec86258f9a6ec62514550a5acab1b26");
    QTest::newRow("empty sources and 300 damaged ones") << 1 << QByteArray("614c23813a30bce90e19b9f6767f5a91ceff64b8");
}

void TstVeltTreeDigest::treesAndMessagesStayAsRecorded()
{
    QFETCH(int, set);
    QFETCH(QByteArray, digest);
    QByteArray all;
    if (set == 0) {
        const QByteArray source = benchSource(1000);
        for (int32_t kind : { VELT_KIND_SOURCE, VELT_KIND_INCLUDE, VELT_KIND_QUERY })
            all += record(source, kind);
    } else {
        const QByteArray base(DamagedBase);
        // The undamaged base goes first, so the record also shows what the damaged copies start
        // from.
        all += record(base, VELT_KIND_QUERY);
        for (int32_t kind : { VELT_KIND_SOURCE, VELT_KIND_INCLUDE, VELT_KIND_QUERY }) {
            all += record(QByteArray(), kind);
            all += record(QByteArray("/* only a comment */\n"), kind);
        }
        for (quint32 seed = 0; seed < 300; ++seed) {
            const QByteArray source = damaged(base, seed);
            all += "#### " + source + "\n";
            // The kinds 0, 1 and 2 take turns, which gives each of them 100 of the 300 seeds.
            all += record(source, int32_t(seed % 3));
        }
    }
    const QByteArray made = QCryptographicHash::hash(all, QCryptographicHash::Sha1).toHex();
    if (made != digest) {
        // The file has to be written before the comparison below, because a failing QCOMPARE
        // leaves the function at once.
        QFile file(QDir::current().filePath(QStringLiteral("velttreedigest-%1.txt").arg(set)));
        if (file.open(QIODevice::WriteOnly))
            file.write(all);
        qWarning("all trees and messages written to %s", qPrintable(file.fileName()));
    }
    QCOMPARE(made, digest);
}

KRS_TEST_CORE_MAIN(TstVeltTreeDigest)
#include "tst_velttreedigest.moc"
