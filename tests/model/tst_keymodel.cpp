/*
 * Checks how a key event is matched against a binary record of key definitions, and which keys
 * count as printable or as text input. Models are built from the built-in record or from one put
 * together by keyRecord, then asked about hand-made key events, labels or error reports. A code is
 * the index of a definition, and 0 also stands for no match. The printable and text input checks
 * need no model, but they share the application's clipboard, so each test sets it before asking.
 */
#include "krstest.h"

#include "model/designfile.h"
#include "model/keymodel.h"
#include "service/errornotifier.h"

#include <QClipboard>
#include <QKeyEvent>

namespace {

using Spy = QSignalSpy;

QByteArray builtInKeys()
{
    return DesignFile::read(DesignFile::builtInPath(DesignFile::Keys)).record;
}

// A key record with `count` in its count byte and the given definitions from code 0.
QByteArray keyRecord(int count, const QVector<std::tuple<qint32, quint8, QByteArray>> &definitions)
{
    // The definitions start at byte 112 with 32 bytes each, so 6512 bytes have room for (6512 -
    // 112) / 32 = 200 of them. Bytes not written stay zero, which makes each code without a given
    // definition an empty one with key 0.
    QByteArray record(6512, '\0');
    const quint32 lenc = 6512;
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 12;
    record[111] = char(count);
    for (int code = 0; code < definitions.size(); ++code) {
        // A definition holds the key in 4 bytes, the modifier bits in 1 and the label in the
        // remaining 27. Code 2, for example, starts at 112 + 64 = 176 with its label at 181. A
        // label longer than 27 bytes would run into the next definition.
        const int offset = 112 + 32 * code;
        const qint32 key = std::get<0>(definitions[code]);
        std::memcpy(record.data() + offset, &key, 4);
        record[offset + 4] = char(std::get<1>(definitions[code]));
        const QByteArray label = std::get<2>(definitions[code]);
        std::memcpy(record.data() + offset + 5, label.constData(), size_t(label.size()));
    }
    return record;
}

} // namespace

class TstKeyModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first test, so that the enum is known to the meta type system when
    // QSignalSpy stores it as a signal argument; countAbove57 reads it back from there.
    void initTestCase() { qRegisterMetaType<krsGlobals::MessageType>(); }
    void builtInCodes_data();
    void builtInCodes();
    void isKeyFunction();
    void labels();
    void modifierBits_data();
    void modifierBits();
    void countAbove57_data();
    void countAbove57();
    void emptyModelKnowsNoKey();
    void printableAndTextInput_data();
    void printableAndTextInput();
    void pasteNeedsClipboardText();
};

void TstKeyModel::builtInCodes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    // All matching codes in ascending order, with the code column as the first of them. Ctrl+S is
    // defined as 48 and again as 51, so code is 48 and codes is 48, 51. Without a match the list
    // is not empty but holds a single 0.
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<bool>("shortcut");
    QTest::newRow("Shift+Tab arrives as Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 2
                                                  << QList<int>{2, 29} << false;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << 25 << QList<int>{25, 34} << false;
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << 26
                                  << QList<int>{26, 35} << false;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << 1 << QList<int>{1, 28} << false;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 5 << QList<int>{5} << false;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << 11 << QList<int>{11}
                               << false;
    QTest::newRow("Escape is a shortcut") << int(Qt::Key_Escape) << 0 << 37 << QList<int>{37} << true;
    QTest::newRow("Ctrl+S twice") << int(Qt::Key_S) << int(Qt::ControlModifier) << 48 << QList<int>{48, 51}
                                  << true;
    QTest::newRow("Ctrl+Shift+F") << int(Qt::Key_F) << int(Qt::ControlModifier | Qt::ShiftModifier) << 54
                                  << QList<int>{54} << true;
    // Home with Ctrl is code 11, but Home with Alt finds nothing: the right key alone is not
    // enough.
    QTest::newRow("modifiers must match exactly") << int(Qt::Key_Home) << int(Qt::AltModifier) << 0
                                                  << QList<int>{0} << false;
    QTest::newRow("no definition") << int(Qt::Key_F12) << 0 << 0 << QList<int>{0} << false;
    // Codes 0, 30, 55 and 56 are empty definitions (key 0): a key 0 event matches code 0.
    QTest::newRow("keypad Return is another key")
        << int(Qt::Key_Return) << int(Qt::KeypadModifier) << 0 << QList<int>{0} << false;
}

