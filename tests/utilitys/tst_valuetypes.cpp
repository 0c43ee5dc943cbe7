/*
 * Checks Host, InteractionModel, InteractionAnswer and User as plain values: what constructors and
 * setters fill in, and what a copy keeps. A record attached to a model is shared between copies,
 * and CountedRecord counts its live instances to show when the last owner lets go. The final test
 * sends values through queued signals, where Qt copies them before they arrive.
 */
#include "krstest.h"

#include "records/zwqobject.h"
#include "utilitys/host.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"

namespace {

// A record object that counts its instances, to see who keeps it alive.
class CountedRecord : public ZWQobject
{
public:
    // Only this constructor counts up and the destructor down, on a plain int, so the count holds
    // as long as records are made and dropped on one thread.
    CountedRecord() { ++s_alive; }
    ~CountedRecord() override { --s_alive; }
    char *getPackage() override { return m_bytes; }
    int recordSize() const override { return int(sizeof m_bytes); }
    static int s_alive;

private:
    char m_bytes[8] = {};
};
int CountedRecord::s_alive = 0;

} // namespace

class TstValueTypes : public QObject
{
    Q_OBJECT

private slots:
    void hostValidity_data();
    void hostValidity();
    void constructorForms();
    void iconKind_data();
    void iconKind();
    void setters();
    void packageIsShared();
    void travelsThroughQueuedSignals();
};

// A host is valid with a port other than 0 and either a name or an address text that parses as an
// IP address. The text "server" does not parse: with a name beside it the host is still valid,
// without one it is not.
void TstValueTypes::hostValidity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<bool>("valid");

    QTest::newRow("default") << "" << "" << 0 << false << false;
    QTest::newRow("name, port 0") << "server" << "" << 0 << false << false;
    QTest::newRow("name, port 1") << "server" << "" << 1 << false << true;
    QTest::newRow("plain name as address text") << "server" << "server" << 4711 << false << true;
    QTest::newRow("address without name") << "" << "127.0.0.1" << 4711 << true << true;
    QTest::newRow("IPv6 address") << "" << "::1" << 4711 << true << true;
    QTest::newRow("name as address text only") << "" << "server" << 4711 << false << false;
    QTest::newRow("address, port 0") << "" << "10.1.2.3" << 0 << true << false;
}

void TstValueTypes::hostValidity()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(bool, hasAddress);
    QFETCH(bool, valid);

    const Host host = name.isEmpty() && address.isEmpty() && port == 0
        ? Host()
        : Host(name, quint16(port), 10000, address, 0);
    QCOMPARE(host.hasAddress(), hasAddress);
    QCOMPARE(host.isValid(), valid);
    if (hasAddress)
        QCOMPARE(host.getAddress(), QHostAddress(address));

    Host copy = host;
    copy.setPort(1);
    QCOMPARE(host.getPort(), quint16(port));
    // With port 1 only name and address decide: the row "address, port 0" is invalid as built, but
    // its copy is valid.
    QCOMPARE(copy.isValid(), !name.isEmpty() || hasAddress);
}

// The compiler picks the constructor by the number and types of the arguments, so a changed
// literal here can silently test another one.
void TstValueTypes::constructorForms()
{
    const InteractionModel::AnswerList answers{{"Ja", 1}, {"Nein", 2}};
    const InteractionModel question("T", "x", answers, 6, 11, 12);
    QVERIFY(question.isQuestion());
    QCOMPARE(question.answers(), answers);
    QCOMPARE(question.type(), 6);
    QCOMPARE(question.firstValue(), 11);
    QCOMPARE(question.secondValue(), 12);

    const InteractionModel general("T", "x", 3, "detail", "file.cpp", 12, 7);
    QCOMPARE(general.title(), QString("T"));
    QCOMPARE(general.getText(), QString("x"));
    QVERIFY(general.hasDetails());
    QCOMPARE(general.fileName(), QString("file.cpp"));
    QCOMPARE(general.line(), 12);
    QCOMPARE(general.firstValue(), 7);
    QVERIFY(!general.isQuestion());

    InteractionAnswer option("Datum", 3, QVariant(QDate(2024, 2, 29)), "t");
    option.setLimits(1, 9);
    // No type is passed: a model built from options gets type 7 and counts as a question, as one
    // with answers does.
    const InteractionModel input("T", QList<InteractionAnswer>{option}, "x", 4);
    QCOMPARE(input.type(), 7);
    QVERIFY(input.isQuestion());
    QCOMPARE(input.options().size(), 1);
    QVERIFY(input.options().first().hasLimits());
    QCOMPARE(input.options().first().limit2(), QVariant(9));
    QCOMPARE(input.firstValue(), 4);

    // With only file, line and value given, the type falls back to 5, the same as in a default
    // model.
    const InteractionModel source("file.cpp", 40, 2);
    QCOMPARE(source.type(), 5);
    QVERIFY(source.getText().isEmpty());
    QCOMPARE(source.line(), 40);

    const InteractionModel log("text", 10, "file.cpp", 41, 3);
    QCOMPARE(log.getText(), QString("text"));
    QVERIFY(log.title().isEmpty());
    QCOMPARE(log.type(), 10);

    // The leading number makes this a model with a text number; hasTextNumber() is true although
    // the group is 0.
    const InteractionModel numbered(217, 3, "", 0, "file.cpp", 5, 1);
    QVERIFY(numbered.hasTextNumber());
    QCOMPARE(numbered.ptxNr(), 217);
    QCOMPARE(numbered.textGroup(), 0);
    QVERIFY(!InteractionModel().hasTextNumber());
    QCOMPARE(InteractionModel().line(), -1);
    QCOMPARE(InteractionModel().type(), 5);
}

