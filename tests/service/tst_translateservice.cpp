/*
 * Runs TranslateService over the client, compiler, field conversion and editor tables and over
 * small test tables. A test builds a service from a table name and a path quoted in error
 * messages, loads a language at once with setNewLanguage() or puts it off with
 * setLanguageOnFirstUse(), then reads short texts with tr() and long texts with trl(). Problems
 * come back as showIssue signals, which a QSignalSpy collects; a spy created before the load also
 * sees the load's own errors. The compiler's copy of the texts is tested through
 * copyMessageTable(), in both its member and its static form. The expected issues have type 3 for
 * a table that cannot be used and type 4 for an id without a text.
 */
#include "krstest.h"

#include "service/translateservice.h"

#include <QSignalSpy>

#include <array>
#include <thread>
#include <vector>

#include <cstring>

class TstTranslateService : public QObject
{
    Q_OBJECT

private:
    // The issues a table reported, as (type, text).
    static QList<QPair<int, QString>> issues(const QSignalSpy &spy)
    {
        // The spy keeps every emission as a list of QVariants, so the model has to be unpacked
        // from argument 0. Comparing whole lists checks the number, the order and the text of the
        // issues in one step.
        QList<QPair<int, QString>> result;
        for (const QList<QVariant> &arguments : spy) {
            const auto issue = arguments.at(0).value<InteractionModel>();
            result.append(qMakePair(issue.type(), issue.getText()));
        }
        return result;
    }

private slots:
    void builtInLookups_data();
    void builtInLookups();
    void builtInTablesHoldTheirEntryCount_data();
    void builtInTablesHoldTheirEntryCount();
    void missingIdGivesEmptyTextAndWarning();
    void badTableFiles_data();
    void badTableFiles();
    void headerOnlyTableIsEmpty();
    void pairsAreReadToTheEndOfTheFile();
    void lineEndsAreStrippedOnly_data();
    void lineEndsAreStrippedOnly();
    void reloadingReplacesTheTexts();
    void messageTableCopy();
    void messageTableLanguageMismatch();
    void messageTableFillsMissingEntries();
    void tableReadOnFirstUseHoldsTheSameTexts_data();
    void tableReadOnFirstUseHoldsTheSameTexts();
    void tableReadOnFirstUseFromSeveralThreads();
    void badTableReadOnFirstUseIsReportedOnce();
};

