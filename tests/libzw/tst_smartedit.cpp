// Formulas typed into input fields, with today fixed at 15.03.2019.
#include "krstest.h"
#include "smartedit.h"
#include "zwcpy.h"
#include "zwzeit.h"

// Runs formulas through smarteditEvaluate and checks the return code, the bytes left in the buffer
// and the count of characters not consumed. Qt Test calls initTestCase first, so today is pinned
// before any row is evaluated, and then repeats each test once per row of its _data function.
// Formula and result share one buffer: the evaluator reads the formula there and writes the
// formatted field over it. The field's letter, length and decimals come from the row and decide
// both the layout and which results are accepted.
class TstSmartedit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void evaluate_data();
    void evaluate();
    void lengthCountsWhatIsLeft_data();
    void lengthCountsWhatIsLeft();
};

// The clock is pinned after zwzeitInit. Without it, rows such as "=0+1", which expects 16.03.2019,
// would hold on a single day.
void TstSmartedit::initTestCase()
{
    qputenv("TZ", "UTC0");
    zwzeitInit();
    // 17970 days of 86400 seconds plus 50700 seconds, which is 14 hours and 5 minutes.
    zwzeitFixClock(1552658700, 0); // 15.03.2019 14:05 UTC
}

void TstSmartedit::cleanupTestCase()
{
    zwzeitUseSystemClock();
}

// The three lambdas fix letter, length and decimals, so a row names just formula, code and result.
// Failing rows pass an empty result, which evaluate() does not read.
void TstSmartedit::evaluate_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("formula");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("expected"); // the field afterwards; on failure the formula stays

    // In G with length 10 the last place is for the sign, hence the blank behind "14,00".
    const auto number = [](const char *name, const QByteArray &formula, int code, const char *expected) {
        QTest::newRow(name) << 'G' << 10 << 2 << formula << code << QByteArray(expected);
    };
    number("product before sum", "=2+3*4", 0, "    14,00 ");
    number("brackets", "=(2+3)*4", 0, "    20,00 ");
    // Computed as 10-(3-2), which is 9; grouping to the left would give 5. The next row is
    // 8/(4/2), so 4 and not 1.
    number("minus groups to the right", "=10-3-2", 0, "     9,00 ");
    number("division groups to the right", "=8/4/2", 0, "     4,00 ");
    number("decimal comma", "=1,5*2", 0, "     3,00 ");
    number("dot groups when a comma is present", "=1.000,5+1", 0, "  1001,50 ");
    number("blanks between tokens", "= 2 + 3 ", 0, "     5,00 ");
    number("date minus date in days", "=15.3.2019-1.3.2019", 0, "    14,00 ");
    number("0. is today", "=15.3.2019-0.", 0, "     0,00 ");
    number("a dot alone is the first of the month", "=15.3.2019-.", 0, "    14,00 ");
    number("time minus time in hours", "=8:30-8:00", 0, "     0,50 ");
    number("rest after an operand is ignored", "=2x3", 0, "     2,00 ");
    number("missing bracket accepted", "=(1+2", 0, "     3,00 ");
    number("nothing is 0", "=", 0, "     0,00 ");
    // The same mix succeeds in the date rows, as in "=1.3.2019+30", so the field's letter matters
    // here.
    number("date plus number", "=15.3.2019+1", SMARTEDIT_KINDS, "");
    number("time times time", "=8:00*8:00", SMARTEDIT_KINDS, "");
    number("leading minus is no number", "=-5", ZWCC_NUMBER_CHARACTER, "");
    number("minus after an operator", "=2*-3", ZWCC_NUMBER_CHARACTER, "");
    number("two commas", "=1,2,3", ZWCC_NUMBER_SEPARATOR, "");
    number("division by zero is refused by the conversion", "=1/0", ZWCC_DECIMALS, "");
    number("division by a zero sum", "=1/(2-2)", ZWCC_DECIMALS, "");
    number("zero by zero", "=0/0", ZWCC_DECIMALS, "");
    number("operand of 32 characters", "=" + QByteArray(32, '1'), SMARTEDIT_TOO_LONG, "");
    // One character under the refused length, but far more than the 19 digits that 64 bits can
    // hold, so the code changes from length to overflow.
    number("operand of 31 characters overflows", "=" + QByteArray(31, '1'), ZWCC_DECIMALS, "");
    number("brackets nested too deep", "=" + QByteArray(70, '(') + "1", SMARTEDIT_TOO_LONG, "");

    const auto date = [](const char *name, const char *formula, int code, const char *expected) {
        QTest::newRow(name) << 'D' << 10 << 0 << QByteArray(formula) << code << QByteArray(expected);
    };
    date("date plus days", "=1.3.2019+30", 0, "31.03.2019");
    date("date minus days", "=1.3.2019-5", 0, "24.02.2019");
    date("0 is today", "=0+1", 0, "16.03.2019");
    date("missing first operand is today", "=+7", 0, "22.03.2019");
    // The letter ends the formula, so "+7" is not applied and the result stays today.
    date("a letter is today and ends", "=x+7", 0, "15.03.2019");
    date("0. is today", "=0.+2", 0, "17.03.2019");
    date("0 first in a bracket is today", "=(0+1)", 0, "16.03.2019");
    date("0 first in nested brackets is today", "=((0))+2", 0, "17.03.2019");
    // A 0 means today just as the first operand; here it adds zero days.
    date("0 after the first operand is no day", "=(1.3.2019)+0", 0, "01.03.2019");
    date("short date completed", "=1.3.", 0, "01.03.2019");
    date("time in a date field", "=8:00", SMARTEDIT_KIND_FOR_FIELD, "");
    date("impossible month", "=1.13.2019", ZWCC_MONTH, "");
    date("date that cannot be completed", "=1234567.1", ZWCC_DATE_CHARACTER, "");

    const auto time = [](const char *name, const char *formula, int code, const char *expected) {
        QTest::newRow(name) << 'T' << 5 << 0 << QByteArray(formula) << code << QByteArray(expected);
    };
    // A plain number counts as hours: 8:15 plus 1,5 is 9:45.
    time("plus hours", "=8:15+1,5", 0, " 9:45");
    time("plus time", "=8:00+0:30", 0, " 8:30");
    time("negative result", "=8:00-9:00", 0, "-1:00");
    time("date in a time field", "=1.3.2019", SMARTEDIT_KIND_FOR_FIELD, "");
}

