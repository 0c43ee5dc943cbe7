/*
 * Checks the cell classes of a list: text, date, signed and unsigned number and time, each made
 * from a text and a kind letter. The parsing tables pair a text with the value a cell must take
 * from it, and the comparison tests order cells by that value, or by their text when the classes
 * differ. The icon tests drive the name, arrival and pending state of a cell step by step. The
 * last tests put cells and cell pointers into QVariants, whose ordering works only after
 * initTestCase has registered the comparators.
 */
#include "krstest.h"

#include "model/flistfktcoldate.h"
#include "model/flistfktcolnume.h"
#include "model/flistfktcolnumh.h"
#include "model/flistfktcoltime.h"
#include "model/flistfktcolumn.h"

#include <QPixmap>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int leftAligned = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int rightAligned = Qt::AlignRight | Qt::AlignVCenter;

// A cell written as its kind letter, ':' and its text; the letter picks the cell class as a
// list row does.
std::unique_ptr<FlistfktColumn> cell(const QString &kindAndText)
{
    // The string needs its letter and colon even when the text is empty. Only the first colon
    // separates, so "t:1:00" is the text 1:00 of kind t.
    const char kind = kindAndText.at(0).toLatin1();
    const QString text = kindAndText.mid(2);
    // Upper and lower case are different kinds: e is a date, E a signed number. Letters without a
    // case of their own, such as X and W, become plain text cells.
    switch (kind) {
    case 'A':
    case 'D':
    case 'Q':
    case 'e':
        return std::make_unique<FlistfktColDate>(text, kind, leftAligned);
    case 'E':
    case 'G':
        return std::make_unique<FlistfktColNumE>(text, kind, rightAligned);
    case 'F':
    case 'H':
        return std::make_unique<FlistfktColNumH>(text, kind, rightAligned);
    case 'T':
    case 't':
        return std::make_unique<FlistfktColTime>(text, kind, rightAligned);
    default:
        return std::make_unique<FlistfktColumn>(text, kind, leftAligned);
    }
}

QDateTime wallClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // UTC has no summer time, so any hour can be expressed, including 02:30 on 29 March 2026,
    // which Europe/Berlin skips.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Applies icon-state steps: "n2:name" names kind 2, "s3" sets an icon of kind 3, "t4" takes one.
void apply(ModelWithIconsBase &item, const QStringList &steps)
{
    // A null icon is enough: the state follows the calls, and iconState expects hasIcon() to hold
    // after setting even this one.
    const QIcon icon;
    for (const QString &step : steps) {
        // The digit at 1 is the kind, and a name starts at 3, after the colon. "n2:" therefore
        // sets an empty name, which clears kind 2.
        const int kind = step.mid(1, 1).toInt();
        if (step.startsWith(QLatin1Char('n')))
            item.setIconName(step.mid(3), kind);
        else if (step.startsWith(QLatin1Char('s')))
            item.setIcon(icon, kind);
        else
            item.takeIcon(icon, kind);
    }
}

QString kindsWhere(const std::function<bool(int)> &test)
{
    // Writes the kinds for which the test holds as digits, so one comparison covers all five and a
    // failure shows which differ, for example "23".
    QString kinds;
    for (int kind = 0; kind <= 4; ++kind) {
        if (test(kind))
            kinds += QString::number(kind);
    }
    return kinds;
}

// Sorts cells held in QVariants, so the order comes from the comparator registered for the
// metatype and not from a direct call. The comparator must be registered first; qFatal stands in
// for QVERIFY, which cannot return from a lambda with a bool result. Being stable, the sort leaves
// equal cells in input order.
template<typename Cell>
QStringList sortedThroughVariants(char kind, const QStringList &texts)
{
    QVariantList variants;
    for (const QString &text : texts)
        variants << QVariant::fromValue(Cell(text, kind, leftAligned));
    std::stable_sort(variants.begin(), variants.end(), [](const QVariant &left, const QVariant &right) {
        int order = 0;
        if (!QMetaType::compare(left.constData(), right.constData(), qMetaTypeId<Cell>(), &order))
            qFatal("no comparator registered");
        return order < 0;
    });
    QStringList sorted;
    for (const QVariant &variant : variants)
        sorted << variant.value<Cell>().text();
    return sorted;
}

} // namespace

