/*
 * Checks the value class ProfileData: what its constructors fill in, how its setters treat
 * unusable input, and when two profiles count as the same server. The server details sit in a Host
 * handed over at construction, and the port, timeout and address calls on a profile read or change
 * that part. A test with a _data twin runs once for every row of its table. The tests share no
 * state, so they can run in any order.
 */
#include "krstest.h"

#include "controller/profiledata.h"

class TstProfileData : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void addressThroughProfile();
    void newEmptyProfiles();
    void timeoutBelowZeroIsIgnored_data();
    void timeoutBelowZeroIsIgnored();
    void hasSameServer_data();
    void hasSameServer();
};

void TstProfileData::defaults()
{
    const ProfileData empty(7);
    QCOMPARE(empty.number(), 7);
    QCOMPARE(empty.port(), quint16(0));
    QCOMPARE(empty.timeout(), 10000);
    QVERIFY(!empty.isDefault() && !empty.savePass() && !empty.savePassEnabled() && !empty.autoLoginActive());
    QVERIFY(!empty.isHostValid());

    // Of the four flags only the third is false, and it has to come back as autoLoginActive, which
    // pins its place in the long parameter list. The password is raw bytes, so it is given with
    // its length and compared byte by byte.
    const ProfileData full(3, QStringLiteral("Büro"), QStringLiteral("anna"), QByteArray("\x01\x02", 2),
                           QStringLiteral("srv1"), 8800, true, true, false, true, 2500, QStringLiteral("dom"));
    QCOMPARE(full.name(), QStringLiteral("Büro"));
    QCOMPARE(full.userName(), QStringLiteral("anna"));
    QCOMPARE(full.storedPassword(), QByteArray("\x01\x02", 2));
    QCOMPARE(full.hostName(), QStringLiteral("srv1"));
    QCOMPARE(full.port(), quint16(8800));
    QCOMPARE(full.timeout(), 2500);
    QCOMPARE(full.domain(), QStringLiteral("dom"));
    QVERIFY(full.isDefault() && full.savePass() && !full.autoLoginActive() && full.savePassEnabled());
    QVERIFY(full.isHostValid());
}

void TstProfileData::newEmptyProfiles()
{
    for (const bool enabled : {true, false}) {
        const ProfileData numbered(5, enabled);
        QCOMPARE(numbered.number(), 5);
        QCOMPARE(numbered.savePassEnabled(), enabled);
        // A bool converts silently to int, so without a constructor of its own true would become
        // profile number 1. The expected number 0 shows that the value was taken as the flag.
        const ProfileData unnumbered(enabled);
        QCOMPARE(unnumbered.number(), 0);
        QCOMPARE(unnumbered.savePassEnabled(), enabled);
        for (const ProfileData &profile : {numbered, unnumbered}) {
            QVERIFY(profile.name().isEmpty() && profile.userName().isEmpty() && profile.domain().isEmpty());
            QVERIFY(profile.storedPassword().isEmpty() && profile.hostName().isEmpty());
            QCOMPARE(profile.port(), quint16(0));
            QCOMPARE(profile.timeout(), 10000);
            QVERIFY(!profile.isDefault() && !profile.savePass() && !profile.autoLoginActive());
            // Port 0: not valid until a server is given.
            QVERIFY(!profile.isHostValid());
        }
    }
}

void TstProfileData::timeoutBelowZeroIsIgnored_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("kept");
    // The profile under test starts at 2500, so a refused value shows up as 2500 and an accepted
    // one as itself. Zero is the lowest value accepted and is stored as 0, not swapped for the
    // default of 10000.
    QTest::newRow("-1") << -1 << 2500;
    QTest::newRow("-30000") << -30000 << 2500;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("500") << 500 << 500;
}

void TstProfileData::timeoutBelowZeroIsIgnored()
{
    QFETCH(int, given);
    QFETCH(int, kept);
    ProfileData profile(3, Host(QStringLiteral("srv"), 8800, 2500));
    profile.setTimeout(given);
    QCOMPARE(profile.timeout(), kept);
}

void TstProfileData::addressThroughProfile()
{
    Host host(QStringLiteral("srv"), 8800, 3000);
    host.setProgram(QStringLiteral("prog"), QStringLiteral("-x"));
    ProfileData profile(21, host);
    // An address is separate from the host name: "srv" alone does not fill it.
    QVERIFY(profile.addressText().isEmpty());
    profile.setAddressText(QStringLiteral("10.1.2.3"));
    QCOMPARE(profile.addressText(), QStringLiteral("10.1.2.3"));
    // The rest of the host survives a new address.
    QCOMPARE(profile.hostName(), QStringLiteral("srv"));
    QCOMPARE(profile.port(), quint16(8800));
    QCOMPARE(profile.timeout(), 3000);
    QCOMPARE(profile.host().program(), QStringLiteral("prog"));
    profile.setAddressText(QStringLiteral("kein-ip"));
    QVERIFY(profile.addressText().isEmpty());
}

void TstProfileData::hasSameServer_data()
{
    QTest::addColumn<QString>("name1");
    QTest::addColumn<QString>("address1");
    QTest::addColumn<int>("port1");
    QTest::addColumn<QString>("name2");
    QTest::addColumn<QString>("address2");
    QTest::addColumn<int>("port2");
    QTest::addColumn<bool>("same");

    // The port has to match in every case; after that, equal names are enough even when neither
    // side has an address.
    QTest::newRow("same name and port") << "srv" << "" << 8800 << "srv" << "" << 8800 << true;
    QTest::newRow("same name, other port") << "srv" << "" << 8800 << "srv" << "" << 8801 << false;
    QTest::newRow("other names") << "srv" << "" << 8800 << "srv2" << "" << 8800 << false;
    QTest::newRow("name equals other's address") << "10.0.0.5" << "" << 8800 << "srv" << "10.0.0.5" << 8800 << true;
    QTest::newRow("address equals other's name") << "srv" << "10.0.0.5" << 8800 << "10.0.0.5" << "" << 8800 << true;
    // Two equal addresses do not make the same server while the names differ: neither "a" nor "b"
    // equals 10.0.0.5.
    QTest::newRow("same address, other names") << "a" << "10.0.0.5" << 8800 << "b" << "10.0.0.5" << 8800 << false;
}

void TstProfileData::hasSameServer()
{
    QFETCH(QString, name1);
    QFETCH(QString, address1);
    QFETCH(int, port1);
    QFETCH(QString, name2);
    QFETCH(QString, address2);
    QFETCH(int, port2);
    QFETCH(bool, same);

    const ProfileData first(1, Host(name1, quint16(port1), 10000, address1));
    const ProfileData second(2, Host(name2, quint16(port2), 10000, address2));
    // Asked both ways round, since the answer must not depend on which profile does the asking.
    QCOMPARE(first.hasSameServer(second), same);
    QCOMPARE(second.hasSameServer(first), same);
}

KRS_TEST_CORE_MAIN(TstProfileData)
#include "tst_profiledata.moc"