void TstKeyModel::builtInCodes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    QFETCH(QList<int>, codes);
    QFETCH(bool, shortcut);
    const KeyModel model(builtInKeys().constData(), nullptr);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(model.keyCode(&event), code);
    QCOMPARE(model.keyCodes(&event), codes);
    QCOMPARE(model.isShortcutKey(&event), shortcut);
    QCOMPARE(model.definitionCount(), 57);
}

void TstKeyModel::isKeyFunction()
{
    const KeyModel model(builtInKeys().constData(), nullptr);
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(model.isKeyFunction(2, &backtab));
    QVERIFY(model.isKeyFunction(29, &backtab));
    QVERIFY(!model.isKeyFunction(1, &backtab));
    // Codes run from 0 to 56, so 57 and -1 lie just outside and must give false.
    QVERIFY(!model.isKeyFunction(57, &backtab));
    QVERIFY(!model.isKeyFunction(-1, &backtab));
    // An empty definition (key 0) is no function even for an event without a key.
    const QKeyEvent none(QEvent::KeyPress, 0, Qt::NoModifier);
    QVERIFY(!model.isKeyFunction(0, &none));
    QVERIFY(!model.isKeyFunction(30, &none));
}

void TstKeyModel::labels()
{
    const KeyModel model(builtInKeys().constData(), nullptr);
    QCOMPARE(model.keyLabel(2), QStringLiteral("Shift+Backtab"));
    QCOMPARE(model.keyLabel(54), QStringLiteral("Ctrl+Shift+f"));
    QCOMPARE(model.keyLabel(0), QString());
    QCOMPARE(model.keyLabel(56), QString());
    QCOMPARE(model.keyLabel(57), QString());
    QCOMPARE(model.keyLabel(-3), QString());

    // A label that fills its 27 characters, with trailing blanks removed.
    const QByteArray full = "Ctrl+Alt+Shift+Meta+Keypad ";
    // The label field starts at 112 + 5 = 117 and its last byte is 143, right before code 1 at
    // 144. With 27 bytes no zero ends the text inside the field, so the label has to be limited by
    // its length. Dropping the trailing blank leaves 26 characters.
    QCOMPARE(full.size(), 27);
    const QByteArray record = keyRecord(57, {{Qt::Key_A, 1, full}});
    const KeyModel fromRecord(record.constData(), nullptr);
    QCOMPARE(fromRecord.keyLabel(0), QStringLiteral("Ctrl+Alt+Shift+Meta+Keypad"));
}

void TstKeyModel::modifierBits_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("none") << 0 << int(Qt::NoModifier);
    QTest::newRow("ctrl") << 1 << int(Qt::ControlModifier);
    QTest::newRow("shift") << 2 << int(Qt::ShiftModifier);
    QTest::newRow("ctrl+shift") << 3 << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("alt") << 4 << int(Qt::AltModifier);
    QTest::newRow("keypad") << 0x20 << int(Qt::KeypadModifier);
    QTest::newRow("meta") << 0x40 << int(Qt::MetaModifier);
    // 0x98 is 0x80 + 0x10 + 0x08, exactly the bits that none of the named modifiers uses; 0x67 in
    // the next row is the sum of the five that are used.
    QTest::newRow("unused bits ignored") << 0x98 << int(Qt::NoModifier);
    QTest::newRow("all") << 0x67
                         << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier
                                | Qt::MetaModifier);
}

void TstKeyModel::modifierBits()
{
    QFETCH(int, bits);
    QFETCH(int, modifiers);
    // The tested definition sits at code 1 because 0 is also the answer for no match; at code 0 a
    // failed lookup would look like a hit.
    const QByteArray record = keyRecord(57, {{0, 0, ""}, {Qt::Key_F7, quint8(bits), "x"}});
    const KeyModel model(record.constData(), nullptr);
    QCOMPARE(model.modifiers(1), modifiers);
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_F7, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(model.keyCode(&event), 1);
}

void TstKeyModel::countAbove57_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("reported");
    QTest::newRow("60") << 60 << true;
    QTest::newRow("255") << 255 << true;
    QTest::newRow("57") << 57 << false;
    // A lower count does not shrink the model: 55 and 0 also give 57 definitions, only without a
    // report.
    QTest::newRow("55 (built-in)") << 55 << false;
    QTest::newRow("0") << 0 << false;
}