// Types 1 to 3 share kind 0 and type 4 alone has kind 1; 5, 10 and even 0 give kind 2.
void TstValueTypes::iconKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("iconKind");
    QTest::newRow("connection error") << 1 << 0;
    QTest::newRow("2") << 2 << 0;
    QTest::newRow("error") << 3 << 0;
    QTest::newRow("warning") << 4 << 1;
    QTest::newRow("information") << 5 << 2;
    QTest::newRow("debug") << 10 << 2;
    QTest::newRow("0") << 0 << 2;
}

// The two constructors take the type in different places, and both must lead to the same kind.
void TstValueTypes::iconKind()
{
    QFETCH(int, type);
    QFETCH(int, iconKind);
    QCOMPARE(InteractionModel("T", "x", type, QString(), "f.cpp", 12).iconKind(), iconKind);
    QCOMPARE(InteractionModel("x", type, "f.cpp").iconKind(), iconKind);
}

void TstValueTypes::setters()
{
    InteractionModel model;
    // The status alone decides both numbers: ConnectionLost gives type 8 and opCode 6.
    model.setStatus(krsGlobals::ConnectionLost, "d", "t", "x");
    QCOMPARE(model.type(), 8);
    QCOMPARE(model.opCode(), 6);
    model.setAll("t2", "x2", 4, 2, 9, "");
    QCOMPARE(model.type(), 4);
    QCOMPARE(model.extra(), 9);
    QVERIFY(!model.hasDetails());
    model.addAnswer("OK", 1);
    model.addAnswer("Abbruch", 0);
    QCOMPARE(model.answers().size(), 2);
    QCOMPARE(model.answers().at(1).first, QString("Abbruch"));

    User user;
    QVERIFY(!user.passwordChange());
    QVERIFY(!user.hasNewPassword());
    user.setNewPassword("neu");
    QVERIFY(user.hasNewPassword());
}

void TstValueTypes::packageIsShared()
{
    // A record left over from an earlier test would spoil the counts below.
    QCOMPARE(CountedRecord::s_alive, 0);
    {
        InteractionModel copy;
        {
            InteractionModel model("T", "x");
            model.setPackage(QSharedPointer<ZWQobject>(new CountedRecord));
            QVERIFY(model.hasPackage());
            // The assignment copies the shared pointer, not the record: the count stays 1 with two
            // owners, and still is 1 when the inner block has destroyed the first.
            copy = model;
        }
        // The model that set it is gone; the copy still shows the record.
        QCOMPARE(CountedRecord::s_alive, 1);
        QVERIFY(copy.hasPackage());
        QCOMPARE(copy.package()->recordSize(), 8);
    }
    QCOMPARE(CountedRecord::s_alive, 0);
}

class Relay : public QObject
{
    Q_OBJECT
signals:
    void issue(InteractionModel model);
    void hosts(QList<Host> hosts);
    void user(User user);
};

void TstValueTypes::travelsThroughQueuedSignals()
{
    // A queued connection stores copies of the arguments by their registered types, so registering
    // comes before connecting.
    qRegisterMetaType<InteractionModel>("InteractionModel");
    qRegisterMetaType<Host>("Host");
    qRegisterMetaType<QList<Host>>("QList<Host>");
    qRegisterMetaType<User>("User");

    Relay relay;
    InteractionModel received;
    QList<Host> receivedHosts;
    QString userName;
    // Sender and receiver share a thread, where the default connection would call the lambda
    // directly; the queued one forces the copy and waits for the event loop.
    connect(&relay, &Relay::issue, this, [&](const InteractionModel &m) { received = m; },
            Qt::QueuedConnection);
    connect(&relay, &Relay::hosts, this, [&](const QList<Host> &h) { receivedHosts = h; },
            Qt::QueuedConnection);
    connect(&relay, &Relay::user, this, [&](const User &u) { userName = u.name(); },
            Qt::QueuedConnection);

    InteractionModel model("T", "x", 4, "d", "f.cpp", 3);
    model.setPackage(QSharedPointer<ZWQobject>(new CountedRecord));
    Host host("server", 4711, 500, "127.0.0.1", 3);
    host.setProgram("prog", "-a");
    User user;
    user.setName("anna");
    emit relay.issue(model);
    emit relay.hosts({host});
    emit relay.user(user);
    // Drops the local reference before delivery, so only the copy in the queued event keeps the
    // record alive until it arrives.
    model = InteractionModel();
    // QTRY_COMPARE runs the event loop while it waits, which is what delivers the queued signals.
    QTRY_COMPARE(received.getText(), QString("x"));
    QVERIFY(received.hasPackage());
    QTRY_COMPARE(receivedHosts.size(), 1);
    QCOMPARE(receivedHosts.first().programParameters(), QString("-a"));
    QCOMPARE(receivedHosts.first().timeout(), 500);
    QCOMPARE(receivedHosts.first().flags(), 3);
    QTRY_COMPARE(userName, QString("anna"));
    // By now received is the last owner, so emptying it must delete the record.
    received = InteractionModel();
    QCOMPARE(CountedRecord::s_alive, 0);
}

KRS_TEST_CORE_MAIN(TstValueTypes)
#include "tst_valuetypes.moc"