class TstFlistfktColumn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dateParsing_data();
    void dateParsing();
    void numberParsing_data();
    void numberParsing();
    void timeParsing_data();
    void timeParsing();
    void toInt_data();
    void toInt();
    void comparison_data();
    void comparison();
    void defaultsAndCopies();
    void iconState_data();
    void iconState();
    void iconNames();
    void variantsCompareAndSort_data();
    void variantsCompareAndSort();
    void variantsOfCellPointers();
};

void TstFlistfktColumn::initTestCase()
{
    // A zone with summer time, so a written time in the skipped hour is exercised.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ, as it may have read the old one already.
    tzset();
    // Needed before sortedThroughVariants runs: without a registered comparator QMetaType::compare
    // returns false. A second registration of the same type fails, so this must stay in a slot
    // that runs once.
    QVERIFY(QMetaType::registerComparators<FlistfktColDate>());
    QVERIFY(QMetaType::registerComparators<FlistfktColNumE>());
    QVERIFY(QMetaType::registerComparators<FlistfktColNumH>());
    QVERIFY(QMetaType::registerComparators<FlistfktColTime>());
    QVERIFY(QMetaType::registerComparators<FlistfktColumn *>());
}

void TstFlistfktColumn::dateParsing_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("format");

    const QDateTime invalid;
    // The letter alone decides the format: D is day first with dots, A month first with slashes, e
    // day first with slashes, and Q adds the time. Another letter, such as Z below, reads as D.
    QTest::newRow("D german date") << 'D' << "24.12.2026" << wallClock(2026, 12, 24) << "dd.MM.yyyy";
    QTest::newRow("A american date") << 'A' << "12/24/2026" << wallClock(2026, 12, 24) << "MM/dd/yyyy";
    QTest::newRow("e slashed date") << 'e' << "24/12/2026" << wallClock(2026, 12, 24) << "dd/MM/yyyy";
    QTest::newRow("Q date and time") << 'Q' << "24.12.2026 13:45:59" << wallClock(2026, 12, 24, 13, 45, 59)
                                     << "dd.MM.yyyy hh:mm:ss";
    // Must be valid: the text is taken as a wall-clock time, not as a moment in the local zone.
    QTest::newRow("Q hour skipped by summer time") << 'Q' << "29.03.2026 02:30:00"
                                                   << wallClock(2026, 3, 29, 2, 30) << "dd.MM.yyyy hh:mm:ss";
    QTest::newRow("other letter reads german") << 'Z' << "01.02.2026" << wallClock(2026, 2, 1) << "dd.MM.yyyy";
    QTest::newRow("trailing blanks") << 'D' << "24.12.2026    " << wallClock(2026, 12, 24) << "dd.MM.yyyy";
    QTest::newRow("empty") << 'D' << "" << invalid << "dd.MM.yyyy";
    // Day and month need both digits, so this is rejected rather than read as 1 February.
    QTest::newRow("single digit day") << 'D' << "1.2.2026" << invalid << "dd.MM.yyyy";
    QTest::newRow("no such day") << 'D' << "31.02.2026" << invalid << "dd.MM.yyyy";
    QTest::newRow("german text in A") << 'A' << "24.12.2026" << invalid << "MM/dd/yyyy";
    QTest::newRow("Q without time") << 'Q' << "24.12.2026" << invalid << "dd.MM.yyyy hh:mm:ss";
    QTest::newRow("Q bad time") << 'Q' << "24.12.2026 25:00:00" << invalid << "dd.MM.yyyy hh:mm:ss";
    QTest::newRow("garbage") << 'D' << "\xff\xfe??" << invalid << "dd.MM.yyyy";
}

void TstFlistfktColumn::dateParsing()
{
    QFETCH(char, kind);
    QFETCH(QString, text);
    QFETCH(QDateTime, value);
    QFETCH(QString, format);

    const FlistfktColDate date(text, kind, leftAligned);
    QCOMPARE(date.dateTime().isValid(), value.isValid());
    // For an unreadable text both values are invalid, and that is all there is to compare. The
    // format below is still checked, as it follows from the letter.
    if (value.isValid())
        QCOMPARE(date.dateTime(), value);
    QCOMPARE(date.format(), format);
    QCOMPARE(date.kind(), kind);
}

