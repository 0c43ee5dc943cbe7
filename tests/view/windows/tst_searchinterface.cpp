/*
 * Drives a small searchable line edit through its SearchInterface and checks that mode and pattern
 * arrive, then that mode and state survive queued signals emitted in another thread. The edit
 * stores what it is told and answers a mode change with sendSearchSettings(), which carries the
 * pattern stored at that moment. A pattern therefore has to be set before the mode to be part of
 * the signal.
 */
#include "krstest.h"

#include "crossthread.h"
#include "view/windows/searchinterface.h"

#include <QLineEdit>

namespace {

// The smallest searchable widget: what a table window does with the header's search calls.
class SearchableEdit : public QLineEdit, public SearchInterface
{
    Q_OBJECT

public:
    explicit SearchableEdit(bool enabled) { setSearchEnabled(enabled); }

    QWidget *searchWidget() override { return this; }
    void processSearchPatternChanged(QString value) override { m_pattern = value; }
    void processSearchModeChanged(SearchInterface::SearchMode mode) override
    {
        // Stored before the signal goes out, so a receiver that asks searchMode() already gets the
        // new mode. The flag is 1 for Filter and 0 for any other mode.
        setSearchMode(mode);
        emit sendSearchSettings({QStringLiteral("Name")}, mode == Filter ? 1u : 0u, 0,
                                m_pattern);
    }
    void processSearchStateChanged(SearchInterface::SearchState state) override
    {
        m_state = state;
    }
    void processSearchActionTriggered(int evsub) override { m_action = evsub; }
    QString searchPattern() const override { return m_pattern; }

    SearchInterface::SearchState m_state = SearchOff;
    int m_action = -1;

signals:
    void searchPatternChanged(const QString &pattern) override;
    void sendSearchSettings(QStringList columns, uint flag, uint nr, QString searchText) override;
    void searchModeChanged(SearchInterface::SearchMode mode);
    void searchStateChanged(SearchInterface::SearchState state);

private:
    QString m_pattern;
};

} // namespace

class TstSearchInterface : public QObject
{
    Q_OBJECT

private slots:
    void throughTheInterface();
    void modeAndStateCrossThreads();
};

void TstSearchInterface::throughTheInterface()
{
    SearchableEdit edit(true);
    SearchInterface *search = &edit;
    QCOMPARE(search->searchWidget(), &edit);
    QCOMPARE(search->searchMode(), SearchInterface::Search);
    QVERIFY(search->isSearchEnabled());
    QVERIFY(!SearchableEdit(false).isSearchEnabled());

    QSignalSpy settings(&edit, &SearchableEdit::sendSearchSettings);
    search->processSearchPatternChanged(QStringLiteral("Mül"));
    search->processSearchModeChanged(SearchInterface::Filter);
    QCOMPARE(search->searchMode(), SearchInterface::Filter);
    // The pattern change alone sends nothing; the one signal comes from the mode change and brings
    // the pattern along.
    QCOMPARE(settings.count(), 1);
    QCOMPARE(settings.at(0).at(1).toUInt(), 1u);
    QCOMPARE(settings.at(0).at(3).toString(), QStringLiteral("Mül"));
}

void TstSearchInterface::modeAndStateCrossThreads()
{
    // A queued connection has to copy its arguments into an event, for which Qt must know their
    // types by name.
    qRegisterMetaType<SearchInterface::SearchMode>("SearchInterface::SearchMode");
    qRegisterMetaType<SearchInterface::SearchState>("SearchInterface::SearchState");

    // The header's signals reach the content with a queued connection, as across threads.
    SearchableEdit header(true);
    SearchableEdit content(true);
    connect(&header, &SearchableEdit::searchModeChanged, &content,
            &SearchableEdit::processSearchModeChanged, Qt::QueuedConnection);
    connect(&header, &SearchableEdit::searchStateChanged, &content,
            &SearchableEdit::processSearchStateChanged, Qt::QueuedConnection);
    KrsTest::runInOtherThread([&] {
        emit header.searchModeChanged(SearchInterface::Filter);
        emit header.searchStateChanged(SearchInterface::SearchOn);
    });
    // Events posted by one thread to the same receiver arrive in order. The state was emitted
    // after the mode, so once it is here the mode is too and needs no wait of its own.
    QTRY_COMPARE(content.m_state, SearchInterface::SearchOn);
    QCOMPARE(content.searchMode(), SearchInterface::Filter);
}

KRS_TEST_MAIN(TstSearchInterface)
#include "tst_searchinterface.moc"