// Language 1 stands for German and 4 for English throughout these rows. The language column is a
// uint, so its values carry the u suffix: QtTest stops with a fatal error when a streamed value
// has another type than its column.
void TstTranslateService::builtInLookups_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<uint>("language");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("longText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("client 178 English short") << "qtkrs.pts" << 4u << 178 << false << "Show 5 more";
    QTest::newRow("client 178 German short") << "qtkrs.pts" << 1u << 178 << false << "Weitere 5 anzeigen";
    // Texts are compared exactly as the table holds them. The blank at the front belongs to the
    // text, and a lookup that trimmed would fail here and in the editor row with the padded
    // shortcut.
    QTest::newRow("client 178 German long keeps leading blank")
        << "qtkrs.pts" << 1u << 178 << true << " Die nächsten fünf Meldungen anzeigen";
    // A language number without a table of its own is no error: 7 gives the same text as 1, and
    // builtInLookups() also checks that no issue was reported.
    QTest::newRow("unknown language loads German") << "qtkrs.pts" << 7u << 178 << false << "Weitere 5 anzeigen";
    QTest::newRow("client 213 English long")
        << "qtkrs.pts" << 4u << 213 << true << " does not exist, can not handle the package.";
    // The same entry differs by one character between the languages: one blank in English, nothing
    // in German. The pair of rows shows that a blank text and an empty one are kept apart.
    QTest::newRow("field conversion short is a blank in English") << "zwcc.pts" << 4u << 5 << false << " ";
    QTest::newRow("field conversion short is empty in German") << "zwcc.pts" << 1u << 5 << false << "";
    QTest::newRow("field conversion 27 German")
        << "zwcc.pts" << 1u << 27 << true << "Output Typ falsch";
    QTest::newRow("compiler 46 German")
        << "veltc.pts" << 1u << 46 << true << "Fehler beim Lesen der Abfrage/des Include";
    QTest::newRow("editor 22 German short") << "krs_editor.pts" << 1u << 22 << false << "Parserfehler";
    QTest::newRow("editor 54 German long with padding")
        << "krs_editor.pts" << 1u << 54 << true << " Rückgängig             Strg+z";
    // The icon cache's messages, as its log lines carry them.
    QTest::newRow("client 154 German short") << "qtkrs.pts" << 1u << 154 << false << "Fehler beim Icon anfordern";
    QTest::newRow("client 154 German long")
        << "qtkrs.pts" << 1u << 154 << true << "Icon kann nicht angefragt werden: Es wurde kein Name angegeben.";
    QTest::newRow("client 155 German long")
        << "qtkrs.pts" << 1u << 155 << true
        << "Icon kann nicht angefragt werden: Es wurde kein Iconmodel angegeben. Iconname =";
    QTest::newRow("client 156 German short") << "qtkrs.pts" << 1u << 156 << false << "Fehler beim Icon löschen";
    QTest::newRow("client 156 German long") << "qtkrs.pts" << 1u << 156 << true << "Kann Icon nicht löschen.";
    QTest::newRow("client 159 German short") << "qtkrs.pts" << 1u << 159 << false << "Änderung des Iconmodel";
    QTest::newRow("client 159 German long")
        << "qtkrs.pts" << 1u << 159 << true << "Das Iconmodel hat sich geändert. Alle Icons werden erneuert.";
    QTest::newRow("client 161 German short") << "qtkrs.pts" << 1u << 161 << false << "Icon angefragt";
    QTest::newRow("client 161 German long")
        << "qtkrs.pts" << 1u << 161 << true << "Das Icon wurde in der Größe size angefragt.";
    QTest::newRow("client 163 German short") << "qtkrs.pts" << 1u << 163 << false << "Icon nicht vorhanden";
    QTest::newRow("client 163 German long")
        << "qtkrs.pts" << 1u << 163 << true << "Das Icon ist am Server nicht vorhanden.";
    // An empty text in an entry that exists is a valid result. It must not raise the warning for a
    // missing id, although both return an empty string.
    QTest::newRow("entry 0 of client texts is empty") << "qtkrs.pts" << 4u << 0 << true << "";
    // The expected text has a real line feed in the middle, with a blank on either side of it.
    QTest::newRow("client 188 German long breaks its line")
        << "qtkrs.pts" << 1u << 188 << true
        << " konnte keine Verbindung mit dem Server herstellen. \n Programmstart-Timeout ist "
           "abgelaufen ohne das der Server geantwortetet hat.";
    QTest::newRow("client 36 English short as the German says") << "qtkrs.pts" << 4u << 36 << false << "Delete files";
    // These entries exist with an empty short text. The id is formatted into the row name so that
    // a failing row tells which one it was.
    for (int id : {201, 334, 335, 336, 338, 339, 356})
        QTest::addRow("client %d English short is empty", id) << "qtkrs.pts" << 4u << id << false << "";
}

void TstTranslateService::builtInLookups()
{
    QFETCH(QString, table);
    QFETCH(uint, language);
    QFETCH(int, id);
    QFETCH(bool, longText);
    QFETCH(QString, expected);

    TranslateService service(table, QStringLiteral("/base/") + table);
    // The spy is connected before the language is loaded, so the count of 0 at the end covers the
    // load as well as the lookup.
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(language, QStringLiteral("Deutsch"));
    QCOMPARE(longText ? service.trl(id) : service.tr(id), expected);
    QCOMPARE(spy.count(), 0);
}

// The count column is the number of entries and so also the first id that is missing: 360 for the
// client table means ids 0 to 359 exist.
void TstTranslateService::builtInTablesHoldTheirEntryCount_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<uint>("language");
    QTest::addColumn<int>("count");
    // The row name is a temporary QByteArray. That is enough, because newRow() copies the name.
    for (uint language : {1u, 4u}) {
        const QByteArray suffix = language == 1 ? " German" : " English";
        QTest::newRow("client" + suffix) << "qtkrs.pts" << language << 360;
        QTest::newRow("compiler" + suffix) << "veltc.pts" << language << 256;
        QTest::newRow("field conversion" + suffix) << "zwcc.pts" << language << 28;
        QTest::newRow("editor" + suffix) << "krs_editor.pts" << language << 271;
    }
}

void TstTranslateService::builtInTablesHoldTheirEntryCount()
{
    QFETCH(QString, table);
    QFETCH(uint, language);
    QFETCH(int, count);

    TranslateService service(table, table);
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(language, QStringLiteral("Deutsch"));
    // Each id is asked for in both forms, and a single gap in the table would leave an issue in
    // the spy. With the field conversion table this makes 28 x 2 = 56 silent lookups.
    for (int id = 0; id < count; ++id) {
        service.tr(id);
        service.trl(id);
    }
    QCOMPARE(spy.count(), 0);
    // The first id past the end must report exactly one issue. Together with the silent loop this
    // pins the size from both sides, so a table that grew or shrank by one entry fails.
    service.trl(count);
    QCOMPARE(spy.count(), 1);
}

