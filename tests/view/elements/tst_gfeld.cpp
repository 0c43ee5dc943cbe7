/*
 * Drives single form fields from the record to the event the server gets: a field is built from
 * bytes, placed in a real window, given keys, clicks or server texts, and left again. FeldManager
 * collects what its fields report, and signal spies on it read the events, which are compared byte
 * by byte with events built here. Entering a field, typing and leaving it is the usual order,
 * since leaving checks, forms and sends the value. Window, manager and fields are made by the
 * first addField of a test and dropped after it, while the context and its design stay for all
 * tests.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "model/colormodel.h"
#include "model/zwfontmetrics.h"
#include "records/bceeventtyp.h"
#include "view/elements/checkbox.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/lineedit.h"
#include "view/elements/radiobutton.h"
#include "view/elements/regler.h"
#include "view/elements/textarea.h"
#include "utilitys/readablecolor.h"
#include "view/elements/zwvalidator.h"

#include <QClipboard>
#include <QDir>
#include <QPainter>
#include <QScopeGuard>
#include <QWidget>

#include <cstring>
#include <memory>

// QSignalSpy keeps a signal's arguments as QVariant, so the types carried by the manager's signals
// must be known to the meta type system, here and by the registration in initTestCase.
Q_DECLARE_METATYPE(FocusInterface::SearchParameters)
Q_DECLARE_METATYPE(GFeld *)

namespace {

constexpr qint32 Window = 500;
constexpr qint32 Layout = 3;

// What a test wants of a field, with defaults for a plain text field of 20 characters. A test
// changes just the members it is about, and fieldRecord turns the shape into bytes. Two fields in
// one test need different evsub values, which also set them apart on the window.
struct FieldShape
{
    QByteArray value = "X20";   // type letter, length, optional ".decimals"
    QByteArray display = "X20";
    qint32 evsub = 7;
    quint8 kind = 0;
    quint8 flags2 = 0x01; // no own records: the field keeps its size when in error
    quint8 flags3 = 0;
    quint8 flags4 = 0;
    quint8 lines = 0;
    quint8 visibleWidth = 0; // 0: the maximum length
    // The limits bind only with CheckMinimum or CheckMaximum in flags3. Left at 0 and 0 without
    // those flags, they let a value such as 14,00 through.
    double minimum = 0.0;
    double maximum = 0.0;
    QString description = QStringLiteral("Feld");
};

// Writes a type as three numbers of four bytes: a count of 1, the length, and the letter with the
// decimals in the next byte. G10.2 has its dot at 3, so the length is read from the two characters
// 10, and the format is 0x47 with 2 shifted by 8, 0x247. Without a dot the whole rest is the
// length and the decimals are 0.
void putDescriptor(QByteArray &bytes, int offset, const QByteArray &text)
{
    const int dot = text.indexOf('.');
    const qint32 length = text.mid(1, dot < 0 ? -1 : dot - 1).toInt();
    const qint32 decimals = dot < 0 ? 0 : text.mid(dot + 1).toInt();
    const qint32 count = 1;
    const qint32 format = quint8(text.at(0)) | (decimals << 8);
    std::memcpy(bytes.data() + offset, &count, 4);
    std::memcpy(bytes.data() + offset + 4, &length, 4);
    std::memcpy(bytes.data() + offset + 8, &format, 4);
}

// Fills a field record, kind 11, with the display type at 184, the value type at 196, the position
// block at 208, the limits behind it and the caption at 364. Whatever the shape does not name
// stays zero. The caption's length is not checked, so it has to fit into the record with a zero
// byte behind it.
QByteArray fieldRecord(const FieldShape &shape)
{
    QByteArray bytes(832, '\0');
    const quint32 lenc = 832;
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = 'g';
    bytes[5] = 11;
    bytes[9] = char(shape.kind);
    bytes[11] = char(shape.flags2);
    bytes[12] = char(shape.flags3);
    bytes[13] = char(shape.flags4);
    bytes[20] = char(shape.lines);
    bytes[22] = char(shape.visibleWidth);
    putDescriptor(bytes, 184, shape.display);
    putDescriptor(bytes, 196, shape.value);
    // Marks the field active in its position block.
    bytes[208 + 7] = 1;
    std::memcpy(bytes.data() + 208 + 8, &shape.evsub, 4);
    std::memcpy(bytes.data() + 208 + 12, &Window, 4);
    std::memcpy(bytes.data() + 208 + 16, &Layout, 4);
    const double x = 2.0;
    // Each evsub gets a row of its own, 8 millimetres apart: evsub 7 stands at 58, evsub 8 at 66.
    // Fields of one test thus do not cover each other, which matters where one is clicked.
    const double y = 2.0 + shape.evsub * 8.0;
    std::memcpy(bytes.data() + 208 + 24, &x, 8);
    std::memcpy(bytes.data() + 208 + 32, &y, 8);
    std::memcpy(bytes.data() + 264, &shape.minimum, 8);
    std::memcpy(bytes.data() + 272, &shape.maximum, 8);
    const QByteArray description = shape.description.toUtf8();
    std::memcpy(bytes.data() + 364, description.constData(), size_t(description.size()));
    return bytes;
}

// The value event as the server must see it: header, numbers, the text and its NUL.
QByteArray expectedValueEvent(qint32 evsub, const QByteArray &text, quint8 evfkt = 2)
{
    bceeventTyp event;
    event.evnr = Window;
    event.evsub = evsub;
    event.evtyp = 12;
    event.evfkt = evfkt;
    event.parlayevnr = Layout;
    std::memcpy(event.text, text.constData(), size_t(text.size()));
    // The text starts at byte 112 and its NUL counts: the ten characters of 07.05.2019 make 123
    // bytes. The event is cut to that length below, so the comparison also covers how much is
    // sent.
    event.hdr.lenc = quint32(112 + text.size() + 1);
    QByteArray bytes(reinterpret_cast<const char *>(&event), sizeof event);
    return bytes.left(int(event.hdr.lenc));
}

// Argument 0 is the record in both sendEvent overloads. The index has to be below the spy's size.
bcallTyp recordOf(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<bcallTyp>();
}

// The event function in byte 18 tells the events apart: 2 hands in a value, 6 says that a change
// begins, and TextChanged reports a single edit.
quint8 kindOf(const bcallTyp &record)
{
    return quint8(record.bytes[18]);
}

// Keeps a picture for a person to look at, in a folder below the working directory that is made on
// demand. The result of saving is not asked for, so no test depends on it.
void keepImage(const QImage &image, const QString &name)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    image.save(folder + QStringLiteral("/field_") + name + QStringLiteral(".png"));
}

} // namespace

class TstGFeld : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void typedValuesAreSentCanonical_data();
    void typedValuesAreSentCanonical();
    void refusedInputShowsItsMessageAndSendsNothing_data();
    void refusedInputShowsItsMessageAndSendsNothing();
    void validatorRefusesCharactersOfTheWrongType_data();
    void validatorRefusesCharactersOfTheWrongType();
    void willUpdateIsSentOnceUntilTheServerAnswered();
    void passwordIsNeitherCopiedNorLogged();
    void fullFieldMovesOn();
    void textChangeWhenFull_data();
    void textChangeWhenFull();
    void inputIsAsWideAsItsCharacters_data();
    void inputIsAsWideAsItsCharacters();
    void multiLineTextStaysPlain();
    void checkBoxSendsYesNo();
    void serverSetsTheRadioButtonsOfAGroup();
    void sliderIsTheThirdFocusPart();
    void serverChangeAndServerErrorFromFieldText();
    void captionColumnFromTheLayout_data();
    void captionColumnFromTheLayout();
    void captionKeepsItsGapBeforeTheInput_data();
    void captionKeepsItsGapBeforeTheInput();
    void joinedFieldFollowsInTheRow();
    void typedTextStandsOut_data();
    void typedTextStandsOut();
    void ownColoursComeFirst_data();
    void ownColoursComeFirst();
    void keyFunctionsAskForNoClick_data();
    void keyFunctionsAskForNoClick();
    void leftFieldShowsItsValueAgain_data();
    void leftFieldShowsItsValueAgain();
    void keysComingBackFindTheFieldAsLeft_data();
    void keysComingBackFindTheFieldAsLeft();

private:
    // A field placed in the window and registered with the manager.
    GFeld *addField(const FieldShape &shape);
    void typeInto(GFeld *field, const QString &keys);

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<FeldManager> m_manager;
    // Owns the fields, while the manager and the tests hold plain pointers to them. The pointers
    // stay valid as the vector grows, because only the unique_ptr moves, not the field.
    std::vector<std::unique_ptr<GFeld>> m_fields;
};

void TstGFeld::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<FocusInterface::SearchParameters>();
    qRegisterMetaType<GFeld *>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    // Fixes the millimetres per pixel for the test, so that the sizes in pixels do not depend on
    // the screen.
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

void TstGFeld::cleanup()
{
    // Runs after each data row, passed or failed. The manager goes first because it holds plain
    // pointers to the fields, and the window goes last because the fields have put their input
    // widgets into it.
    m_manager.reset();
    m_fields.clear();
    m_window.reset();
}

// Takes a field through the steps it needs before it can be used: record, position, place, parent
// widget, manager. The field belongs to m_fields, and the returned pointer is valid until cleanup.
GFeld *TstGFeld::addField(const FieldShape &shape)
{
    // The first field of a test brings the window and the manager with it; later ones join them,
    // so that leaving one field for another takes place in one form.
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        m_window->show();
        // The window has to be active, or its input widgets would not get the keyboard focus that
        // typeInto waits for.
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window.get());
        m_manager = std::make_unique<FeldManager>();
    }
    auto field = std::make_unique<GFeld>(fieldRecord(shape).constData(), m_context, 0);
    field->applyRecord();
    field->applyPosition();
    double x = field->gpos()->x;
    double y = field->gpos()->y;
    field->updatePosition(&x, &y);
    field->setParentWidget(m_window.get());
    m_manager->addFeld(field.get());
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

// Enters the field as the Tab key would and then types. With empty keys it only enters, which
// selects the whole text of the field. The focus is waited for first, since keys given earlier
// would meet a field that has not been entered.
void TstGFeld::typeInto(GFeld *field, const QString &keys)
{
    field->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(field->inputWidget()->hasFocus());
    QTest::keyClicks(field->inputWidget(), keys);
}

void TstGFeld::typedValuesAreSentCanonical_data()
{
    QTest::addColumn<QByteArray>("valueType");
    QTest::addColumn<QByteArray>("displayType");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("date ddmmyy") << QByteArray("D10") << QByteArray("V4") << "070519"
                                 << QByteArray("07.05.2019");
    QTest::newRow("date d.m.yy") << QByteArray("D10") << QByteArray("V4") << "7.5.19"
                                 << QByteArray("07.05.2019");
    QTest::newRow("date letter e, day first") << QByteArray("e10") << QByteArray("V4") << "1.2.2024"
                                              << QByteArray("01.02.2024");
    QTest::newRow("time hmm") << QByteArray("T5") << QByteArray("U4") << "930" << QByteArray("9:30");
    QTest::newRow("time h:mm") << QByteArray("T5") << QByteArray("U4") << "8:05" << QByteArray("8:05");
    QTest::newRow("number with decimal comma") << QByteArray("G10.2") << QByteArray("B8.2") << "3,5"
                                               << QByteArray("3,50");
    QTest::newRow("a decimal more than the field holds is cut off")
        << QByteArray("G10.1") << QByteArray("B8.1") << "12,75" << QByteArray("12,7");
    QTest::newRow("decimals beyond the field are cut, not rounded")
        << QByteArray("E10.2") << QByteArray("E10.2") << "1,239" << QByteArray("1,23");
    // Grouped to the right, 10-3-2 is 10 less 1 and gives 9; grouped to the left it would be 5.
    // The row holds the formula reader to the first.
    QTest::newRow("formula, minus groups to the right")
        << QByteArray("G10.2") << QByteArray("B8.2") << "=10-3-2" << QByteArray("9,00");
    QTest::newRow("formula product before sum")
        << QByteArray("G10.2") << QByteArray("B8.2") << "=2+3*4" << QByteArray("14,00");
    QTest::newRow("text as typed") << QByteArray("X20") << QByteArray("X20") << "Meier & Sohn"
                                   << QByteArray("Meier & Sohn");
}

// Follows a value through its whole course: the first key announces a change, leaving the field
// forms the text and sends it once, and the field then shows what was sent. Entering and leaving
// again must send nothing more.
void TstGFeld::typedValuesAreSentCanonical()
{
    QFETCH(QByteArray, valueType);
    QFETCH(QByteArray, displayType);
    QFETCH(QString, keys);
    QFETCH(QByteArray, sent);
    FieldShape shape;
    shape.value = valueType;
    shape.display = displayType;
    GFeld *field = addField(shape);
    // sendEvent has two overloads, so each spy must name its own. The values go through this one
    // with three arguments; the other is watched to see that it stays unused.
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    QSignalSpy chunks(m_manager.get(), qOverload<const bcallTyp &>(&FeldManager::sendEvent));
    typeInto(field, keys);
    // The first typed key tells the server that a change begins.
    QCOMPARE(events.size(), 1);
    QCOMPARE(kindOf(recordOf(events, 0)), quint8(6));
    field->clearFocus();
    QCOMPARE(events.size(), 2);
    const bcallTyp value = recordOf(events, 1);
    const QByteArray expected = expectedValueEvent(shape.evsub, sent);
    // The text is compared first, as its failure is easy to read; the whole event after it covers
    // header, numbers and length.
    QCOMPARE(QByteArray(value.bytes + 112), sent);
    QCOMPARE(QByteArray(value.bytes, int(value.lenc())), expected);
    // The second argument says whether the value may appear in the log; it is false for a password
    // field.
    QCOMPARE(events.at(1).at(1).toBool(), true);
    QCOMPARE(field->inputText(), QString::fromLatin1(sent));
    QVERIFY(!field->hasInputError());
    QCOMPARE(chunks.size(), 0);
    // Only the server's answer ends the wait, not the value sent.
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::WillUpdateSent));
    // Leaving again without a change sends nothing.
    field->setFocus(Qt::TabFocusReason);
    // The count stays at 2: one event for the beginning of the change and one for its value.
    field->clearFocus();
    QCOMPARE(events.size(), 2);
}

void TstGFeld::refusedInputShowsItsMessageAndSendsNothing_data()
{
    QTest::addColumn<QByteArray>("valueType");
    QTest::addColumn<int>("flags3");
    QTest::addColumn<int>("flags4");
    QTest::addColumn<QString>("keys");
    // How a row names its message: trl, a text number and a second number are looked up in the
    // context's texts, limits stands for the message about the limits, and an empty string means
    // that the value is accepted and sent.
    QTest::addColumn<QString>("message");
    QTest::newRow("month 13") << QByteArray("D10") << 0 << 0 << "1.13.19"
                              << "trl:16:2";
    QTest::newRow("formula divided by zero") << QByteArray("G10.2") << 0 << 0 << "=1/0"
                                             << "trl:3:2";
    QTest::newRow("product without the formula sign") << QByteArray("G10.2") << 0 << 0 << "2*6"
                                                      << "trl:24:2";
    // The evaluator's own code has no text: the field is marked with an empty one.
    QTest::newRow("formula times two times") << QByteArray("G10.2") << 0 << 0 << "=8:00*8:00"
                                             << "trl:101:2";
    QTest::newRow("mandatory and empty") << QByteArray("X20") << 0 << int(GFeld::Mandatory) << ""
                                         << "trl:241:0";
    QTest::newRow("above the maximum") << QByteArray("G10.2") << int(GFeld::CheckMaximum) << 0
                                       << "150" << "limits";
    // Digits fewer than the field has are the number typed, not that number times ten per digit.
    QTest::newRow("digits above the maximum") << QByteArray("95") << int(GFeld::CheckMaximum) << 0 << "150"
                                              << "limits";
    QTest::newRow("fewer digits than the field, within the limits")
        << QByteArray("95") << int(GFeld::CheckMinimum | GFeld::CheckMaximum) << 0 << "8" << "";
    QTest::newRow("e-mail without a dot after @") << QByteArray("X40") << 0 << int(GFeld::EMail)
                                                  << "max@beispiel" << "trl:356:0";
    QTest::newRow("e-mail with a one-letter domain") << QByteArray("X40") << 0 << int(GFeld::EMail)
                                                     << "max@beispiel.d" << "trl:356:0";
    QTest::newRow("e-mail with a long domain is fine") << QByteArray("X40") << 0 << int(GFeld::EMail)
                                                       << "Max.Meier@Beispiel.Museum" << "";
}

// A value that cannot be accepted stays in the field, marked with its message, and no value event
// leaves. The rows without a message are the counterpart: they must send exactly one value and
// leave no error.
void TstGFeld::refusedInputShowsItsMessageAndSendsNothing()
{
    QFETCH(QByteArray, valueType);
    QFETCH(int, flags3);
    QFETCH(int, flags4);
    QFETCH(QString, keys);
    QFETCH(QString, message);
    FieldShape shape;
    shape.value = valueType;
    // Dates and numbers are shown in another type than they are sent in; the other types are shown
    // as they are.
    shape.display = valueType.startsWith('D') ? QByteArray("V4")
        : valueType.startsWith('G')          ? QByteArray("B8.2")
                                             : valueType;
    shape.flags3 = quint8(flags3);
    shape.flags4 = quint8(flags4);
    shape.minimum = 0.0;
    shape.maximum = 100.0;
    GFeld *field = addField(shape);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    QSignalSpy errors(m_manager.get(), &FeldManager::feldChangedError);
    // Nothing is typed in the mandatory row, so nothing has changed and leaving would have no
    // reason to check. setSendAgain gives it that reason.
    if (keys.isEmpty()) {
        field->setFocus(Qt::TabFocusReason);
        field->setSendAgain(true);
    } else {
        typeInto(field, keys);
    }
    field->clearFocus();
    QString expected;
    if (message.startsWith(QLatin1String("trl:"))) {
        const QStringList parts = message.split(QLatin1Char(':'));
        expected = m_context->trl(parts.at(1).toInt(), parts.at(2).toInt());
    } else if (message == QLatin1String("limits")) {
        // The message ends with the limits set above, 0 and 100, for the rows with 150.
        expected = m_context->trl(242) + QStringLiteral("0 ,100");
    }
    // Only function 2 is counted, since typing also announces the change with function 6, even
    // when the value is refused afterwards.
    int valueEvents = 0;
    for (int i = 0; i < events.size(); ++i)
        valueEvents += kindOf(recordOf(events, i)) == 2 ? 1 : 0;
    if (message.isEmpty()) {
        QCOMPARE(valueEvents, 1);
        QVERIFY(!field->hasInputError());
        return;
    }
    QCOMPARE(valueEvents, 0);
    QVERIFY(field->hasInputError());
    QCOMPARE(field->errorText(), expected);
    QCOMPARE(errors.size(), 1);
    // The manager is told once which field is wrong.
    QCOMPARE(errors.at(0).at(0).value<GFeld *>(), field);
    QCOMPARE(errors.at(0).at(1).toBool(), true);
    // The refused value counts as changed: the next chance sends it once it is right.
    QVERIFY(field->sendAgain());
}

void TstGFeld::validatorRefusesCharactersOfTheWrongType_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("D digit") << QByteArray("D10") << "1" << true;
    QTest::newRow("D blank") << QByteArray("D10") << " " << true;
    QTest::newRow("D dot") << QByteArray("D10") << "." << true;
    QTest::newRow("D slash") << QByteArray("D10") << "/" << false;
    QTest::newRow("A slash") << QByteArray("A8") << "/" << true;
    QTest::newRow("T colon") << QByteArray("T5") << ":" << true;
    QTest::newRow("T letter") << QByteArray("T5") << "a" << false;
    QTest::newRow("E comma with decimals") << QByteArray("E10.2") << "," << true;
    QTest::newRow("E minus") << QByteArray("E10.2") << "-" << true;
    QTest::newRow("9 comma with decimals") << QByteArray("96.1") << "," << true;
    QTest::newRow("9 times sign") << QByteArray("96.1") << "*" << false;
    QTest::newRow("E times sign") << QByteArray("E10.2") << "*" << false;
    QTest::newRow("9 comma without decimals") << QByteArray("94") << "," << false;
    QTest::newRow("h hex letter") << QByteArray("h4") << "F" << true;
    QTest::newRow("h other letter") << QByteArray("h4") << "g" << false;
    QTest::newRow("X anything") << QByteArray("X4") << "%" << true;
}

// Asks the validator twice: directly, with the character behind a 1, and through a real line edit,
// where a refused key must leave the text as it was. Both have to agree with the same row.
void TstGFeld::validatorRefusesCharactersOfTheWrongType()
{
    QFETCH(QByteArray, type);
    QFETCH(QString, character);
    QFETCH(bool, accepted);
    const int dot = type.indexOf('.');
    const int decimals = dot < 0 ? 0 : type.mid(dot + 1).toInt();
    // The same packing as in putDescriptor: the count, the length, and the letter with the
    // decimals in the next byte, so E10.2 has 2 there and 94 has 0. The comma rows turn on that
    // byte.
    ZWValidator validator(1, type.mid(1, dot < 0 ? -1 : dot - 1).toInt(),
                          quint8(type.at(0)) | (decimals << 8));
    QString input = QStringLiteral("1") + character;
    // The cursor stands behind the character, as after a key; at 0 it would not be judged.
    int pos = 2;
    QCOMPARE(validator.validate(input, pos) == QValidator::Acceptable, accepted);
    // The key typed at the very start is never judged here.
    input = character;
    pos = 0;
    QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);

    // Typed into a line edit: a refused character does not appear.
    FieldShape shape;
    shape.value = type;
    shape.display = type;
    GFeld *field = addField(shape);
    // Typed behind a value: the first key into an empty field starts the formula mode.
    field->setInputText(QStringLiteral("1"));
    typeInto(field, QString());
    // Entering has selected the whole text, so without End the key would replace the 1 and come as
    // the first key of an empty field.
    QTest::keyClick(field->inputWidget(), Qt::Key_End);
    QTest::keyClicks(field->inputWidget(), character);
    QVERIFY(!field->lineEdit()->isFormulaMode());
    QCOMPARE(field->inputText() == QStringLiteral("1") + character, accepted);
}

// From the first key on, the manager waits for the server and announces no further change, even
// when the person types on in another field. The wait is over when the answers for the first and
// for the last changed field have come in that order; the next key then announces a change anew.
void TstGFeld::willUpdateIsSentOnceUntilTheServerAnswered()
{
    FieldShape first;
    first.evsub = 1;
    FieldShape last;
    last.evsub = 2;
    GFeld *a = addField(first);
    GFeld *b = addField(last);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    typeInto(a, QStringLiteral("ab"));
    // Leaving the first field sends its value before the server answered.
    a->clearFocus();
    typeInto(b, QStringLiteral("cd"));
    // Event 0 announced the change and event 1 is the first field's value, sent on leaving
    // although no answer has come.
    QCOMPARE(kindOf(recordOf(events, 1)), quint8(2));
    // Typing into the second field falls into the same wait, so one announcement covers both.
    int willUpdates = 0;
    for (int i = 0; i < events.size(); ++i)
        willUpdates += kindOf(recordOf(events, i)) == 6 ? 1 : 0;
    QCOMPARE(willUpdates, 1);
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::WillUpdateSent));
    // Only the answer for the first and then for the last field ends the wait.
    m_manager->trackFieldEcho(2);
    // The answer for the last field does not count before that for the first: the state stays
    // until 1 is answered, goes to FirstFieldAnswered, and reaches Idle with the second answer for
    // 2.
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::WillUpdateSent));
    m_manager->trackFieldEcho(1);
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::FirstFieldAnswered));
    m_manager->trackFieldEcho(2);
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::Idle));
    events.clear();
    QTest::keyClicks(b->inputWidget(), QStringLiteral("e"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(kindOf(recordOf(events, 0)), quint8(6));
    // A cleared form never keeps waiting.
    m_manager->clear();
    QCOMPARE(m_manager->willUpdateState(), int(FeldManager::Idle));
    QCOMPARE(m_manager->fieldCount(), 0);
}

// Compares a password field with an ordinary one of the same type. The password still goes to the
// server, but it is kept from the clipboard, and its events carry false for the log. The ordinary
// field then shows that copying and logging do work, so the first half does not pass for want of
// them.
void TstGFeld::passwordIsNeitherCopiedNorLogged()
{
    FieldShape shape;
    shape.value = "G10.2";
    shape.display = "B8.2";
    shape.flags3 = GFeld::Password;
    GFeld *field = addField(shape);
    QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    // A known text in the clipboard shows that nothing was put there: it would be gone if the copy
    // had been made.
    QApplication::clipboard()->setText(QStringLiteral("vorher"));
    typeInto(field, QStringLiteral("4711"));
    bool sendClick = true;
    // Function 23 copies. The password field takes the key, answering true, but leaves the
    // clipboard alone.
    QVERIFY(field->processKeyFunction(23, &sendClick));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("vorher"));
    field->clearFocus();
    QCOMPARE(events.size(), 2);
    for (int i = 0; i < events.size(); ++i)
        QCOMPARE(events.at(i).at(1).toBool(), false);
    // The value is still formed on leaving, 4711 to 4711,00, so the number found missing from the
    // log below did pass through the field.
    QCOMPARE(field->inputText(), QStringLiteral("4711,00"));
    QVERIFY(!m_fixture->log().contains(QStringLiteral("4711")));

    // An ordinary field logs its reformed value and copies it.
    FieldShape plain = shape;
    plain.evsub = 8;
    plain.flags3 = 0;
    GFeld *other = addField(plain);
    typeInto(other, QStringLiteral("815"));
    QVERIFY(other->processKeyFunction(23, &sendClick));
    // Copied before the field is left, so it is the text as typed; the log shows it formed,
    // 815,00.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("815"));
    other->clearFocus();
    QTRY_VERIFY(m_fixture->log().contains(QStringLiteral("zwcc-formierter Inhalt:'815,00'")));
}

// The character that fills the field asks for the next one. Four of five characters ask for
// nothing, the fifth does so once, with the search parameters that make up 18.
void TstGFeld::fullFieldMovesOn()
{
    FieldShape shape;
    shape.value = "X5";
    shape.display = "X5";
    GFeld *field = addField(shape);
    QSignalSpy next(m_manager.get(), &FeldManager::focusNext);
    typeInto(field, QStringLiteral("abcd"));
    QCOMPARE(next.size(), 0);
    QTest::keyClick(field->inputWidget(), Qt::Key_E);
    QCOMPARE(next.size(), 1);
    QCOMPARE(int(next.at(0).at(0).value<FocusInterface::SearchParameters>()), 18);
}

void TstGFeld::textChangeWhenFull_data()
{
    QTest::addColumn<int>("flags3");
    QTest::addColumn<bool>("reportedWhenFull");
    QTest::addColumn<int>("length");
    QTest::newRow("report when full") << int(GFeld::ReportWhenFull) << true << 5;
    QTest::newRow("move on when full") << 0 << false << 5;
    // The visible width is a single byte in the record, at most 255, so a length of 300 must be
    // taken from the type to tell when the field is full.
    QTest::newRow("longer than a visible width can be") << 0 << false << 300;
}

// Each typed character tells the server the text changed; the one that fills the field does so
// only when the field asks to be told, else the field moves on instead.
void TstGFeld::textChangeWhenFull()
{
    QFETCH(int, flags3);
    QFETCH(bool, reportedWhenFull);
    QFETCH(int, length);
    FieldShape shape;
    shape.value = "X" + QByteArray::number(length);
    shape.display = shape.value;
    shape.flags3 = quint8(flags3);
    shape.kind = GFeld::ReportingKind;
    GFeld *field = addField(shape);
    // Leaves room for five characters: none are set beforehand at length 5, and 295 at length 300.
    // The four keys below then stop one short of full.
    const QString start(length - 5, QLatin1Char('x'));
    typeInto(field, QString());
    field->lineEdit()->setText(start);
    QTest::keyClicks(field->inputWidget(), QStringLiteral("abcd"));
    // Made after the four keys, so the events they caused are not among those counted.
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    const auto textChanges = [&events] {
        int count = 0;
        for (int i = 0; i < events.size(); ++i)
            count += kindOf(recordOf(events, i)) == FeldManager::TextChanged ? 1 : 0;
        return count;
    };
    QTest::keyClick(field->inputWidget(), Qt::Key_E);
    QCOMPARE(field->inputText(), start + QStringLiteral("abcde"));
    QCOMPARE(textChanges(), reportedWhenFull ? 1 : 0);
    // Below full again, every change is told.
    QTest::keyClick(field->inputWidget(), Qt::Key_Backspace);
    // Asked only while the field has the focus, for it may have moved on when it was full. Both
    // rows gain one event by the deletion, from 1 to 2 or from 0 to 1.
    if (field->inputWidget()->hasFocus())
        QCOMPARE(textChanges(), reportedWhenFull ? 2 : 1);
}

void TstGFeld::inputIsAsWideAsItsCharacters_data()
{
    QTest::addColumn<int>("visibleWidth");
    QTest::addColumn<int>("maximumLength");
    QTest::addColumn<int>("characters");
    QTest::newRow("visible width") << 12 << 300 << 12;
    QTest::newRow("maximum length") << 0 << 12 << 12;
    QTest::newRow("maximum length beyond a byte") << 0 << 300 << 300;
}

// A text field's input is as wide as its characters in the design font's average width, the
// characters being the visible width or, without one, the maximum length however long.
void TstGFeld::inputIsAsWideAsItsCharacters()
{
    QFETCH(int, visibleWidth);
    QFETCH(int, maximumLength);
    QFETCH(int, characters);
    FieldShape six;
    six.value = "X6";
    six.display = six.value;
    // What a field adds to its characters is measured on one of six characters and not written
    // down as a number, so the test follows the design's frame and gaps. The same remainder must
    // turn up at 12 and at 300 characters.
    const int frameAndGaps = addField(six)->inputRect().width()
        - 6 * m_context->fontMetrics(-1, -1)->averageWidth();
    FieldShape shape;
    shape.evsub = 8;
    shape.value = "X" + QByteArray::number(maximumLength);
    shape.display = shape.value;
    shape.visibleWidth = quint8(visibleWidth);
    GFeld *field = addField(shape);
    QCOMPARE(field->inputRect().width(),
             frameAndGaps + characters * m_context->fontMetrics(-1, -1)->averageWidth());
    QCOMPARE(field->inputWidget()->width(), field->inputRect().width());
}

// Text from the server goes in and comes out with its tags as letters, never read as markup. The
// arrow key is then tried at both ends of the text, as the text area must decide which Up is its
// own and which may leave the field.
void TstGFeld::multiLineTextStaysPlain()
{
    FieldShape shape;
    shape.value = "W200";
    shape.display = "W200";
    shape.lines = 4;
    GFeld *field = addField(shape);
    QVERIFY(field->textArea());
    ZWQbcgfeldtx text;
    const QString markup = QStringLiteral("<b>fett</b>\n<i>zweite Zeile</i>");
    // Text 1 of the record is the value; text 0 carries a message, as
    // serverChangeAndServerErrorFromFieldText shows.
    text.setText(1, 0, markup);
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    QCOMPARE(field->inputText(), markup);
    QCOMPARE(field->textArea()->document()->toPlainText(), markup);
    // Up in the first paragraph is left to the focus manager; in the second it moves.
    QTextCursor cursor = field->textArea()->textCursor();
    cursor.movePosition(QTextCursor::Start);
    field->textArea()->setTextCursor(cursor);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QVERIFY(!TextArea::filterKey(field->textArea(), &up));
    cursor.movePosition(QTextCursor::End);
    field->textArea()->setTextCursor(cursor);
    QKeyEvent shiftUp(QEvent::KeyPress, Qt::Key_Up, Qt::ShiftModifier);
    // With Shift the same key moves within the text and selects on its way. It is taken here
    // because the cursor stands in the second paragraph.
    QVERIFY(TextArea::filterKey(field->textArea(), &shiftUp));
    QVERIFY(field->textArea()->textCursor().hasSelection());
}

void TstGFeld::checkBoxSendsYesNo()
{
    FieldShape shape;
    shape.kind = GFeld::CheckKind;
    shape.value = "X1";
    shape.display = "X1";
    GFeld *field = addField(shape);
    QVERIFY(field->checkBox());
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    // The box knows the small letter j alone: a capital J leaves it unchecked, which reads as n.
    field->setInputText(QStringLiteral("J"));
    QCOMPARE(field->inputText(), QStringLiteral("n"));
    field->setFocus(Qt::TabFocusReason);
    bool sendClick = true;
    // Function 21 checks the box. The field takes the key itself, so no click is to be sent in
    // addition.
    QVERIFY(field->processKeyFunction(21, &sendClick));
    QVERIFY(!sendClick);
    field->clearFocus();
    // One event in all: unlike typed text, a checked box announces no change before it sends its
    // value.
    QCOMPARE(events.size(), 1);
    const bcallTyp value = recordOf(events, 0);
    QCOMPARE(QByteArray(value.bytes, int(value.lenc())), expectedValueEvent(shape.evsub, "j"));

    // A server text that is neither value first reports the box as it stood, then unchecks it.
    events.clear();
    ZWQbcgfeldtx text;
    text.setText(1, 0, QStringLiteral("vielleicht"));
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    QCOMPARE(events.size(), 1);
    const bcallTyp before = recordOf(events, 0);
    QCOMPARE(QByteArray(before.bytes, int(before.lenc())), expectedValueEvent(shape.evsub, "j"));
    QCOMPARE(field->inputText(), QStringLiteral("n"));
}

// The radio buttons of one layout form a group: the server's choice of one clears the other, and
// the server may also leave the group without a choice, which no click can.
void TstGFeld::serverSetsTheRadioButtonsOfAGroup()
{
    FieldShape shape;
    shape.kind = GFeld::RadioKind;
    shape.value = "W1";
    shape.display = "W1";
    shape.evsub = 1;
    GFeld *cash = addField(shape);
    shape.evsub = 2;
    GFeld *invoice = addField(shape);
    // Both come from one shape and differ in evsub alone. They share the layout, which makes them
    // a group.
    QVERIFY(cash->radioButton() && invoice->radioButton());
    bool focusIt = false;
    ZWQbcgfeldtx yes;
    yes.setText(1, 0, QStringLiteral("j"));
    cash->applyFeldtx(yes, &focusIt);
    QCOMPARE(cash->inputText(), QStringLiteral("j"));
    invoice->applyFeldtx(yes, &focusIt);
    QCOMPARE(invoice->inputText(), QStringLiteral("j"));
    QCOMPARE(cash->inputText(), QStringLiteral("n"));

    ZWQbcgfeldtx no;
    no.setText(1, 0, QStringLiteral("n"));
    // Qt keeps one button of an exclusive group checked, so clearing the checked one takes more
    // than unchecking it. Both must read n afterwards.
    invoice->applyFeldtx(no, &focusIt);
    QCOMPARE(invoice->inputText(), QStringLiteral("n"));
    QCOMPARE(cash->inputText(), QStringLiteral("n"));

    // A text that is neither value reports the button as it stood and then clears it.
    invoice->applyFeldtx(yes, &focusIt);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    ZWQbcgfeldtx neither;
    neither.setText(1, 0, QStringLiteral("1"));
    invoice->applyFeldtx(neither, &focusIt);
    QCOMPARE(events.size(), 1);
    const bcallTyp before = recordOf(events, 0);
    QCOMPARE(QByteArray(before.bytes, int(before.lenc())), expectedValueEvent(2, "j"));
    QCOMPARE(invoice->inputText(), QStringLiteral("n"));
    // The group has to be exclusive again after a server text cleared it, or the click below would
    // check one button and leave the other checked.
    QVERIFY(invoice->radioButton()->autoExclusive());

    // Once the server chose again, a click is the person's choice within the group.
    invoice->applyFeldtx(yes, &focusIt);
    QTest::mouseClick(cash->radioButton(), Qt::LeftButton, Qt::NoModifier, cash->radioButton()->rect().center());
    QCOMPARE(cash->inputText(), QStringLiteral("j"));
    QCOMPARE(invoice->inputText(), QStringLiteral("n"));
}

// Entered backwards, a slider field gives the keyboard to its slider, which the cursor keys step;
// leaving the slider sends the value they made.
void TstGFeld::sliderIsTheThirdFocusPart()
{
    FieldShape shape;
    shape.kind = GFeld::SliderKind;
    shape.value = "G10.1";
    shape.display = "B8.1";
    shape.maximum = 10.0;
    GFeld *field = addField(shape);
    Regler *slider = field->slider();
    QVERIFY(slider);
    ZWQbcgfeldtx text;
    text.setText(1, 0, QStringLiteral("2,5"));
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    // The slider counts in steps of the last decimal: with one decimal 2,5 stands at 25.
    QCOMPARE(slider->value(), 25);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));

    field->setFocus(Qt::BacktabFocusReason);
    QTRY_VERIFY(slider->hasFocus());
    bool sendClick = true;
    // Function 7 steps up and 8 steps down: 25 goes to 26, 27 and back to 26, which is sent as 2,6
    // on leaving. Until then no event goes out.
    QVERIFY(field->processKeyFunction(7, &sendClick));
    QVERIFY(field->processKeyFunction(7, &sendClick));
    QVERIFY(field->processKeyFunction(8, &sendClick));
    QVERIFY(!sendClick);
    QCOMPARE(slider->value(), 26);
    QVERIFY(events.isEmpty());
    field->clearFocus();
    QCOMPARE(events.size(), 1);
    const bcallTyp value = recordOf(events, 0);
    QCOMPARE(QByteArray(value.bytes, int(value.lenc())), expectedValueEvent(shape.evsub, "2,6"));

    // Entered again, the slider it was left on has the keyboard; back to the input and on to
    // the slider, never beyond it.
    field->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(slider->hasFocus());
    // 0x01 goes back a part and 0x02 goes on. The false at the end tells the caller that the field
    // has no further part and the focus may move to another element.
    QVERIFY(field->moveFocusPart(0x01));
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    QVERIFY(field->moveFocusPart(0x02));
    QTRY_VERIFY(slider->hasFocus());
    QVERIFY(!field->moveFocusPart(0x02));
}

// The flags in byte 8 of a server text decide what becomes of the value: ServerChange makes it
// count as changed, ServerFindsWrong marks the field with the text sent beside it, and a text
// without flags takes the error away.
void TstGFeld::serverChangeAndServerErrorFromFieldText()
{
    FieldShape shape;
    GFeld *field = addField(shape);
    QSignalSpy events(m_manager.get(), qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    ZWQbcgfeldtx text;
    text.setText(1, 0, QStringLiteral("Vorschlag  "));
    text.setValue<quint8>(8, GFeld::ServerChange);
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    // The blanks at the end stay, in the field and in the event sent from it.
    QCOMPARE(field->inputText(), QStringLiteral("Vorschlag  "));
    // The server's change is sent with the next value event even though nobody typed.
    field->commitInput();
    QCOMPARE(events.size(), 1);
    const bcallTyp value = recordOf(events, 0);
    QCOMPARE(QByteArray(value.bytes, int(value.lenc())), expectedValueEvent(shape.evsub, "Vorschlag  "));

    ZWQbcgfeldtx wrong;
    wrong.setText(0, 0, QStringLiteral("Kunde unbekannt"));
    wrong.setText(1, 0, QStringLiteral("K-17"));
    wrong.setValue<quint8>(8, GFeld::ServerFindsWrong);
    field->applyFeldtx(wrong, &focusIt);
    QVERIFY(field->hasInputError());
    QCOMPARE(field->errorText(), QStringLiteral("Kunde unbekannt"));
    // A value the server found wrong is due to be sent again, even if the person does not change
    // it.
    QVERIFY(field->sendAgain());
    ZWQbcgfeldtx right;
    right.setText(1, 0, QStringLiteral("K-18"));
    field->applyFeldtx(right, &focusIt);
    QVERIFY(!field->hasInputError());
}

void TstGFeld::captionColumnFromTheLayout_data()
{
    QTest::addColumn<quint8>("flags2");
    QTest::addColumn<bool>("joined");
    // Bit 0x02 asks for the common column. The byte above the lowest holds a number of characters,
    // 3 in the last row, that limits the column by the average width.
    QTest::addColumn<quint32>("options");
    QTest::addColumn<int>("offered"); // pixels more than the field's own caption width
    QTest::addColumn<int>("expected"); // 0 the own width, 1 the offered width, 2 three average widths
    QTest::newRow("wider column") << quint8(0x01) << false << 0x02u << 30 << 1;
    QTest::newRow("own caption is wider") << quint8(0x01) << false << 0x02u << -10 << 0;
    QTest::newRow("joined field keeps the column") << quint8(0x01) << true << 0x02u << -10 << 1;
    QTest::newRow("joined field in a wider column") << quint8(0x01) << true << 0x02u << 30 << 1;
    QTest::newRow("no common column") << quint8(0x01) << false << 0x00u << 30 << 0;
    // More than the caption has, so the offer is held at 0 below, which means that the layout
    // offers no width.
    QTest::newRow("no width offered") << quint8(0x01) << false << 0x02u << -1000 << 0;
    QTest::newRow("field wants no caption width 0x02") << quint8(0x03) << false << 0x02u << 30 << 0;
    QTest::newRow("field wants no caption width 0x08") << quint8(0x09) << false << 0x02u << 30 << 0;
    QTest::newRow("limited to three average widths")
        << quint8(0x01) << false << (0x02u | (3u << 8) | (1u << 16)) << 30 << 2;
}

// The layout's common caption column sets where the input starts.
void TstGFeld::captionColumnFromTheLayout()
{
    QFETCH(quint8, flags2);
    QFETCH(bool, joined);
    QFETCH(quint32, options);
    QFETCH(int, offered);
    QFETCH(int, expected);
    FieldShape shape;
    shape.flags2 = flags2;
    shape.description = QStringLiteral("Postleitzahl");
    GFeld *field = addField(shape);
    const int own = field->captionWidth();
    const int average = m_context->fontMetrics(-1, -1)->averageWidth();
    // A caption no wider than three average widths would not be cut, and the row with the limit
    // would prove nothing.
    QVERIFY(own > 3 * average);
    // A joined field takes the offered width even when its own caption is wider; a field that is
    // not joined keeps its own.
    if (joined)
        field->attachToElement(1, 11);
    // With 30 the column is wider than the caption, with -10 narrower. The offer is derived from
    // the measured caption, so the rows hold for any font.
    const int offer = std::max(0, own + offered);
    field->applyLayoutOptions(options, offer);
    const int width = expected == 0 ? own : expected == 1 ? offer : 3 * average;
    QCOMPARE(field->captionWidth(), width);
    QCOMPARE(field->captionRect().width(), width);
    // The input starts where the caption column ends, and the widget lies exactly on the input's
    // rectangle. A width that did not reach the widget would fail here.
    QCOMPARE(field->inputRect().left(), field->captionRect().left() + width);
    QCOMPARE(field->inputWidget()->geometry(), field->inputRect());
}

void TstGFeld::captionKeepsItsGapBeforeTheInput_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<quint32>("options");
    QTest::addColumn<int>("offered");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("whole"); // the caption is drawn whole, not elided
    const QString long_ = QStringLiteral("Lieferanschrift");
    QTest::newRow("left-aligned in a wide column") << long_ << 0x02u << 60 << false << true;
    QTest::newRow("right-aligned in a wide column") << long_ << 0x03u << 60 << true << true;
    QTest::newRow("right-aligned in its own width") << long_ << 0x01u << 0 << true << true;
    QTest::newRow("short in its own width") << QStringLiteral("Name") << 0x00u << 0 << false << true;
    QTest::newRow("short, right-aligned in its own width") << QStringLiteral("Name") << 0x01u << 0 << true << true;
    QTest::newRow("cut to two average widths, elided")
        << long_ << (0x02u | (2u << 8) | (1u << 16)) << 0 << false << false;
}

// The caption is drawn inside its column and ends at least a narrow width before the input;
// right-aligned it ends right there, left-aligned it starts at the column's left.
void TstGFeld::captionKeepsItsGapBeforeTheInput()
{
    QFETCH(QString, caption);
    QFETCH(quint32, options);
    QFETCH(int, offered);
    QFETCH(bool, right);
    QFETCH(bool, whole);
    FieldShape shape;
    shape.description = caption;
    GFeld *field = addField(shape);
    field->applyLayoutOptions(options, field->captionWidth() + offered);
    const QRect area = field->captionRect();
    // Twenty pixels more than the field on each far side, so that ink running past it would be
    // seen and not cut off.
    QImage image = RenderRecords::transparentImage(field->pixelRect().right() + 20, field->pixelRect().bottom() + 20);
    {
        // The block ends the painter before the pixels are read.
        QPainter painter(&image);
        field->paint(&painter, m_context->getRenderer(), false, 0, 0, QString());
    }
    int first = -1;
    int last = -1;
    // Finds the first and the last column with any ink within the caption's height. If nothing was
    // painted both stay at -1, and the first check below fails.
    for (int x = 0; x < image.width(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    const int narrow = m_context->fontMetrics(-1, -1)->narrowWidth();
    const int average = m_context->fontMetrics(-1, -1)->averageWidth();
    QVERIFY(first >= area.left());
    QVERIFY2(last < field->inputRect().left() - narrow, qPrintable(QStringLiteral("ink to %1, input at %2").arg(last).arg(field->inputRect().left())));
    // One average width is allowed on the inner side, because a letter's ink seldom fills its
    // whole advance.
    if (right)
        QVERIFY(last >= field->inputRect().left() - narrow - average);
    else
        QVERIFY(first <= area.left() + average);
    // Elided, the last characters give way to a shorter ellipsis.
    const int textWidth = QFontMetrics(m_context->font(-1, -1)).horizontalAdvance(caption);
    // A caption drawn whole has ink about as wide as its advance, less a narrow width at most; one
    // that was elided falls short of that.
    QCOMPARE(last - first + 1 >= textWidth - narrow, whole);
    keepImage(image, QStringLiteral("caption_") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
}

// A field joined to the one before it stands right of that field's parts, after the layout's
// indent; the field's size takes in its row, and a hidden child takes no room.
void TstGFeld::joinedFieldFollowsInTheRow()
{
    FieldShape first;
    first.description = QStringLiteral("Ort");
    GFeld *parent = addField(first);
    FieldShape second;
    second.evsub = 8;
    second.description = QStringLiteral("Postleitzahl");
    GFeld *joined = addField(second);
    // Taken before the fields are joined, for afterwards the parent's width takes in the joined
    // field and its own part could no longer be read from it.
    const int own = parent->pixelRect().width();
    const int ownHeight = parent->pixelRect().height();
    // Names the element to follow: evsub 7, the first field, of kind 11. addChild then makes the
    // parent place it.
    joined->attachToElement(7, 11);
    QVERIFY(parent->addChild(joined));
    QVERIFY(parent->setIndent(2.0));
    const int indent = m_context->mmToPixelX(2.0);
    double x = 3.0;
    double y = 10.0;
    // Only the parent is placed here; the joined field and its input widget have to follow from
    // that.
    parent->updatePosition(&x, &y);
    QCOMPARE(joined->pixelRect().left(), parent->pixelRect().left() + own + indent);
    QCOMPARE(joined->pixelRect().top(), parent->pixelRect().top());
    QCOMPARE(joined->inputWidget()->geometry(), joined->inputRect());
    QCOMPARE(parent->pixelRect().width(), own + indent + joined->pixelRect().width());
    QCOMPARE(parent->pixelRect().height(), ownHeight);
    // The row to the right leaves the parent's own parts alone: its input still starts behind its
    // own caption.
    QCOMPARE(parent->inputRect().left(), parent->pixelRect().left() + parent->captionWidth());

    // A wider indent moves the joined field on.
    QVERIFY(parent->setIndent(4.0));
    // The new indent shows in the row once the parent is placed again.
    parent->updatePosition(&x, &y);
    QCOMPARE(joined->pixelRect().left(), parent->pixelRect().left() + own + m_context->mmToPixelX(4.0));

    joined->setHidden(true);
    // The indent goes along with the hidden field: the parent is back at the width measured at the
    // start.
    QVERIFY(parent->updateGeometry());
    QCOMPARE(parent->pixelRect().width(), own);
}

// What a person types stays readable in every state of the field, and so does what they select,
// in the built-in design's own colours of that state (an earlier built-in design painted the
// focused field's text pale blue on pale green). A design whose focused pair hardly differs is
// drawn as it was sent.
void TstGFeld::typedTextStandsOut_data()
{
    QTest::addColumn<quint8>("flags3");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("palePair");
    QTest::addColumn<quint8>("lines");
    QTest::newRow("plain") << quint8(0) << false << false << quint8(0);
    QTest::newRow("focused") << quint8(0) << true << false << quint8(0);
    QTest::newRow("read-only") << quint8(GFeld::ReadOnly) << false << false << quint8(0);
    QTest::newRow("focused, pale pair") << quint8(0) << true << true << quint8(0);
    QTest::newRow("plain, pale pair") << quint8(0) << false << true << quint8(0);
    QTest::newRow("several lines") << quint8(0) << false << false << quint8(3);
    QTest::newRow("several lines, read-only") << quint8(GFeld::ReadOnlyNoEvents) << false << false << quint8(3);
}

void TstGFeld::typedTextStandsOut()
{
    QFETCH(quint8, flags3);
    QFETCH(bool, focused);
    QFETCH(bool, palePair);
    QFETCH(quint8, lines);
    const ColorModel kept = m_context->colorModel();
    // The design belongs to the context that all tests share. The guard puts it back however the
    // function is left, be it by a failed check or by the early return for the pale pair.
    const auto restore = qScopeGuard([&] { m_context->colorModel() = kept; });
    if (palePair) {
        QByteArray record(kept.getPackage(), 1628);
        const float green[3] = {0.627f, 0.945f, 0.796f};
        const float blue[3] = {0.447f, 0.702f, 0.898f};
        // The colours lie 12 bytes apart from 104 on, three floats each. Entry 52 is the one read
        // as -53, the focused field's background, and entry 53 is -54, its text; so the pale blue
        // comes to stand on the pale green.
        std::memcpy(record.data() + 104 + 12 * 52, green, sizeof green);
        std::memcpy(record.data() + 104 + 12 * 53, blue, sizeof blue);
        m_context->colorModel() = ColorModel(record.constData(), nullptr);
    }
    FieldShape shape;
    shape.flags3 = flags3;
    shape.lines = lines;
    GFeld *field = addField(shape);
    field->setInputText(QStringLiteral("Meier"));
    // Several lines are painted on the field's own background, not on the form's.
    if (lines > 1) {
        QVERIFY(field->textArea());
        field->inputWidget()->resize(120, 60);
        const QImage painted = field->inputWidget()->grab().toImage();
        // Eight pixels in from the lower right corner, at 112 and 52 of 120 by 60, where the short
        // text on the first line does not reach and the bare background shows.
        const QColor empty = painted.pixelColor(painted.width() - 8, painted.height() - 8);
        QVERIFY2(RenderRecords::near(empty, field->baseColor(), 2),
                 qPrintable(empty.name() + QStringLiteral(" instead of ") + field->baseColor().name()));
    }
    if (focused) {
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->inputWidget()->hasFocus());
        QCOMPARE(field->baseColor(), m_context->colorModel().color(-53));
    }
    const QPalette colours = field->inputWidget()->palette();
    ColorModel &design = m_context->colorModel();
    QCOMPARE(colours.color(QPalette::Text), design.color(focused ? -54 : -60));
    // Selected text uses the focused pair the other way round: the background colour becomes the
    // ink on the text colour.
    QCOMPARE(colours.color(QPalette::HighlightedText), design.color(-53));
    QCOMPARE(colours.color(QPalette::Highlight), design.color(-54));
    // The pale pair is too close to meet the contrast asked for below. Its rows check merely that
    // the colours are used as they were sent.
    if (palePair)
        return;
    // Gives an empty string when the contrast is enough, else the two colours and their ratio, so
    // that a failure says which pair it was.
    const auto check = [](const QColor &ink, const QColor &paper) {
        const double ratio = ReadableColor::contrast(ink, paper);
        return ratio >= ReadableColor::TextContrast
                   ? QString()
                   : QStringLiteral("%1 on %2: %3:1").arg(ink.name(), paper.name()).arg(ratio, 0, 'f', 2);
    };
    const QString text = check(colours.color(QPalette::Text), colours.color(QPalette::Base));
    QVERIFY2(text.isEmpty(), qPrintable(text));
    const QString selected = check(colours.color(QPalette::HighlightedText), colours.color(QPalette::Highlight));
    QVERIFY2(selected.isEmpty(), qPrintable(selected));
}

void TstGFeld::ownColoursComeFirst_data()
{
    QTest::addColumn<quint8>("flags3");
    QTest::newRow("plain") << quint8(0);
    QTest::newRow("read-only") << quint8(GFeld::ReadOnly);
}

// A field with colours of its own shows them, read-only or not.
void TstGFeld::ownColoursComeFirst()
{
    QFETCH(quint8, flags3);
    FieldShape shape;
    shape.flags3 = flags3;
    GFeld *field = addField(shape);
    // The bit 0x10 turns the field's own colours on; without it the index 5 set next would not be
    // looked at. Both are set after the field was made, so updateColors has to work the colours
    // out again.
    field->setValue<quint8>(GFeld::Flags1Byte, field->value<quint8>(GFeld::Flags1Byte) | 0x10);
    field->setValue<qint8>(GFeld::BackgroundColorByte, 5);
    field->updateColors();
    QCOMPARE(field->baseColor(), m_context->colorModel().color(5, field->appId()));
}

void TstGFeld::keyFunctionsAskForNoClick_data()
{
    QTest::addColumn<int>("function");
    QTest::newRow("picker without a picker button") << 31;
    QTest::newRow("a function the field does not know") << 99;
}

// The keys a field is given never report a click to the server.
void TstGFeld::keyFunctionsAskForNoClick()
{
    QFETCH(int, function);
    GFeld *field = addField(FieldShape());
    // Starts as true, so a function that simply leaves it alone fails the test. What
    // processKeyFunction answers does not matter here.
    bool sendClick = true;
    field->processKeyFunction(function, &sendClick);
    QVERIFY(!sendClick);
}

void TstGFeld::leftFieldShowsItsValueAgain_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("undo");
    // In Halle 3 the cursor goes from 7 to 5, the letter makes it Hallex 3, and Backspace brings
    // back the text with the cursor at 5. The rows expect 7, so leaving must have set it to the
    // end.
    const QList<int> typedAndTakenBack{Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Qt::Key_X, Qt::Key_Backspace};
    // The server's value with its blanks, left without a key.
    QTest::newRow("value with blanks, untouched") << QStringLiteral("Halle 3  ") << QList<int>{}
                                                  << QStringLiteral("Halle 3  ") << 9 << false;
    QTest::newRow("value as it was, cursor moved") << QStringLiteral("Halle 3") << QList<int>{Qt::Key_Home}
                                                   << QStringLiteral("Halle 3") << 7 << false;
    // A letter typed in the middle and taken back: the value stands again as the server sent it.
    QTest::newRow("value as it was, typed and taken back")
        << QStringLiteral("Halle 3") << typedAndTakenBack << QStringLiteral("Halle 3") << 7 << false;
    QTest::newRow("value with blanks, typed and taken back")
        << QStringLiteral("Halle 3  ") << typedAndTakenBack << QStringLiteral("Halle 3  ") << 9 << false;
    // A changed value stays as it was typed, its cursor and its undo where the person left them.
    QTest::newRow("changed value") << QStringLiteral("Halle 3")
                                   << QList<int>{Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Qt::Key_X}
                                   << QStringLiteral("Hallex 3") << 6 << true;
}

// A person who clicks into a field and leaves it with the value, trimmed, that it had sees that
// value again as the server sent it, blanks included, with the cursor at its end and no edit to
// undo.
void TstGFeld::leftFieldShowsItsValueAgain()
{
    QFETCH(QString, value);
    QFETCH(QList<int>, keys);
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    QFETCH(bool, undo);
    GFeld *field = addField(FieldShape());
    // A second field to click into, so that the first is left by the mouse as a person would do
    // it.
    FieldShape nextShape;
    nextShape.evsub = 8;
    GFeld *next = addField(nextShape);
    ZWQbcgfeldtx text;
    text.setText(1, 0, value);
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    LineEdit *edit = field->lineEdit();
    QVERIFY(edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    QTRY_VERIFY(edit->hasFocus());
    for (int key : keys)
        QTest::keyClick(edit, Qt::Key(key));
    QTest::mouseClick(next->inputWidget(), Qt::LeftButton, Qt::NoModifier, next->inputWidget()->rect().center());
    QTRY_VERIFY(next->inputWidget()->hasFocus());
    // For a value taken back, the text is set again on leaving, which also drops the undo steps.
    // For a changed one it must not be set, or the cursor at 6 and the undo would be lost.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->cursorPosition(), cursor);
    QCOMPARE(edit->isUndoAvailable(), undo);
}

void TstGFeld::keysComingBackFindTheFieldAsLeft_data()
{
    QTest::addColumn<int>("lines"); // 0: a line edit, more: a text area
    QTest::newRow("line edit") << 0;
    QTest::newRow("text area") << 4;
}

// A person types in a field when another window takes the keyboard (a message they answer, a
// window they look at); as their window becomes active again the keys come back to the field as
// they left it: the cursor where it stood, nothing selected, so the next letter goes on from
// there instead of replacing what they had typed, and that stays a change to hand in.
void TstGFeld::keysComingBackFindTheFieldAsLeft()
{
    QFETCH(int, lines);
    FieldShape shape;
    shape.lines = quint8(lines);
    GFeld *field = addField(shape);
    ZWQbcgfeldtx text;
    text.setText(1, 0, QStringLiteral("Halle 3"));
    bool focusIt = false;
    field->applyFeldtx(text, &focusIt);
    QWidget *input = field->inputWidget();
    QVERIFY(lines == 0 ? static_cast<QWidget *>(field->lineEdit()) : field->textArea());
    auto typed = [&] {
        return lines == 0 ? field->lineEdit()->text() : field->textArea()->toPlainText();
    };
    auto cursor = [&] {
        return lines == 0 ? field->lineEdit()->cursorPosition() : field->textArea()->textCursor().position();
    };
    auto selected = [&] {
        return lines == 0 ? field->lineEdit()->hasSelectedText() : field->textArea()->textCursor().hasSelection();
    };
    typeInto(field, QString());
    QVERIFY2(selected(), "the field is entered with its whole text selected");
    QTest::keyClick(input, Qt::Key_End);
    QTest::keyClicks(input, QStringLiteral("x"));
    // Puts the cursor at 7 of 8, before the x. It stands neither at the start nor at the end, so
    // any jump on coming back would show.
    QTest::keyClick(input, Qt::Key_Left);
    QCOMPARE(typed(), QStringLiteral("Halle 3x"));
    QCOMPARE(cursor(), 7);

    // Another window of the program takes the activation, which takes the focus from the input
    // without a move to another field. The test waits for the loss, since the return would prove
    // nothing without it.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!input->hasFocus());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_VERIFY(input->hasFocus());
    QVERIFY2(!selected(), "the text is selected when the keys come back: the next letter replaces it");
    QCOMPARE(cursor(), 7);
    QTest::keyClicks(input, QStringLiteral("y"));
    // The y stands before the x, at the place the cursor had: the key neither replaced a selection
    // nor went to the end.
    QCOMPARE(typed(), QStringLiteral("Halle 3yx"));
    QVERIFY2(field->valueChanged(), "what was typed before the window went no longer counts as a change");
}

KRS_TEST_MAIN(TstGFeld)
#include "tst_gfeld.moc"