void TstFlistfktColumn::numberParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("signedValue");
    QTest::addColumn<quint32>("unsignedValue");

    // Digits are strung together, other characters are skipped, and a minus before or after them
    // negates the signed value. The unsigned cell ignores the minus, so "-12" gives 12.
    QTest::newRow("plain") << "1234" << 1234 << 1234u;
    QTest::newRow("leading minus") << "-12" << -12 << 12u;
    QTest::newRow("trailing minus") << "12-" << -12 << 12u;
    QTest::newRow("letters skipped") << "1a2" << 12 << 12u;
    QTest::newRow("separators skipped") << "1.234,50" << 123450 << 123450u;
    QTest::newRow("blanks inside") << " 7 8" << 78 << 78u;
    QTest::newRow("empty") << "" << 0 << 0u;
    QTest::newRow("no digits") << "abc" << 0 << 0u;
    QTest::newRow("umlaut skipped") << QStringLiteral("\u00e45") << 5 << 5u;
    // The digits are gathered modulo 2^32 and then read as signed or unsigned: 4294967295 has all
    // bits set, hence -1, and 4294967297 is 2^32 + 1, hence 1.
    QTest::newRow("largest unsigned") << "4294967295" << -1 << 4294967295u;
    QTest::newRow("wraps at 32 bits") << "4294967297" << 1 << 1u;
    // Written as a difference because 2147483648 does not fit an int, so negating that literal
    // would not give an int.
    QTest::newRow("past signed range") << "2147483648" << qint32(-2147483647 - 1) << 2147483648u;
}

void TstFlistfktColumn::numberParsing()
{
    QFETCH(QString, text);
    QFETCH(qint32, signedValue);
    QFETCH(quint32, unsignedValue);

    QCOMPARE(FlistfktColNumE(text, 'E', rightAligned).value(), signedValue);
    QCOMPARE(FlistfktColNumE(text, 'G', rightAligned).value(), signedValue);
    QCOMPARE(FlistfktColNumH(text, 'H', rightAligned).value(), unsignedValue);
    QCOMPARE(FlistfktColNumH(text, 'F', rightAligned).value(), unsignedValue);
}

void TstFlistfktColumn::timeParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("seconds");

    // Each part is added to 60 times the total so far: 1, then 1 * 60 + 2 = 62, then 62 * 60 + 3 =
    // 3723. A single part is therefore seconds.
    QTest::newRow("hours minutes seconds") << "1:02:03" << 3723u;
    QTest::newRow("seconds only") << "5" << 5u;
    QTest::newRow("minutes and seconds") << "10:30" << 630u;
    QTest::newRow("empty") << "" << 0u;
    // An empty part counts as 0 but keeps its place: (1 * 60 + 0) * 60 + 3 = 3603. Dropping it
    // would give 63.
    QTest::newRow("empty part kept") << "1::3" << 3603u;
    QTest::newRow("part not a number") << "1:x:5" << 3605u;
    QTest::newRow("days as fourth part") << "1:00:00:00" << 216000u;
    // 1193046 * 3600 + 28 * 60 + 15 = 4294967295, the top of quint32; one second more wraps to 0.
    QTest::newRow("largest") << "1193046:28:15" << 4294967295u;
    QTest::newRow("wraps at 32 bits") << "1193046:28:16" << 0u;
    QTest::newRow("many parts") << QString(30, QLatin1Char(':')) + QStringLiteral("7") << 7u;
}

void TstFlistfktColumn::timeParsing()
{
    QFETCH(QString, text);
    QFETCH(quint32, seconds);

    QCOMPARE(FlistfktColTime(text, 't', rightAligned).value(), seconds);
    QCOMPARE(FlistfktColTime(text, 'T', rightAligned).value(), seconds);
}