void TstTranslateService::missingIdGivesEmptyTextAndWarning()
{
    TranslateService service(QStringLiteral("qtkrs.pts"), QStringLiteral("/home/u/krs/krs.ptx"));
    service.setNewLanguage(4, QStringLiteral("English"));
    QSignalSpy spy(&service, &TranslateService::showIssue);

    // One id lies just past the last entry, 359, the other below zero. Both bounds have to be
    // checked in the lookup, and each miss gives its own warning.
    QCOMPARE(service.tr(360), QString());
    QCOMPARE(service.trl(-5), QString());
    QCOMPARE(spy.count(), 2);
    const auto issue = spy.at(0).at(0).value<InteractionModel>();
    QCOMPARE(issue.type(), 4);
    QCOMPARE(issue.line(), -1);
    // The language in the message is the name handed to setNewLanguage(), not its number, and the
    // path follows the full stop without a blank between them.
    QCOMPARE(issue.getText(),
             QStringLiteral("ptx Fehler: Text zur id 360 (Sprache: English) nicht vorhanden."
                            "/home/u/krs/krs.ptx"));
}

// The messages quote the path given to the constructor, /b/x.ptx, and not the name of the table
// that was looked for. A bad count is quoted as it was read, be it a number or a word.
void TstTranslateService::badTableFiles_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("issue");

    QTest::newRow("missing resource")
        << "nosuch.pts" << "pts Fehler: Keine pts Datei /b/x.ptx vorhanden.";
    QTest::newRow("count 0") << "test_count0.pts" << "pts Zeilen Anzal falsch:0 Datei /b/x.ptx";
    QTest::newRow("count is a word") << "test_countword.pts" << "pts Zeilen Anzal falsch:zwei Datei /b/x.ptx";
}

void TstTranslateService::badTableFiles()
{
    QFETCH(QString, table);
    QFETCH(QString, issue);

    TranslateService service(table, QStringLiteral("/b/x.ptx"));
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));
    // Exactly one issue of type 3 is allowed: a failed load must neither stay silent nor report
    // the same fault twice.
    QCOMPARE(issues(spy), (QList<QPair<int, QString>>{qMakePair(3, issue)}));

    // The table stays empty: every lookup is a missing id.
    QCOMPARE(service.tr(0), QString());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<InteractionModel>().type(), 4);
}

// A file that ends after its header is an empty table, not a bad count.
void TstTranslateService::headerOnlyTableIsEmpty()
{
    TranslateService service(QStringLiteral("test_headeronly.pts"), QStringLiteral("/b/x.ptx"));
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));
    // Unlike the table with count 0, this one loads without an issue. The warning comes with the
    // first lookup and has type 4, the missing id, not type 3.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(service.tr(0), QString());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<InteractionModel>().type(), 4);
}

// An id is the position of its pair of short and long text, counted from 0. Three pairs give the
// ids 0, 1 and 2, so id 3 is the first to be reported as missing.
void TstTranslateService::pairsAreReadToTheEndOfTheFile()
{
    TranslateService service(QStringLiteral("test_morepairs.pts"), QStringLiteral("p"));
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));
    QCOMPARE(service.tr(0), QStringLiteral("Erster"));
    QCOMPARE(service.tr(2), QStringLiteral("Dritter"));
    QCOMPARE(service.trl(2), QStringLiteral(" dritter Text"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(service.tr(3), QString());
    QCOMPARE(spy.count(), 1);
}

void TstTranslateService::lineEndsAreStrippedOnly_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");

    // Cutting a fixed number of characters from each line would turn "Zwei lang" into "Zwei lan"
    // when the file has no final line end. What is removed has to depend on the line end found.
    QTest::newRow("last line without line end keeps its last character")
        << "test_nolineend.pts" << 1 << "Zwei" << "Zwei lang";
    QTest::newRow("LF line ends") << "test_lflines.pts" << 1 << "Zwei" << "Zwei lang";
    // A last pair that lacks its second line still counts as an entry: its long text is empty and
    // the lookup gives no warning.
    QTest::newRow("file ends after a short text") << "test_oddlines.pts" << 1 << "Nur kurz" << "";
}

void TstTranslateService::lineEndsAreStrippedOnly()
{
    QFETCH(QString, table);
    QFETCH(int, id);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);

    TranslateService service(table, QStringLiteral("p"));
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));
    QCOMPARE(service.tr(id), shortText);
    QCOMPARE(service.trl(id), longText);
    QCOMPARE(spy.count(), 0);
}

