/*
 * Tests the table of source files: adding texts, reading includes below one folder, listing them,
 * and compiling a record through lexer, parser and the making of its compiler. init() gives each
 * test a new message fixture, temporary folder and table. Results are checked by the returned
 * number, by the message in the fixture's out buffer, and by the errors its sinks collected in
 * reported and recognized. The files of a table share one abort code, so an error in one can end
 * the run for the next.
 */
#include "krstest.h"

#include "veltlibrary.h"
#include "veltmessagefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// While true, the factory below returns null. It is set around a single compile() call and must be
// false for every other one, as the flag outlives the test.
bool failTreeNodeStreams = false;

} // namespace

// Stands in for the runtime's tree node stream factory so that a test can let it fail as when
// memory runs out; otherwise the runtime's own makes the stream.
extern "C" pANTLR3_COMMON_TREE_NODE_STREAM antlr3CommonTreeNodeStreamNewTree(pANTLR3_BASE_TREE tree,
                                                                            ANTLR3_UINT32 hint)
{
    using Factory = pANTLR3_COMMON_TREE_NODE_STREAM (*)(pANTLR3_BASE_TREE, ANTLR3_UINT32);
    // RTLD_NEXT finds the definition that follows this one in the search order; calling the
    // function by its name would recurse. The lookup runs once, at the first call.
    static const auto runtime = reinterpret_cast<Factory>(dlsym(RTLD_NEXT, "antlr3CommonTreeNodeStreamNewTree"));
    return failTreeNodeStreams ? nullptr : runtime(tree, hint);
}

class TstVeltSourceFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameNameTwiceKeepsTheFirst();
    void includeIsReadOnceBelowTheFolder();
    void refusedIncludes_data();
    void refusedIncludes();
    void fifoIsRefusedWithoutWaiting();
    void tooLargeFileIsRefused();
    void withoutIncludeFolderNothingIsRead();
    void listIncludes();
    void compileLexesAndParses();
    void lexerErrorsTheSinkLetsPassLeaveTheCompileAtZero();
    void firstNonZeroAnswerAbortsTheRun();
    void unclosedCommentIsReportedAtItsStart();
    void compilerThatCannotBeMadeGivesTheMemoryFailure();

