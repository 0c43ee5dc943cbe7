/*
 * Checks the model behind the editor's completion popup: which proposals it shows for a typed
 * word, under which headings, and what text a chosen row inserts. Proposals go into one list per
 * kind or are added directly; the first setFilterWord after a clear builds the rows from them, and
 * later words only filter those rows. Several tests count the rows examined or the comparisons
 * made, because the model has to answer each key quickly even with very long lists. Paging,
 * narrowing a previous result and halving a sorted list are checked both for their cost and for
 * giving the same rows as a full scan.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "service/velteditor/autovervollstaendigungmodel.h"
#include "service/velteditor/recorddesignatorfield.h"

#include <QItemSelectionModel>
#include <QRegExp>

#include <algorithm>

class TstAutovervollstaendigungModel : public QObject
{
    Q_OBJECT

private slots:
    void mapEditType_data();
    void mapEditType();
    void categoryRowsOnlyForAnEmptyFirstWord();
    void filterByTypedPrefix_data();
    void filterByTypedPrefix();
    void filterAgreesWithTheWordStartPattern_data();
    void filterAgreesWithTheWordStartPattern();
    void currentRowKeptWhileItStillShows();
    void designatorCategoriesNameTheEditType();
    void directAdditionsHaveNoCategories();
    void chosenText();
    void typeDefinitions();
    void widthsCountCharacters();
    void sortingAndUniqueAppends();
    void sortedPairsAreSharedAndMerged();
    void aLetterTypedLooksAtTheShownRows();
    void aPagedModelLooksOnlyAsFarAsItHands();
    void narrowingTwiceOverAPagedScanKeepsEveryMatch();
    void aSortedListOfWordsIsHalved_data();
    void aSortedListOfWordsIsHalved();
};

namespace {

// Reads just the rows the model has handed out so far; with a row page set, the rest must be
// fetched first.
QStringList shownRows(const AutovervollstaendigungModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString();
    return rows;
}

void fill(AutovervollstaendigungModel &model)
{
    // The container is a copy, but it holds pointers, so the appends reach the model's own lists.
    // The kinds are filled out of order here, so the row order in the tests comes from the model.
    const auto lists = model.proposalLists();
    lists.value(AutovervollstaendigungModel::GlobalFunctions)->append("kundeLesen()", "liest");
    lists.value(AutovervollstaendigungModel::GlobalFunctions)->append("kundeSchreiben()", "schreibt");
    lists.value(AutovervollstaendigungModel::Constants)->append("MAXKUNDEN", "die Grenze");
    lists.value(AutovervollstaendigungModel::ReservedWords)->append("if", QString());
    lists.value(AutovervollstaendigungModel::LocalVariables)->append("zaehler", "lokal");
}

} // namespace

void TstAutovervollstaendigungModel::mapEditType_data()
{
    QTest::addColumn<int>("editType");
    QTest::addColumn<int>("text");
    // Edit types 1 to 7 map to the text numbers 42 to 48, and 10 maps to 49; every other value
    // tried gives 0.
    for (int editType = 1; editType <= 7; ++editType)
        QTest::addRow("%d", editType) << editType << 41 + editType;
    QTest::newRow("10") << 10 << 49;
    for (int editType : {0, 8, 9, 11, 50, -1})
        QTest::addRow("%d", editType) << editType << 0;
}

void TstAutovervollstaendigungModel::mapEditType()
{
    QFETCH(int, editType);
    QFETCH(int, text);
    QCOMPARE(AutovervollstaendigungModel::mapEditType(editType), text);
}

void TstAutovervollstaendigungModel::categoryRowsOnlyForAnEmptyFirstWord()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    fill(model);
    // The first word after a fill decides whether heading rows are built. An empty one gives a
    // heading for each kind that has proposals: five proposals and four headings make the nine
    // rows.
    model.setFilterWord(QString());
    // Kinds in ascending order, each under its category.
    QCOMPARE(shownRows(model), (QStringList{"Reserved words", "if", "Constants", "MAXKUNDEN",
                                            fixture.context()->tr(34, 3), "zaehler",
                                            fixture.context()->tr(38, 3), "kundeLesen()",
                                            "kundeSchreiben()"}));
    QCOMPARE(model.builtRowCount(), 9);

    model.clear();
    fill(model);
    model.setFilterWord("kun");
    QCOMPARE(shownRows(model), (QStringList{"kundeLesen()", "kundeSchreiben()"}));
    // Later words only filter the rows built once.
    model.setFilterWord(QString());
    // The rows were built for "kun", so they have no headings, and the empty word does not bring
    // them back.
    QCOMPARE(model.builtRowCount(), 5);
    // clearRows drops the rows but not the lists: the next word builds the same five rows without
    // a new fill. clear empties the lists too, which is why a fill follows it above.
    model.clearRows();
    model.setFilterWord("x");
    QCOMPARE(model.builtRowCount(), 5);
    QVERIFY(shownRows(model).isEmpty());
}

void TstAutovervollstaendigungModel::filterByTypedPrefix_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("prefix") << "kundeS" << false << QStringList{"kundeSchreiben()"};
    QTest::newRow("any case") << "KUNDE" << false << QStringList{"kundeLesen()", "kundeSchreiben()"};
    QTest::newRow("case-sensitive") << "KUNDE" << true << QStringList{};
    // A match has to start at a word boundary, and between "kunde" and "Lesen" there is none.
    QTest::newRow("a word inside the text") << "Lesen" << true << QStringList{};
    QTest::newRow("at a word boundary") << "MAX" << true << QStringList{"MAXKUNDEN"};
    // The dot stands for one character: "kundeLe" fits, while in "kundeSchreiben()" a "c" follows
    // the "S" where the pattern wants an "e".
    QTest::newRow("metacharacters act as such") << "kunde.e" << false
                                                << QStringList{"kundeLesen()"};
    // The open parenthesis makes the pattern invalid; the rows vanish, yet getFilterWord still
    // returns the word as typed.
    QTest::newRow("invalid pattern hides every row") << "kunde(" << false << QStringList{};
}

void TstAutovervollstaendigungModel::filterByTypedPrefix()
{
    QFETCH(QString, word);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, rows);
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    fill(model);
    model.setFilterWord("x"); // built without categories
    model.setCaseSensitive(caseSensitive);
    model.setFilterWord(word);
    QCOMPARE(shownRows(model), rows);
    QCOMPARE(model.getFilterWord(), word);
}

void TstAutovervollstaendigungModel::filterAgreesWithTheWordStartPattern_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("caseSensitive");
    // The words mix plain ones, which a model may match without a regular expression, with "k."
    // and "[a]", which only make sense as patterns. Each runs with and without regard to case.
    for (const char *word : {"", "a", "ab", "b", "_b", "_", "x1", "1", "A", "\u00fc", "k.", "[a]"}) {
        QTest::addRow("'%s' case-sensitive", word) << QString::fromUtf8(word) << true;
        QTest::addRow("'%s' any case", word) << QString::fromUtf8(word) << false;
    }
}

// A filter word is the start of a pattern "\b" + word + ".*": whatever way the rows are
// matched, exactly the texts that pattern finds something in stay.
void TstAutovervollstaendigungModel::filterAgreesWithTheWordStartPattern()
{
    QFETCH(QString, word);
    QFETCH(bool, caseSensitive);
    // The texts probe the edges of a word start: "x_ab" has none before "ab", since the underscore
    // belongs to the word, while "x.ab" and "(ab)" do. "..." and the empty text contain no word at
    // all, so even the empty filter word hides them.
    const QStringList texts = {"ab", "Ab", "xab", "x_ab", "x.ab", "x ab", "_b", "a_b", "(ab)", "\u00fcab", "a\u00fcb",
                               "\u00e4\u00fc", "x1", "1x", "a\u0301b", "...", "", "k.x", "kax", "a[a]"};
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    QList<ProposalPair> pairs;
    for (const QString &text : texts)
        pairs.append({text, QString()});
    model.addProposals(pairs);
    model.setCaseSensitive(caseSensitive);
    model.setFilterWord(word);
    QStringList expected;
    // The reference answer comes from the regular expression itself, so a faster way of matching
    // has to agree with it for every text, odd ones included.
    const QRegExp pattern("\\b" + word + ".*", caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive,
                          QRegExp::RegExp2);
    for (const QString &text : texts) {
        if (pattern.indexIn(text) != -1)
            expected << text;
    }
    QCOMPARE(shownRows(model), expected);
}

void TstAutovervollstaendigungModel::currentRowKeptWhileItStillShows()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    model.addProposals({{"kunde", "k"}, {"konto", "k"}, {"kosten", "k"}, {"lager", "l"}});
    model.setFilterWord("k");
    QItemSelectionModel selection(&model);
    // The second column is made current on purpose: the index has to keep its column as well as
    // its row. Row 2 is "kosten" here and becomes row 1 once "kunde" is filtered away.
    selection.setCurrentIndex(model.index(2, 1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("k"));
    model.setFilterWord("ko");
    QCOMPARE(shownRows(model), (QStringList{"konto", "kosten"}));
    QCOMPARE(selection.currentIndex(), model.index(1, 1));
    QCOMPARE(model.index(selection.currentIndex().row(), 0).data().toString(), QStringLiteral("kosten"));
    // A row filtered away is current no more.
    model.setFilterWord("kon");
    QVERIFY(!selection.currentIndex().isValid());
    model.setFilterWord(QString());
    QCOMPARE(model.rowCount(), 4);
    // The rows form a flat table of two columns: no row has children, and row 4 or column 2 gives
    // an invalid index.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.index(4, 0).isValid());
    QVERIFY(!model.index(0, 2).isValid());
}

void TstAutovervollstaendigungModel::designatorCategoriesNameTheEditType()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    AutovervollstaendigungModel model(context);
    model.proposalLists().value(AutovervollstaendigungModel::RecordDesignators)->append("KUNDE", "");
    // 43 is what mapEditType gives for edit type 2; the heading is put together from that text and
    // the one for designators.
    model.setSource(2, 43, QString());
    model.setFilterWord(QString());
    QCOMPARE(model.index(0, 0).data().toString(), context->tr(43, 3) + " " + context->tr(39, 3));
    QCOMPARE(model.index(0, 1).data().toString(), context->trl(39, 3) + ", " + context->trl(43, 3));

    // An include opened in an editor names the symbol file of its functions.
    model.clear();
    model.proposalLists().value(AutovervollstaendigungModel::PredefinedFunctions)->append("f()", "");
    // Edit type 50 has no text number of its own, hence the 0; the path appears in the heading's
    // second column instead.
    model.setSource(50, 0, "/srv/typ.sym");
    model.setFilterWord(QString());
    QCOMPARE(model.index(0, 0).data().toString(), context->trl(41, 3));
    QCOMPARE(model.index(0, 1).data().toString(), context->trl(231, 3) + "/srv/typ.sym");
}

void TstAutovervollstaendigungModel::directAdditionsHaveNoCategories()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    QVERIFY(!model.noCategories());
    // A field row is a block of fixed size with the name at offset 0 and the description at offset
    // 21, padded with blanks. Only a bare pointer is passed on, so the buffer has to have the full
    // RowSize.
    QByteArray row(RecordDesignatorField::RowSize, ' ');
    row.replace(0, 4, "name");
    row.replace(21, 9, "Kundename");
    model.addFieldProposal(RecordDesignatorField(row.constData()));
    model.addDocTagProposals();
    // Adding proposals directly switches headings off for the model, so even an empty first word
    // yields plain rows: the field and then the three tags.
    QVERIFY(model.noCategories());
    model.setFilterWord(QString());
    QCOMPARE(shownRows(model), (QStringList{"name", "brief", "param", "return"}));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("Kundename"));
    QCOMPARE(model.index(1, 1).data().toString(), fixture.context()->trl(27, 3));
    // A clear keeps the mode; the next fill decides it anew.
    model.clear();
    QVERIFY(model.noCategories());
}

void TstAutovervollstaendigungModel::chosenText()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    model.addProposals({{"abc", "d"}});
    model.setFilterWord(QString());
    int length = 0;
    QCOMPARE(model.chosenText(model.index(0, 0), &length), QStringLiteral("abc"));
    QCOMPARE(length, 3);
    length = 0;
    // Choosing the second column inserts the description as a trailing comment too. The length
    // still counts only the proposal, 3 for "abc", and is reset before the call so that an old
    // value cannot pass.
    QCOMPARE(model.chosenText(model.index(0, 1), &length), QStringLiteral("abc         //d"));
    QCOMPARE(length, 3);
}

void TstAutovervollstaendigungModel::typeDefinitions()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    model.addTypeDefinitionProposal({"def Adresse = (\n  ort(X,20));", "Adresse"});
    model.addTypeDefinitionProposal({"def Kunde = (name(X,40));", "Kunde"});
    model.setFilterWord(QString());
    QCOMPARE(shownRows(model), (QStringList{"Adresse", "Kunde"}));
    // The second column shows just the first line of a definition, with dots when more lines
    // follow.
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("def Adresse = ( ..."));
    // The chosen row maps to the definition it shows, also while the filter hides rows.
    model.setFilterWord("Ku");
    int length = 0;
    // Row 0 is now the second definition. A lookup by the shown row number, without going back to
    // the built row, would insert the definition of Adresse.
    QCOMPARE(model.chosenText(model.index(0, 0), &length), QStringLiteral("def Kunde = (name(X,40));"));
    // The inserted definition leaves the cursor where the typed word began.
    QCOMPARE(length, 0);
    model.clear();
    // After a clear, row 0 is an ordinary proposal again; a definition left over from before would
    // be inserted in place of "x".
    model.addProposals({{"x", "y"}});
    model.setFilterWord(QString());
    QCOMPARE(model.chosenText(model.index(0, 0), &length), QStringLiteral("x"));
    QCOMPARE(length, 1);
}

void TstAutovervollstaendigungModel::widthsCountCharacters()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    AutovervollstaendigungModel model(context);
    const QString longDescription(90, QLatin1Char('d'));
    model.proposalLists().value(AutovervollstaendigungModel::Constants)->append("ABCDE", longDescription);
    model.setFilterWord(QString());
    const int average = context->charWidth(-14, 1, -1);
    QVERIFY(average > 0);
    // The width follows the longest proposal, five characters for "ABCDE"; the longer heading
    // "Constants" does not count.
    QCOMPARE(model.columnWidth(0), average * 5);
    // The description has 90 characters, but its column is limited to the width of 60.
    QCOMPARE(model.columnWidth(1), average * 60);
    QCOMPARE(model.columnWidth(-1), context->charWidth(-14, 2, -1) * context->tr(32, 3).size());
    // The cell keeps the whole text.
    QCOMPARE(model.index(1, 1).data().toString(), longDescription);
    QVERIFY(model.getRowHeight() > 0);
    QCOMPARE(model.builtRowCount(), 2);
}

void TstAutovervollstaendigungModel::sortingAndUniqueAppends()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    ProposalList *constants = model.proposalLists().value(AutovervollstaendigungModel::Constants);
    ProposalList *calls = model.proposalLists().value(AutovervollstaendigungModel::CallFunctions);
    constants->append("b", QString());
    // Only "a" and "B" are added: "b" is there already and the second "a" repeats the first. Case
    // counts, so "B" and "b" are two entries.
    for (const char *name : {"b", "a", "B", "a"})
        constants->appendUnique({name, QString()});
    for (const char *name : {"z", "y"})
        calls->append(name, QString());
    model.sortProposalLists();
    QStringList texts;
    for (const ProposalPair &pair : constants->pairs())
        texts << pair.text;
    // The order goes by character code, which puts upper case before lower case. The call
    // functions are left out of the sorting and keep the order in which they were added, "z"
    // before "y".
    QCOMPARE(texts, (QStringList{"B", "a", "b"}));
    QCOMPARE(calls->pairs().first().text, QStringLiteral("z"));
}

void TstAutovervollstaendigungModel::sortedPairsAreSharedAndMerged()
{
    // A server's designators come sorted: a fill that sorted them again compared a million texts
    // some twenty million times at every Ctrl+Space.
    QVector<ProposalPair> sorted;
    for (int i = 0; i < 1000; ++i)
        sorted.append({QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')), QString()});
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    ProposalList *designators = model.proposalLists().value(AutovervollstaendigungModel::RecordDesignators);
    designators->appendSorted(sorted);
    // The same data address means that the vector is shared and its pairs were not copied. The
    // sort below must not detach it either, so the address is compared again.
    QCOMPARE(designators->pairs().constData(), sorted.constData());
    model.sortProposalLists();
    QCOMPARE(designators->comparisonCount(), 0);
    QCOMPARE(designators->pairs().constData(), sorted.constData());
    // Added after them, from the source: only those are sorted, then merged in.
    for (const char *name : {"t", "a", "s0500x"})
        designators->append(name, QString());
    model.sortProposalLists();
    // Sorting three new pairs and merging them into 1000 takes little more than one comparison per
    // pair. Sorting all 1003 anew would take roughly ten times as many.
    QVERIFY2(designators->comparisonCount() < 1100, qPrintable(QString::number(designators->comparisonCount())));
    QCOMPARE(designators->size(), 1003);
    QCOMPARE(designators->pairs().first().text, QStringLiteral("a"));
    // "a" takes index 0 and s0000 to s0500 take 1 to 501, so "s0500x" lands at 502.
    QCOMPARE(designators->pairs().at(502).text, QStringLiteral("s0500x"));
    QCOMPARE(designators->pairs().last().text, QStringLiteral("t"));
    QVERIFY(std::is_sorted(designators->pairs().cbegin(), designators->pairs().cend(),
                           [](const ProposalPair &a, const ProposalPair &b) { return a.text < b.text; }));
    // Into a list that holds pairs already they are added, still in order after a sort.
    ProposalList *constants = model.proposalLists().value(AutovervollstaendigungModel::Constants);
    // The list is no longer empty when the sorted pairs come, so it cannot simply share their
    // vector.
    constants->append("r", QString());
    constants->appendSorted({{"q", QString()}, {"s", QString()}});
    model.sortProposalLists();
    QCOMPARE(constants->pairs(), (QVector<ProposalPair>{{"q", QString()}, {"r", QString()}, {"s", QString()}}));
    model.clear();
    // The pointer fetched before the clear still serves: clear empties the list object and does
    // not replace it.
    QVERIFY(designators->isEmpty());
}

void TstAutovervollstaendigungModel::aLetterTypedLooksAtTheShownRows()
{
    // At a million proposals every letter looked at every row built, though a longer word only
    // keeps rows the shorter one showed.
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    QList<ProposalPair> pairs;
    for (int i = 0; i < 2000; ++i)
        pairs.append({QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0')), QString()});
    // The last text matches through the word behind its dot, so it has to survive each step
    // although it does not begin with "a".
    pairs.append({"b.a0012", QString()});
    model.addProposals(pairs);
    model.setCaseSensitive(true);
    model.setFilterWord("a");
    QCOMPARE(model.rowCount(), 2001);
    // Each added character leaves a tenth of the numbered texts, or half at first, plus "b.a0012":
    // 1000 + 1, 100 + 1, 10 + 1 and 1 + 1.
    const QList<std::pair<QString, int>> steps = {{"a0", 1001}, {"a00", 101}, {"a001", 11}, {"a0012", 2}};
    for (const auto &step : steps) {
        const int shownBefore = model.rowCount();
        const qint64 examined = model.rowsExamined();
        model.setFilterWord(step.first);
        // The model may look at no more than the rows shown for the shorter word: 2001 for "a0",
        // then 1001, 101 and 11.
        QCOMPARE(model.rowsExamined() - examined, qint64(shownBefore));
        QCOMPARE(model.rowCount(), step.second);
    }
    QCOMPARE(shownRows(model), (QStringList{"a0012", "b.a0012"}));
    // Shorter again: every row may show.
    model.setFilterWord("a00");
    QCOMPARE(model.rowCount(), 101);
    // A word that is no plain word is a pattern: every row is looked at.
    const qint64 examined = model.rowsExamined();
    // Narrowing is allowed only between plain words. A pattern may match rows that the previous
    // word hid, so all 2001 rows are looked at again.
    model.setFilterWord("a00.");
    QCOMPARE(model.rowsExamined() - examined, qint64(model.builtRowCount()));
    QCOMPARE(model.rowCount(), 101);
}

void TstAutovervollstaendigungModel::aPagedModelLooksOnlyAsFarAsItHands()
{
    // A popup shows fifteen rows; its tree view laid out, and the filter looked at, every one of
    // a million matching rows at each key.
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    // With a page of 100 the model stops scanning as soon as it has 100 matches and looks on only
    // when fetchMore asks for more.
    model.setRowPage(100);
    QList<ProposalPair> pairs;
    for (int i = 0; i < 20000; ++i)
        pairs.append({QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0')), QString()});
    model.addProposals(pairs);
    model.setCaseSensitive(true);
    model.setFilterWord("a");
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.rowsExamined(), qint64(100));
    QVERIFY(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 200);
    // The current row stays current when a letter narrows the rows, though the rows up to it
    // had not been looked at again yet.
    QItemSelectionModel selection(&model);
    selection.setCurrentIndex(model.index(150, 0), QItemSelectionModel::NoUpdate);
    // "a00150" was row 150 and becomes row 50 among a00100 to a00199. The scan for the new word
    // has to go at least that far before the view can keep its current row.
    model.setFilterWord("a001");
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("a00150"));
    // "a1" does not extend "a001", so the scan starts over. The first 10000 rows do not match, yet
    // a full page is handed out.
    model.setFilterWord("a1");
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("a10000"));
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 10000);
    QCOMPARE(model.index(9999, 0).data().toString(), QStringLiteral("a19999"));
    // Handed all at once without a page, as before.
    model.setRowPage(0);
    model.setFilterWord("a0");
    QCOMPARE(model.rowCount(), 10000);
    QVERIFY(!model.canFetchMore(QModelIndex()));
}

// Two letters typed one after the other, each before the rows the first handed were all looked
// at: fetched to the end, every row the last word starts is there once, the designator that is
// the typed word itself among them.
void TstAutovervollstaendigungModel::narrowingTwiceOverAPagedScanKeepsEveryMatch()
{
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    model.setRowPage(100);
    QList<ProposalPair> pairs;
    for (int i = 0; i < 20000; ++i)
        pairs.append({QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0')), QString()});
    // This entry stands last and equals the final word, so a scan that gives up before the end of
    // the list loses it.
    pairs.append({QStringLiteral("a00"), QString()});
    model.addProposals(pairs);
    model.setCaseSensitive(true);
    model.setFilterWord("a");
    model.fetchMore(QModelIndex());
    QCOMPARE(model.rowCount(), 200);
    // The second word comes while just 200 rows for "a" have been looked up. Narrowing to the rows
    // found so far would lose the later ones, so the part not yet scanned has to be carried over
    // both times.
    model.setFilterWord("a0");
    model.setFilterWord("a00");
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    QStringList expected;
    for (int i = 0; i < 1000; ++i)
        expected << QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'));
    expected << QStringLiteral("a00");
    QStringList shown = shownRows(model);
    // Sorting removes the influence of the row order but keeps duplicates, so a row handed out
    // twice still fails the comparison.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(shown, expected);
}

void TstAutovervollstaendigungModel::aSortedListOfWordsIsHalved_data()
{
    QTest::addColumn<QStringList>("sorted");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("mostExamined");
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'));
    // The constant "b.a0001" is in another list and is looked at by itself; with the ten
    // designators a00010 to a00019 that makes 11 rows examined. It is shown first because
    // constants come before designators.
    QTest::newRow("words") << many << true << "a0001"
                           << QStringList{"b.a0001", "a00010", "a00011", "a00012", "a00013", "a00014", "a00015",
                                          "a00016", "a00017", "a00018", "a00019"}
                           << 11;
    // The run in the sorted list is empty, so the constant is the only row examined. The steps of
    // the halving are not counted; some fifteen of them would go past this limit.
    QTest::newRow("no word starts them") << many << true << "b" << QStringList{"b.a0001"} << 1;
    // The run starts at the entry the word equals.
    QTest::newRow("a word that is a whole entry") << many << true << "a00010" << QStringList{"a00010"} << 2;
    // "x.a1" matches through its second word and stands apart from "a1" in the order. Halving
    // would miss it, so all three entries and the constant are looked at.
    QTest::newRow("not all words") << QStringList{"a1", "x.a1", "y"} << false << "a1" << QStringList{"a1", "x.a1"}
                                   << 4;
    // A pattern has no single run in the sorted list: 20000 designators and the constant are all
    // examined.
    QTest::newRow("a pattern") << many << true << "a1999." << QStringList{"a19990", "a19991", "a19992", "a19993",
                                                                            "a19994", "a19995", "a19996", "a19997",
                                                                            "a19998", "a19999"}
                               << 20001;
}

void TstAutovervollstaendigungModel::aSortedListOfWordsIsHalved()
{
    // A server's designators, sorted by name and all words: the rows a word starts are one run
    // of them. Looking at each of a million took longer than a key may.
    QFETCH(QStringList, sorted);
    QFETCH(bool, words);
    QFETCH(QString, word);
    ContextFixture fixture;
    AutovervollstaendigungModel model(fixture.context());
    QVector<ProposalPair> pairs;
    for (const QString &text : sorted)
        pairs.append({text, QString()});
    // The flag tells the list that each text is a single word; only then can a word start nowhere
    // but at the front of an entry, which is what makes the matches one run.
    model.proposalLists().value(AutovervollstaendigungModel::RecordDesignators)->appendSorted(pairs, words);
    model.proposalLists().value(AutovervollstaendigungModel::Constants)->append("b.a0001", QString());
    model.sortProposalLists();
    // The order separates upper from lower case, so the matches stand side by side when case
    // counts.
    model.setCaseSensitive(true);
    model.setFilterWord(word);
    QTEST(shownRows(model), "shown");
    QFETCH(int, mostExamined);
    // The limit is an upper bound, so a search that gets by with fewer rows passes too.
    QVERIFY2(model.rowsExamined() <= mostExamined, qPrintable(QString::number(model.rowsExamined())));
}

KRS_TEST_MAIN(TstAutovervollstaendigungModel)
#include "tst_autovervollstaendigungmodel.moc"