void TstSmartedit::evaluate()
{
    QFETCH(char, type);
    QFETCH(int, length);
    QFETCH(int, decimals);
    QFETCH(QByteArray, formula);
    QFETCH(int, code);
    QFETCH(QByteArray, expected);

    QByteArray work(1000, '\0');
    cpy(work.data(), work.size(), formula.constData(), formula.size());
    // Taken after the formula is in place, so a failed evaluation must leave all 1000 bytes as
    // they were, not just the field.
    const QByteArray before = work;
    int remaining = formula.size();
    const ZwccField field{ 1, quint32(length), type, static_cast<signed char>(decimals), { 0, 0 } };
    QCOMPARE(smarteditEvaluate(work.data(), &remaining, field), code);
    if (code == 0)
        QCOMPARE(work.left(length), expected);
    else
        QCOMPARE(work, before);
}

void TstSmartedit::lengthCountsWhatIsLeft_data()
{
    QTest::addColumn<QByteArray>("formula");
    QTest::addColumn<int>("left");
    QTest::newRow("all consumed") << QByteArray("=2+3*4") << 0;
    QTest::newRow("stops at an unknown character") << QByteArray("=2x3") << 2;
    QTest::newRow("stops at a closing bracket") << QByteArray("=2)+1") << 3;
}

// The count goes in as the formula's length and comes back as the unread rest: "=2x3" leaves "x3",
// so 2.
void TstSmartedit::lengthCountsWhatIsLeft()
{
    QFETCH(QByteArray, formula);
    QFETCH(int, left);
    QByteArray work(100, ' ');
    work.replace(0, formula.size(), formula);
    int remaining = formula.size();
    const ZwccField field{ 1, 10, 'G', 2, { 0, 0 } };
    QCOMPARE(smarteditEvaluate(work.data(), &remaining, field), 0);
    QCOMPARE(remaining, left);
}

KRS_TEST_CORE_MAIN(TstSmartedit)
#include "tst_smartedit.moc"