void TstFlistfktColumn::toInt_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("value");

    // In the rows for text, date and time cells a lower-case n gives 0 and the other texts give 1,
    // even an empty one or "0".
    QTest::newRow("text n") << "X:n" << 0;
    QTest::newRow("text N") << "X:N" << 1;
    QTest::newRow("text empty") << "X:" << 1;
    QTest::newRow("text number") << "W:0" << 1;
    QTest::newRow("date n") << "D:n" << 0;
    QTest::newRow("time n") << "t:n" << 0;
    QTest::newRow("time number") << "t:12" << 1;
    QTest::newRow("signed") << "E:42" << 42;
    QTest::newRow("signed negative") << "E:-7" << -7;
    // toInt() does not skip letters as value() does: "4a2" would be 42 for value() but is 0 here.
    // The unsigned cell in the next row likewise keeps its minus.
    QTest::newRow("signed not a number") << "E:4a2" << 0;
    QTest::newRow("unsigned negative") << "H:-7" << -7;
    QTest::newRow("unsigned empty") << "H:" << 0;
}

void TstFlistfktColumn::toInt()
{
    QFETCH(QString, cell);
    QFETCH(int, value);

    // The fetched column is a local variable named cell and hides the helper, so the global scope
    // has to be named.
    QCOMPARE(::cell(cell)->toInt(), value);
}

void TstFlistfktColumn::comparison_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("order"); // -1 left first, 1 right first, 0 neither
    QTest::addColumn<bool>("equal");

    QTest::newRow("text order") << "X:a" << "X:b" << -1 << false;
    QTest::newRow("text by code unit") << "X:a" << "X:B" << 1 << false;
    QTest::newRow("text same") << "X:abc" << "X:abc" << 0 << true;
    QTest::newRow("text trailing blanks") << "X:abc" << "X:abc   " << 0 << true;
    // Neither comes first, yet they are not equal: between text cells the order looks at the text
    // only, equality at the letter as well.
    QTest::newRow("text other letter") << "W:abc" << "X:abc" << 0 << false;
    QTest::newRow("date by value not text") << "D:01.01.2027" << "D:31.12.2026" << 1 << false;
    QTest::newRow("date with time") << "Q:24.12.2026 10:00:01" << "Q:24.12.2026 10:00:00" << 1 << false;
    QTest::newRow("dates across letters") << "A:12/24/2026" << "e:24/12/2026" << 0 << true;
    // Mapped into Europe/Berlin, 02:30 does not exist and could come out as 03:30, after 03:10. As
    // wall-clock times the two stay in order.
    QTest::newRow("summer time gap in order") << "Q:29.03.2026 02:30:00" << "Q:29.03.2026 03:10:00" << -1 << false;
    // An invalid date sorts before a valid one, and two invalid dates are equal even with
    // different texts.
    QTest::newRow("invalid date first") << "D:" << "D:01.01.1970" << -1 << false;
    QTest::newRow("invalid dates equal") << "D:" << "D:garbage" << 0 << true;
    QTest::newRow("signed by value") << "E:9" << "E:10" << -1 << false;
    QTest::newRow("signed negative first") << "E:-5" << "E:3" << -1 << false;
    QTest::newRow("signed minus anywhere") << "E:-12" << "E:12-" << 0 << true;
    QTest::newRow("unsigned large last") << "H:4000000000" << "H:5" << 1 << false;
    QTest::newRow("unsigned ignores minus") << "H:-12" << "F:12" << 0 << true;
    QTest::newRow("time by seconds") << "t:59" << "t:1:00" << -1 << false;
    QTest::newRow("time same seconds") << "T:1:00" << "t:60" << 0 << true;
    QTest::newRow("time empty is zero") << "t:" << "t:0" << 0 << true;
    // Cells of different classes have no common value, so their texts are compared: "01.01.2027"
    // comes before "31.12.2026", and in the next row "10" before "9".
    QTest::newRow("mixed date and text by text") << "D:01.01.2027" << "X:31.12.2026" << -1 << false;
    QTest::newRow("mixed numbers by text") << "E:10" << "H:9" << -1 << false;
    QTest::newRow("mixed same text other letter") << "t:5" << "E:5" << 0 << false;
}