private:
    // Texts are handed over as malloc memory: an accepted one belongs to its record (ownsText is
    // 1), a refused one stays with the caller, who must free it.
    static char *copy(const char *text) { return strdup(text); }
    SourceFileRecord *addSource(const char *name, const char *text, int32_t kind = VELT_KIND_SOURCE)
    {
        SourceFileRecord *record = nullptr;
        // addText takes no kind, so it is passed through the table's default, which stays set for
        // later additions.
        m_table->defaultKind = kind;
        const int result = m_table->addText(m_table, nullptr, nullptr, &record, copy(text),
                                            static_cast<uint32_t>(std::strlen(text)), name, name, nullptr);
        return result == 0 ? record : nullptr;
    }
    void writeFile(const QString &name, const QByteArray &content)
    {
        // Closing at the end of the scope flushes the content, so the table can read it once this
        // returns.
        QFile file(m_folder->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    std::unique_ptr<VeltMessageFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    // The test object lives through all tests, so after the first one this holds what the previous
    // test left, such as 7 from an aborted run. Making a table must set it to 0, which init()
    // checks.
    int32_t m_abortCode = -1;
    SourceFileTable *m_table = nullptr;
};

void TstVeltSourceFiles::init()
{
    m_fixture = std::make_unique<VeltMessageFixture>();
    m_folder = std::make_unique<QTemporaryDir>();
    QCOMPARE(newSourceFileTable(&m_table, &m_fixture->messages, m_fixture->compilerMessages, &m_abortCode), 0);
    QCOMPARE(m_abortCode, 0);
    QCOMPARE(sourceFileTableSetIncludeFolder(m_table, m_folder->path().toLocal8Bit().constData()), 0);
}

void TstVeltSourceFiles::cleanup()
{
    // The table was given pointers to the fixture's messages and to m_abortCode, so it is released
    // while the fixture still exists.
    m_table->release(m_table);
    m_folder.reset();
    m_fixture.reset();
}

void TstVeltSourceFiles::sameNameTwiceKeepsTheFirst()
{
    SourceFileRecord *first = addSource("a.vlt", "x");
    QVERIFY(first);
    QCOMPARE(first->kindLetter, 's');
    QCOMPARE(first->ownsText, 1);
    char *second = copy("y");
    // Starts as a non-null value that is never dereferenced, so that the check below proves a
    // refusal sets the result to null.
    SourceFileRecord *record = reinterpret_cast<SourceFileRecord *>(1);
    QCOMPARE(m_table->addText(m_table, nullptr, nullptr, &record, second, 1, "a.vlt", "", nullptr), 94);
    QVERIFY(!record);
    std::free(second);  // the caller keeps a refused text
    QVERIFY(QByteArray(m_fixture->out).startsWith("(94) Fehler vom Compiler-Framework, doppelter Hash-Wert: "));
    QCOMPARE(m_table->contains(m_table, "a.vlt"), 1);
    QCOMPARE(m_table->contains(m_table, "b.vlt"), 0);
    QCOMPARE(QByteArray(first->text), QByteArray("x"));
}

void TstVeltSourceFiles::includeIsReadOnceBelowTheFolder()
{
    writeFile("inc.vlt", "var a;");
    QVERIFY(QDir(m_folder->path()).mkdir("sub"));
    writeFile("sub/deep.vlt", "x");
    SourceFileRecord *parent = addSource("main.vlt", "include 'inc.vlt';");
    SourceFileRecord *include = nullptr;
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &include, "inc.vlt", parent), 0);
    QVERIFY(include);
    QCOMPARE(include->kind, 2);
    QCOMPARE(include->kindLetter, 'i');
    QCOMPARE(include->length, 6u);
    QCOMPARE(QByteArray(include->text), QByteArray("var a;"));
    // The stored path is the canonical one, with links resolved, which matters where the temporary
    // folder itself lies behind a link.
    QCOMPARE(QString::fromLocal8Bit(include->path), QDir(m_folder->path()).canonicalPath() + "/inc.vlt");
    SourceFileRecord *again = nullptr;
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &again, "inc.vlt", parent), 0);
    // The second request gives the same record instead of reading again, so the table still counts
    // two: main.vlt and inc.vlt.
    QCOMPARE(again, include);
    QCOMPARE(m_table->records->size(m_table->records), 2u);
    // Windows separators in a name are folder separators here.
    SourceFileRecord *deep = nullptr;
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &deep, "sub\\deep.vlt", parent), 0);
    QCOMPARE(QByteArray(deep->text), QByteArray("x"));
}

void TstVeltSourceFiles::refusedIncludes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");

    QTest::newRow("missing file") << "missing.vlt" << ENOENT;
    QTest::newRow("absolute path outside") << "/etc/hostname" << EACCES;
    QTest::newRow("relative path leaving the folder") << "../outside.vlt" << EACCES;
    // The link itself lies in the folder, so the refusal has to come from where it leads, not from
    // its name.
    QTest::newRow("link to a file outside") << "link.vlt" << EACCES;
    QTest::newRow("a folder") << "sub" << EINVAL;
}

void TstVeltSourceFiles::refusedIncludes()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QTemporaryDir outside;
    QFile outsideFile(outside.filePath("secret.vlt"));
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.write("geheim");
    outsideFile.close();
    QVERIFY(QFile::link(outsideFile.fileName(), m_folder->filePath("link.vlt")));
    QVERIFY(QDir(m_folder->path()).mkdir("sub"));
    // This file really exists one level up, so "../outside.vlt" must fail with EACCES for its
    // place and cannot pass as a missing file.
    QFile sibling(m_folder->path() + "/../outside.vlt");
    QVERIFY(sibling.open(QIODevice::WriteOnly));
    sibling.close();

    SourceFileRecord *record = reinterpret_cast<SourceFileRecord *>(1);
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &record, name.toLocal8Bit().constData(), nullptr), 45);
    sibling.remove();
    QVERIFY(!record);
    const QString out = QString::fromUtf8(m_fixture->out);
    QVERIFY2(out.startsWith(QStringLiteral("(45) Fehler beim Öffnen der Abfrage/des Include, errno=%1: %2, ")
                                .arg(error)
                                .arg(QString::fromLocal8Bit(std::strerror(error)))),
             qPrintable(out));
    // The message names the path as it was put together, not resolved: "../outside.vlt" appears as
    // the folder followed by "/../outside.vlt". An absolute name appears unchanged.
    QVERIFY2(out.endsWith(name.startsWith('/') ? name : m_folder->path() + '/' + name), qPrintable(out));
    QCOMPARE(m_table->records->size(m_table->records), 0u);
}

