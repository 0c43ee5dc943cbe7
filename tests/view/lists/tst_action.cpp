#include "krstest.h"

#include "view/lists/action.h"

#include <QIcon>
#include <QSignalSpy>

class TstAction : public QObject
{
    Q_OBJECT

private slots:
    void triggeringSendsItsData_data();
    void triggeringSendsItsData();
    void buttonStates_data();
    void buttonStates();
};

void TstAction::triggeringSendsItsData_data()
{
    QTest::addColumn<QVariant>("data");

    QTest::newRow("none") << QVariant();
    QTest::newRow("a number") << QVariant(17);
}

// The receiver learns the chosen entry from the data alone; without data it gets an invalid one.
void TstAction::triggeringSendsItsData()
{
    QFETCH(QVariant, data);
    Action action(nullptr);
    if (data.isValid())
        action.setData(data);
    QSignalSpy sent(&action, &Action::sendData);
    action.trigger();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first(), data);
}

void TstAction::buttonStates_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");

    QTest::newRow("checked") << QList<int>{2} << true << true;
    QTest::newRow("normal after checked") << QList<int>{2, 1} << true << false;
    QTest::newRow("disabled") << QList<int>{2, 3} << false << false;
    // Only the server's own enabling brings a disabled entry back.
    QTest::newRow("checked while disabled") << QList<int>{3, 2} << false << true;
}

void TstAction::buttonStates()
{
    QFETCH(QList<int>, states);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    Action action(QIcon(), QStringLiteral("Eintrag"), nullptr);
    action.setCheckable(true);
    QCOMPARE(action.evnr(), 0);
    QCOMPARE(action.evsub(), 0);
    QCOMPARE(action.sourceType(), 0);
    for (const int state : states)
        action.setButtonState(state);
    QCOMPARE(action.isEnabled(), enabled);
    QCOMPARE(action.isChecked(), checked);
    QCOMPARE(action.checkedState(), checked);
}

KRS_TEST_MAIN(TstAction)
#include "tst_action.moc"