// The second load names the language "Deutsch" but passes 4, and English texts come back. The
// number picks the texts; the name has no influence on them.
void TstTranslateService::reloadingReplacesTheTexts()
{
    TranslateService service(QStringLiteral("qtkrs.pts"), QStringLiteral("p"));
    service.setNewLanguage(1, QStringLiteral("Deutsch"));
    QCOMPARE(service.tr(180), QStringLiteral("Program beenden"));
    service.setNewLanguage(4, QStringLiteral("Deutsch"));
    QCOMPARE(service.tr(180), QStringLiteral("Stop program"));
    QCOMPARE(service.language(), 4u);
}

void TstTranslateService::messageTableCopy()
{
    TranslateService service(QStringLiteral("veltc.pts"), QStringLiteral("/d/veltc.pts"));
    // The message table is switched on before the language is set, so that the load can prepare
    // it. The service without this call further down has nothing to copy, although its language is
    // loaded.
    service.setMessageTableEnabled(true);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));

    std::array<const char *, TranslateService::MessageTableSize> texts {};
    char error[TranslateService::ErrorTextSize] = "unchanged";
    // The result is 0 for success and 1 for failure. On success the error buffer is left as it
    // was, which the word "unchanged" put there beforehand makes visible.
    QCOMPARE(service.copyMessageTable(texts.data(), 1, error), 0);
    // The compiler gets the long texts: entry 46 is the one that trl(46) gives in the lookup rows.
    // The bytes are UTF-8, hence fromUtf8() for the entry with an umlaut.
    QCOMPARE(QByteArray(texts[46]), QByteArray("Fehler beim Lesen der Abfrage/des Include"));
    QCOMPARE(QString::fromUtf8(texts[44]), QStringLiteral("Kein Speicher mehr verfügbar."));
    QCOMPARE(QByteArray(texts[90]), QByteArray("Zeile"));
    QCOMPARE(QByteArray(error), QByteArray("unchanged"));

    // The plain-function form for the compiler library does the same.
    std::array<const char *, TranslateService::MessageTableSize> viaCallback {};
    QCOMPARE(TranslateService::copyMessageTable(&service, viaCallback.data(), 1, error), 0);
    // Comparing the arrays compares pointers, not characters. Both calls therefore have to hand
    // out the same stored texts, and the array does not own them.
    QVERIFY(viaCallback == texts);

    // Without the message table switched on there is nothing to hand out.
    TranslateService plain(QStringLiteral("veltc.pts"), QStringLiteral("/d/veltc.pts"));
    plain.setNewLanguage(1, QStringLiteral("Deutsch"));
    QCOMPARE(plain.copyMessageTable(texts.data(), 1, error), 1);
    QCOMPARE(QByteArray(error), QByteArray("Keine Meldungstexte geladen: /d/veltc.pts"));
}

void TstTranslateService::messageTableLanguageMismatch()
{
    TranslateService service(QStringLiteral("veltc.pts"), QStringLiteral("p"));
    service.setMessageTableEnabled(true);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));

    // The pointers start as null, so the check at the end can tell that a refused copy has not
    // written its first entry.
    std::array<const char *, TranslateService::MessageTableSize> texts {};
    char error[TranslateService::ErrorTextSize] = {};
    QCOMPARE(service.copyMessageTable(texts.data(), 4, error), 1);
    QCOMPARE(QByteArray(error), QByteArray("Falsche Sprache geladen: 1, erwartet: 4."));
    QVERIFY(texts[0] == nullptr);
}

void TstTranslateService::messageTableFillsMissingEntries()
{
    // The table has three pairs, far fewer than a full message table. Entries 0 to 2 come from the
    // file, and the copy has to fill the rest.
    TranslateService service(QStringLiteral("test_morepairs.pts"), QStringLiteral("p"));
    service.setMessageTableEnabled(true);
    service.setNewLanguage(1, QStringLiteral("Deutsch"));

    std::array<const char *, TranslateService::MessageTableSize> texts {};
    char error[TranslateService::ErrorTextSize] = {};
    QCOMPARE(service.copyMessageTable(texts.data(), 1, error), 0);
    QCOMPARE(QByteArray(texts[1]), QByteArray(" zweiter Text"));
    // The compiler formats every entry with %s: none may be null.
    for (int id = 3; id < TranslateService::MessageTableSize; ++id) {
        QVERIFY(texts[id] != nullptr);
        QCOMPARE(texts[id][0], '\0');
    }
}

KRS_TEST_CORE_MAIN(TstTranslateService)