void TstFlistfktColumn::comparison()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, order);
    QFETCH(bool, equal);

    const auto a = cell(left);
    const auto b = cell(right);
    // Both directions are checked, so an order that contradicts itself when the cells are swapped
    // fails, and order 0 demands that all four answers are false.
    QCOMPARE(a->lessThan(*b), order < 0);
    QCOMPARE(a->greaterThan(*b), order > 0);
    QCOMPARE(b->lessThan(*a), order > 0);
    QCOMPARE(b->greaterThan(*a), order < 0);
    QCOMPARE(a->equal(*b), equal);
    QCOMPARE(b->equal(*a), equal);
}

void TstFlistfktColumn::defaultsAndCopies()
{
    QCOMPARE(FlistfktColumn().kind(), 'X');
    QCOMPARE(FlistfktColDate().kind(), 'D');
    QCOMPARE(FlistfktColNumE().kind(), 'E');
    QCOMPARE(FlistfktColNumH().kind(), 'H');
    QCOMPARE(FlistfktColTime().kind(), 't');
    const FlistfktColDate emptyDate;
    QCOMPARE(emptyDate.alignment(), leftAligned);
    QVERIFY(emptyDate.text().isEmpty());
    QVERIFY(!emptyDate.dateTime().isValid());
    QCOMPARE(emptyDate.format(), QStringLiteral("dd.MM.yyyy"));
    QVERIFY(!emptyDate.hasIcon());

    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    FlistfktColDate original(QStringLiteral("24.12.2026 13:45:59  "), 'Q', rightAligned);
    original.setIconName(QStringLiteral("bg"), 2);
    original.setIcon(QIcon(pixmap), 1);
    original.setSizeHint(QSize(30, 12));
    QVERIFY(original.hasIcon());
    QCOMPARE(original.text(), QStringLiteral("24.12.2026 13:45:59"));

    // A copy takes the text, value, alignment, size hint and icon, but not the icon names or the
    // received and pending kinds. A failing QCOMPARE returns only from the lambda, so the test
    // goes on with the next copy.
    const auto takesAllButIconState = [&](const FlistfktColDate &copy) {
        QCOMPARE(copy.kind(), 'Q');
        QCOMPARE(copy.text(), original.text());
        QCOMPARE(copy.alignment(), rightAligned);
        QCOMPARE(copy.sizeHint(), QSize(30, 12));
        QVERIFY(copy.hasIcon());
        QCOMPARE(copy.icon().pixmap(4, 4).toImage(), pixmap.toImage());
        QCOMPARE(copy.dateTime(), wallClock(2026, 12, 24, 13, 45, 59));
        QCOMPARE(copy.format(), original.format());
        QCOMPARE(copy.receivedKinds(), 0);
        QCOMPARE(copy.pendingKinds(), 0);
        QVERIFY(copy.iconName(2).isEmpty());
        QVERIFY(copy.iconName(3).isEmpty());
    };
    const FlistfktColDate copied(original);
    takesAllButIconState(copied);
    FlistfktColDate assigned;
    // Assignment must clear a name the target already had, not just leave the source's names out;
    // iconName(3) would still be "old" otherwise.
    assigned.setIconName(QStringLiteral("old"), 3);
    assigned = original;
    takesAllButIconState(assigned);

    const FlistfktColTime time(QStringLiteral("1:00"), 'T', rightAligned);
    // The value 60 shows that assignment carries over what the derived class parsed, not only the
    // text of its base.
    FlistfktColTime timeCopy;
    timeCopy = time;
    QCOMPARE(timeCopy.value(), 60u);
    QCOMPARE(timeCopy.kind(), 'T');
}