void TstVeltSourceFiles::fifoIsRefusedWithoutWaiting()
{
    const QByteArray fifo = m_folder->filePath("pipe.vlt").toLocal8Bit();
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    SourceFileRecord *record = nullptr;
    // Opening a FIFO for reading normally blocks until a writer opens it, and there is none here:
    // a plain blocking open would hang the test. It gets EINVAL, like a folder.
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &record, "pipe.vlt", nullptr), 45);
    QVERIFY(QByteArray(m_fixture->out).contains(QByteArray("errno=") + QByteArray::number(EINVAL)));
}

void TstVeltSourceFiles::tooLargeFileIsRefused()
{
    writeFile("big.vlt", QByteArray(11, 'x'));
    writeFile("fits.vlt", QByteArray(10, 'x'));
    // The limit is inclusive: 11 bytes are refused with 171, 10 bytes are read.
    m_table->maxFileSize = 10;
    SourceFileRecord *record = nullptr;
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &record, "big.vlt", nullptr), 171);
    QCOMPARE(QString::fromUtf8(m_fixture->out),
             QStringLiteral("(171) Die Datei ist zu lang, Ist/Max/Pfad: 11/10/%1/big.vlt").arg(m_folder->path()));
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &record, "fits.vlt", nullptr), 0);
    QCOMPARE(record->length, 10u);
}

void TstVeltSourceFiles::withoutIncludeFolderNothingIsRead()
{
    writeFile("inc.vlt", "x");
    // A file is no include folder, so the answer is -1. The folder set by init() does not stay in
    // force either: the existing file inside it is then refused with EACCES.
    QCOMPARE(sourceFileTableSetIncludeFolder(m_table, m_folder->filePath("inc.vlt").toLocal8Bit().constData()), -1);
    SourceFileRecord *record = nullptr;
    const QByteArray path = m_folder->filePath("inc.vlt").toLocal8Bit();
    QCOMPARE(m_table->addFile(m_table, nullptr, nullptr, &record, path.constData(), nullptr), 45);
    QVERIFY(QByteArray(m_fixture->out).contains(QByteArray("errno=") + QByteArray::number(EACCES)));
}

void TstVeltSourceFiles::listIncludes()
{
    FILE *stream = std::tmpfile();
    QCOMPARE(m_table->listIncludes(m_table, stream, "liste"), 0);
    // Without includes nothing is written, not even an empty line.
    QCOMPARE(std::ftell(stream), 0L);
    writeFile("inc.vlt", "x");
    addSource("main.vlt", "x");
    SourceFileRecord *include = nullptr;
    QCOMPARE(m_table->findOrReadInclude(m_table, nullptr, nullptr, &include, "inc.vlt", nullptr), 0);
    QCOMPARE(m_table->listIncludes(m_table, stream, "liste"), 0);
    std::rewind(stream);
    char line[600] = "";
    QVERIFY(std::fgets(line, sizeof line, stream));
    QCOMPARE(QString::fromLocal8Bit(line), QStringLiteral("inc:%1\n").arg(include->path));
    // main.vlt was added as a source, so the include gives the only line.
    QVERIFY(!std::fgets(line, sizeof line, stream));
    std::fclose(stream);

    // Writing to a stream opened for reading fails, which brings about the write error without a
    // full disk.
    FILE *readOnly = std::fopen("/dev/null", "r");
    QCOMPARE(m_table->listIncludes(m_table, readOnly, "liste"), 174);
    QVERIFY(QByteArray(m_fixture->out).startsWith("(174) Fehler beim Schreiben der Include-Liste, errno="));
    QVERIFY(QByteArray(m_fixture->out).endsWith(", liste"));
    std::fclose(readOnly);
}

