/*
 * Checks the e/2 event record in two ways. A default-made one must hold its length, group and
 * number and nothing else, and a filled one sent by a queued signal from another thread must
 * arrive byte for byte.
 */
#include "krstest.h"

#include "crossthread.h"
#include "records/bceeventtyp.h"
#include "records/recordcatalogue.h"

#include <cstring>

namespace {

class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carry(bceeventTyp event);
};

QByteArray bytesOf(const bceeventTyp &event)
{
    return QByteArray(reinterpret_cast<const char *>(&event), sizeof event);
}

template <typename T>
T valueAt(const QByteArray &bytes, int offset)
{
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

} // namespace

class TstBceeventTyp : public QObject
{
    Q_OBJECT

private slots:
    void newRecordIsEmptyEvent();
    void crossesThreadsIntact();
};

void TstBceeventTyp::newRecordIsEmptyEvent()
{
    const bceeventTyp event;
    const QByteArray bytes = bytesOf(event);
    QCOMPARE(bytes.size(), RecordCatalogue::find('e', 2)->size);
    QCOMPARE(valueAt<quint32>(bytes, 0), 368u);
    QCOMPARE(bytes.at(4), 'e');
    QCOMPARE(int(bytes.at(5)), 2);
    // After the u32 length and the two type bytes, 362 bytes remain, and each must be zero.
    QCOMPARE(bytes.mid(6), QByteArray(368 - 6, '\0'));
}

void TstBceeventTyp::crossesThreadsIntact()
{
    // A queued connection copies its arguments by meta type, so the type must be registered before
    // connecting and emitting.
    qRegisterMetaType<bceeventTyp>("bceeventTyp");

    Carrier carrier;
    QByteArray received;
    // With this as context the lambda runs in the test object's thread, once QTRY_VERIFY lets the
    // event loop turn.
    connect(&carrier, &Carrier::carry, this,
            [&](bceeventTyp event) { received = bytesOf(event); }, Qt::QueuedConnection);

    bceeventTyp sent;
    sent.evnr = 4711;
    sent.evsub = 3;
    sent.evtyp = 12;
    sent.evfkt = 2;
    sent.x2 = 12.5;
    std::memset(sent.text, 'x', sizeof sent.text); // a full text field carries no NUL
    KrsTest::runInOtherThread([&] { emit carrier.carry(sent); });
    QTRY_VERIFY(!received.isEmpty());
    QCOMPARE(received, bytesOf(sent));
}

KRS_TEST_CORE_MAIN(TstBceeventTyp)
#include "tst_bceeventtyp.moc"