void TstFlistfktColumn::iconState_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QString>("pendingKinds");  // kinds 0 to 4 for which isIconPending holds
    QTest::addColumn<QString>("receivedKinds"); // and those for which isIconReceived holds

    // In the numbers 2 stands for the background, 3 for the foreground and 4 for both; a received
    // 1 is the substitute. Step s records an arrival and leaves the pending number alone, step t
    // also takes the kind off it.
    const QStringList both{"n3:fg", "n2:bg"};
    QTest::newRow("fresh") << QStringList() << 0 << 0 << "" << "0";
    QTest::newRow("background named") << QStringList{"n2:bg"} << 0 << 2 << "2" << "0";
    QTest::newRow("foreground named") << QStringList{"n3:fg"} << 0 << 3 << "3" << "0";
    QTest::newRow("both named") << both << 0 << 4 << "01234" << "0";
    // A substitute does not count as the arrival of either icon, so all kinds stay pending.
    QTest::newRow("both, substitute") << both + QStringList{"s1"} << 1 << 4 << "01234" << "1";
    QTest::newRow("both, background arrived") << both + QStringList{"s1", "s2"} << 2 << 4 << "3" << "2";
    QTest::newRow("both, foreground arrived") << both + QStringList{"s3"} << 3 << 4 << "2" << "3";
    QTest::newRow("both, both arrived") << both + QStringList{"s2", "s3"} << 4 << 4 << "01234" << "01234";
    QTest::newRow("both, composed taken") << both + QStringList{"t4"} << 4 << 0 << "" << "01234";
    // Taking the background leaves only the foreground to wait for: pending goes from 4 to 3.
    QTest::newRow("both, background taken") << both + QStringList{"t2"} << 2 << 3 << "3" << "2";
    QTest::newRow("both, taken one by one") << both + QStringList{"t2", "t3"} << 3 << 0 << "" << "3";
    QTest::newRow("background arrived") << QStringList{"n2:bg", "s2"} << 2 << 2 << "0" << "2";
    QTest::newRow("background taken") << QStringList{"n2:bg", "t2"} << 2 << 0 << "" << "2";
    QTest::newRow("foreground arrived") << QStringList{"n3:fg", "s3"} << 3 << 3 << "0" << "3";
    QTest::newRow("background cleared") << QStringList{"n2:bg", "n2:"} << 0 << 0 << "" << "0";
    QTest::newRow("both, background cleared") << both + QStringList{"n2:"} << 0 << 3 << "3" << "0";
    // A new name makes the arrived icon outdated, so received falls back to 0 and kind 2 waits
    // again. Renaming the other kind, as in the next row, keeps what has arrived.
    QTest::newRow("renamed after arrival") << QStringList{"n2:bg", "s2", "n2:bg2"} << 0 << 2 << "2" << "0";
    QTest::newRow("other renamed after arrival")
        << both + QStringList{"s2", "n3:fg2"} << 2 << 4 << "3" << "2";
}

void TstFlistfktColumn::iconState()
{
    QFETCH(QStringList, steps);
    QFETCH(int, received);
    QFETCH(int, pending);
    QFETCH(QString, pendingKinds);
    QFETCH(QString, receivedKinds);

    // Through a list cell, so the cell's own setIcon takes part as the row uses it.
    FlistfktColumn item(QStringLiteral("a+b"), 'X', leftAligned);
    apply(item, steps);
    QCOMPARE(item.receivedKinds(), received);
    QCOMPARE(item.pendingKinds(), pending);
    QCOMPARE(kindsWhere([&](int kind) { return item.isIconPending(kind); }), pendingKinds);
    QCOMPARE(kindsWhere([&](int kind) { return item.isIconReceived(kind); }), receivedKinds);
    QCOMPARE(item.hasIconNames(), pending != 0);
    const bool iconSet = std::any_of(steps.cbegin(), steps.cend(), [](const QString &step) {
        return step.startsWith(QLatin1Char('s')) || step.startsWith(QLatin1Char('t'));
    });
    QCOMPARE(item.hasIcon(), iconSet);
}

void TstFlistfktColumn::iconNames()
{
    ModelWithIconsBase item;
    QCOMPARE(item.iconKindOf(QString()), 0);
    item.setIconName(QStringLiteral("back"), 2);
    QCOMPARE(item.iconKindOf(QString()), 0); // the unset foreground is no name
    item.setIconName(QStringLiteral("front"), 3);
    QCOMPARE(item.iconName(2), QStringLiteral("back"));
    QCOMPARE(item.iconName(3), QStringLiteral("front"));
    QCOMPARE(item.iconName(4), QStringLiteral("front"));
    QCOMPARE(item.iconKindOf(QStringLiteral("back")), 2);
    QCOMPARE(item.iconKindOf(QStringLiteral("front")), 3);
    QCOMPARE(item.iconKindOf(QStringLiteral("Back")), 0);
    // With one name for both kinds, the background is the one found.
    item.setIconName(QStringLiteral("same"), 2);
    item.setIconName(QStringLiteral("same"), 3);
    QCOMPARE(item.iconKindOf(QStringLiteral("same")), 2);
}