// More than 57 definitions: error 137 with the count and "57", at once or once the notifier is
// set; the model always holds 57 definitions and the record says so.
void TstKeyModel::countAbove57()
{
    QFETCH(int, count);
    QFETCH(bool, reported);
    const QByteArray record = keyRecord(count, {{0, 0, ""}, {Qt::Key_F2, 0, "F2"}});
    ErrorNotifier notifier;
    Spy spy(&notifier, qOverload<int, const QString &, const QString &, krsGlobals::MessageType, uint>(
                           &ErrorNotifier::notifyError));

    const KeyModel direct(record.constData(), &notifier);
    QCOMPARE(direct.definitionCount(), 57);
    // Byte 111 must read 57 for a count of 0 as well as 255, so the model's bytes can differ from
    // the record passed in.
    QCOMPARE(direct.value<quint8>(111), quint8(57));
    QCOMPARE(spy.count(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(spy.at(0).at(0).toInt(), 137);
        QCOMPARE(spy.at(0).at(1).toString(), QString::number(count));
        QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("57"));
        QCOMPARE(spy.at(0).at(3).value<krsGlobals::MessageType>(), krsGlobals::Warning);
    }

    spy.clear();
    // Without a notifier the excess count is not lost: setNotifier reports it later, and a second
    // call adds nothing.
    KeyModel deferred(record.constData(), nullptr);
    QCOMPARE(spy.count(), 0);
    deferred.setNotifier(&notifier);
    QCOMPARE(spy.count(), reported ? 1 : 0);
    deferred.setNotifier(&notifier); // reported once only
    QCOMPARE(spy.count(), reported ? 1 : 0);
}

void TstKeyModel::emptyModelKnowsNoKey()
{
    const KeyModel model;
    const QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCOMPARE(model.keyCode(&tab), 0);
    // An unknown key in a filled model gives the same 0 and the same list, so the code alone does
    // not tell the two cases apart. definitionCount does, with 0 here against 57.
    QCOMPARE(model.keyCodes(&tab), QList<int>{0});
    QVERIFY(!model.isKeyFunction(1, &tab));
    QCOMPARE(model.definitionCount(), 0);
}

void TstKeyModel::printableAndTextInput_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("printable");
    QTest::addColumn<bool>("textInput");
    QTest::newRow("a") << int(Qt::Key_A) << 0 << true << true;
    QTest::newRow("Shift+a") << int(Qt::Key_A) << int(Qt::ShiftModifier) << true << true;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << true << true;
    QTest::newRow("Ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("Shift+keypad 5") << int(Qt::Key_5) << int(Qt::ShiftModifier | Qt::KeypadModifier) << false
                                    << false;
    QTest::newRow("space") << int(Qt::Key_Space) << 0 << true << true;
    QTest::newRow("tilde 126") << int(Qt::Key_AsciiTilde) << 0 << true << true;
    // 127 lies directly above the tilde at 126, so these two rows mark the upper end of the
    // accepted ASCII range.
    QTest::newRow("127") << 127 << 0 << false << false;
    QTest::newRow("Ä") << int(Qt::Key_Adiaeresis) << 0 << true << true;
    QTest::newRow("Ö") << int(Qt::Key_Odiaeresis) << int(Qt::ShiftModifier) << true << true;
    QTest::newRow("Ü") << int(Qt::Key_Udiaeresis) << 0 << true << true;
    QTest::newRow("ß is not listed") << int(Qt::Key_ssharp) << 0 << false << false;
    // Backspace and Delete change text without producing a character, hence text input but not
    // printable; Delete counts even with Ctrl.
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << false << true;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << int(Qt::ControlModifier) << false << true;
    QTest::newRow("Ctrl+Alt+V") << int(Qt::Key_V) << int(Qt::ControlModifier | Qt::AltModifier) << false
                                << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << false << false;
}

void TstKeyModel::printableAndTextInput()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, printable);
    QFETCH(bool, textInput);
    // Filled for every row, so that Ctrl+Alt+V is refused for its extra Alt and not for an empty
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(KeyModel::isPrintableKey(&event), printable);
    QCOMPARE(KeyModel::isTextInputKey(&event), textInput);
}

void TstKeyModel::pasteNeedsClipboardText()
{
    const QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    QVERIFY(KeyModel::isTextInputKey(&paste));
    QGuiApplication::clipboard()->clear();
    // The same event gives another answer once the clipboard is empty, so a result is only good
    // for the clipboard content at the time of the call.
    QVERIFY(!KeyModel::isTextInputKey(&paste));
    QVERIFY(!KeyModel::isPrintableKey(&paste));
}

KRS_TEST_MAIN(TstKeyModel)
#include "tst_keymodel.moc"