void TstTranslateService::tableReadOnFirstUseHoldsTheSameTexts_data()
{
    // The same tables, languages and counts are used, so a table added for the direct load is
    // checked for the deferred load too.
    builtInTablesHoldTheirEntryCount_data();
}

void TstTranslateService::tableReadOnFirstUseHoldsTheSameTexts()
{
    QFETCH(QString, table);
    QFETCH(uint, language);
    QFETCH(int, count);

    // The service that loads at once supplies the expected texts. The two must differ in the time
    // of reading and in nothing else, so no text is repeated here.
    TranslateService atOnce(table, table);
    atOnce.setNewLanguage(language, QStringLiteral("Deutsch"));
    TranslateService later(table, table);
    QSignalSpy spy(&later, &TranslateService::showIssue);
    later.setLanguageOnFirstUse(language, QStringLiteral("Deutsch"));
    // Nothing has been read before this loop; the first tr(0) makes the service load its table,
    // and the later calls find it there.
    for (int id = 0; id < count; ++id) {
        QCOMPARE(later.tr(id), atOnce.tr(id));
        QCOMPARE(later.trl(id), atOnce.trl(id));
    }
    QCOMPARE(later.language(), language);
    QCOMPARE(spy.count(), 0);

    // The compiler's message table is read as well when it is first asked for.
    TranslateService messages(table, table);
    messages.setMessageTableEnabled(true);
    messages.setLanguageOnFirstUse(language, QStringLiteral("Deutsch"));
    std::array<const char *, TranslateService::MessageTableSize> texts {};
    char error[TranslateService::ErrorTextSize] = {};
    // No lookup comes before this call, so the static form has to trigger the deferred read
    // itself. A copy that merely looked at what is loaded would return 1.
    QCOMPARE(TranslateService::copyMessageTable(&messages, texts.data(), language, error), 0);
    QCOMPARE(QString::fromUtf8(texts[1]), atOnce.trl(1));
}

void TstTranslateService::tableReadOnFirstUseFromSeveralThreads()
{
    // This reference is loaded and later read on the main thread alone, so it has no part in the
    // race that is being tested.
    TranslateService atOnce(QStringLiteral("qtkrs.pts"), QStringLiteral("p"));
    atOnce.setNewLanguage(1, QStringLiteral("Deutsch"));
    TranslateService later(QStringLiteral("qtkrs.pts"), QStringLiteral("p"));
    later.setLanguageOnFirstUse(1, QStringLiteral("Deutsch"));

    constexpr int Threads = 4;
    constexpr int Count = 360;
    // The vector gets its full size before the first thread starts. Each thread appends to its own
    // element, so the lists need no lock and the vector is not moved while they run.
    std::vector<QStringList> seen(Threads);
    std::vector<std::thread> readers;
    for (int thread = 0; thread < Threads; ++thread) {
        // No thread is sure to be the first to call trl(), so the deferred load may be reached by
        // several at once. The thread number is captured by value because the loop goes on
        // changing it.
        readers.emplace_back([&later, &seen, thread] {
            for (int id = 0; id < Count; ++id)
                seen[thread].append(later.trl(id));
        });
    }
    // The threads are joined before the first comparison. A failing QCOMPARE returns from the
    // function, and destroying a std::thread that is still joinable ends the program.
    for (std::thread &reader : readers)
        reader.join();
    QStringList expected;
    for (int id = 0; id < Count; ++id)
        expected.append(atOnce.trl(id));
    for (const QStringList &texts : seen)
        QCOMPARE(texts, expected);
}

void TstTranslateService::badTableReadOnFirstUseIsReportedOnce()
{
    TranslateService service(QStringLiteral("test_count0.pts"), QStringLiteral("/b/x.ptx"));
    QSignalSpy spy(&service, &TranslateService::showIssue);
    service.setLanguageOnFirstUse(1, QStringLiteral("Deutsch"));
    // Setting the language for later must not touch the file yet, so even a bad table is silent at
    // this point.
    QCOMPARE(spy.count(), 0);

    service.loadIfNeeded();
    QCOMPARE(issues(spy),
             (QList<QPair<int, QString>>{qMakePair(3, QStringLiteral("pts Zeilen Anzal falsch:0 Datei /b/x.ptx"))}));
    // Later lookups find the table empty without reading it again.
    QCOMPARE(service.tr(0), QString());
    QCOMPARE(service.tr(1), QString());
    // One issue from the load and one for each of the two lookups make 3. A second attempt to read
    // the table would add another issue of type 3.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(1).at(0).value<InteractionModel>().type(), 4);
    QCOMPARE(spy.at(2).at(0).value<InteractionModel>().type(), 4);
}

#include "tst_translateservice.moc"