void TstFlistfktColumn::variantsCompareAndSort_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sorted");

    QTest::newRow("dates") << 'D' << QStringList{"01.01.2027", "", "31.12.2026", "15.06.2026"}
                           << QStringList{"", "15.06.2026", "31.12.2026", "01.01.2027"};
    // "2-" is -2 and comes after -3. The unsigned row below reads "-3" as 3, so it precedes 9.
    QTest::newRow("signed") << 'E' << QStringList{"10", "-3", "9", "2-"} << QStringList{"-3", "2-", "9", "10"};
    QTest::newRow("unsigned") << 'H' << QStringList{"10", "4000000000", "9", "-3"}
                              << QStringList{"-3", "9", "10", "4000000000"};
    QTest::newRow("times") << 't' << QStringList{"1:00:00", "59:59", "61", ""}
                           << QStringList{"", "61", "59:59", "1:00:00"};
}

void TstFlistfktColumn::variantsCompareAndSort()
{
    QFETCH(char, kind);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sorted);

    // The cell class is a template argument and fixed at compile time, so each letter needs its
    // own branch.
    switch (kind) {
    case 'D':
        QCOMPARE(sortedThroughVariants<FlistfktColDate>(kind, texts), sorted);
        // Letter and text differ but the value is the same, so == on the variants must reach the
        // cells' own comparison.
        QVERIFY(QVariant::fromValue(FlistfktColDate(QStringLiteral("12/24/2026"), 'A', leftAligned))
                == QVariant::fromValue(FlistfktColDate(QStringLiteral("24.12.2026"), 'D', leftAligned)));
        break;
    case 'E':
        QCOMPARE(sortedThroughVariants<FlistfktColNumE>(kind, texts), sorted);
        QVERIFY(QVariant::fromValue(FlistfktColNumE(QStringLiteral("-12"), kind, leftAligned))
                == QVariant::fromValue(FlistfktColNumE(QStringLiteral("12-"), kind, leftAligned)));
        break;
    case 'H':
        QCOMPARE(sortedThroughVariants<FlistfktColNumH>(kind, texts), sorted);
        QVERIFY(QVariant::fromValue(FlistfktColNumH(QStringLiteral("-12"), kind, leftAligned))
                != QVariant::fromValue(FlistfktColNumH(QStringLiteral("13"), kind, leftAligned)));
        break;
    default:
        QCOMPARE(sortedThroughVariants<FlistfktColTime>(kind, texts), sorted);
        QVERIFY(QVariant::fromValue(FlistfktColTime(QStringLiteral("1:00"), kind, leftAligned))
                == QVariant::fromValue(FlistfktColTime(QStringLiteral("60"), kind, leftAligned)));
        break;
    }
}

void TstFlistfktColumn::variantsOfCellPointers()
{
    // Two elements of one array, because the language defines the order of pointers only within
    // one object, and there the first element has the lower address.
    FlistfktColumn cells[2] = {FlistfktColumn(QStringLiteral("same"), 'X', leftAligned),
                               FlistfktColumn(QStringLiteral("same"), 'X', leftAligned)};
    const QVariant first = QVariant::fromValue(&cells[0]);
    const QVariant second = QVariant::fromValue(&cells[1]);
    QVERIFY(first == QVariant::fromValue(&cells[0]));
    QVERIFY(first != second); // equal cells, different objects
    int order = 0;
    QVERIFY(QMetaType::compare(first.constData(), second.constData(), qMetaTypeId<FlistfktColumn *>(), &order));
    QVERIFY(order < 0);
    QCOMPARE(first.value<FlistfktColumn *>(), &cells[0]);
}

KRS_TEST_MAIN(TstFlistfktColumn)
#include "tst_flistfktcolumn.moc"