void TstVeltSourceFiles::compileLexesAndParses()
{
    SourceFileRecord *record = addSource("main.vlt", "f(a) { x = 'TODO'; return; } // TODO\n");
    QCOMPARE(record->compile(record, nullptr, nullptr, nullptr), 0);
    QVERIFY(record->parser);
    QVERIFY(record->lexer);
    QVERIFY(record->treeNodes);
    QVERIFY(record->compiler);
    QCOMPARE(record->lexer->userData, static_cast<void *>(record));
    QCOMPARE(record->lexer->openBraces->count, 1u);
    QCOMPARE(record->lexer->todoMarks->count, 1u);
    // The twelve tokens from f to the closing brace and the comment at the end make 13; white
    // space adds none.
    QCOMPARE(record->tokenStream->tstream->istream->size(record->tokenStream->tstream->istream), 13u);
    QVERIFY(m_fixture->reported.isEmpty());
}

void TstVeltSourceFiles::lexerErrorsTheSinkLetsPassLeaveTheCompileAtZero()
{
    SourceFileRecord *record = addSource("main.vlt", "header() { }\nmain() {\n  $ return; }", VELT_KIND_QUERY);
    // The error is reported, yet the result follows the sink's answer and not the number of
    // errors, so it stays 0.
    QCOMPARE(record->compile(record, nullptr, nullptr, nullptr), 0);
    // The letter d is the one for VELT_KIND_QUERY. Line and column count from 1: the $ follows two
    // spaces on the third line, hence 3:3.
    QCOMPARE(m_fixture->reported, QStringList({ "E main.vlt:d 3:3 Syntax-Fehler" }));
    QCOMPARE(m_fixture->recognized, QStringList({ "main.vlt 24" }));
    QCOMPARE(m_abortCode, 0);
}

void TstVeltSourceFiles::firstNonZeroAnswerAbortsTheRun()
{
    m_fixture->sinkAnswer = 7;
    SourceFileRecord *first = addSource("a.vlt", "$ $");
    SourceFileRecord *second = addSource("b.vlt", "$");
    // Each $ is an error of its own. The sink's answer 7 to the first becomes both the abort code
    // and the result.
    QCOMPARE(first->compile(first, nullptr, nullptr, nullptr), 7);
    QCOMPARE(m_abortCode, 7);
    QCOMPARE(m_fixture->reported.size(), 1);
    // Later errors still reach the raw sink but are not reported.
    QCOMPARE(m_fixture->recognized.size(), 2);
    // b.vlt gets 7 from the shared abort code, and its own error is no longer reported.
    QCOMPARE(second->compile(second, nullptr, nullptr, nullptr), 7);
    QCOMPARE(m_fixture->reported.size(), 1);
}

void TstVeltSourceFiles::unclosedCommentIsReportedAtItsStart()
{
    SourceFileRecord *record = addSource("c.vlt", "a = 1;\nb = 2;\n    /* x", VELT_KIND_INCLUDE);
    QCOMPARE(record->compile(record, nullptr, nullptr, nullptr), 0);
    QCOMPARE(m_fixture->reported,
             QStringList({ "E c.vlt:i 3:5 Syntax-Fehler: Der Kommentar wird nicht geschlossen, Ende bei: 3,9" }));
}

// A parse with errors still tells that memory ran out before the compiler was made, rather than
// that the source has errors.
void TstVeltSourceFiles::compilerThatCannotBeMadeGivesTheMemoryFailure()
{
    // The missing value after "x =" gives one syntax error, so this compile meets both a source
    // error and the failing factory.
    SourceFileRecord *record = addSource("m.vlt", "f() { x = ; return; }");
    failTreeNodeStreams = true;
    const int result = record->compile(record, nullptr, nullptr, nullptr);
    // Reset before the checks, because a failed check leaves the function at once and the flag
    // would stay on for later tests.
    failTreeNodeStreams = false;
    QCOMPARE(m_fixture->reported.size(), 1);
    QCOMPARE(result, 44);
    QVERIFY(!record->compiler);
    QVERIFY2(QByteArray(m_fixture->out).startsWith("(44) Kein Speicher mehr verfügbar."), m_fixture->out);
}

KRS_TEST_CORE_MAIN(TstVeltSourceFiles)
#include "tst_veltsourcefiles.moc"
