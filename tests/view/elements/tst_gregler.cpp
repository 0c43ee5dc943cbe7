/*
 * Exercises sliders at three levels: the bare Regler, the GRegler element built around one, and an
 * input field whose record asks for a slider. A slider holds only integer positions; the real
 * value is the position divided by a power of ten given by the decimals, so 15 with one decimal
 * means 1.5. The element tests fill the record first, then call applyRecord() and applyPosition(),
 * and only afterwards read geometry and texts.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "renderrecords.h"

#include "model/zwfontmetrics.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gregler.h"
#include "view/elements/lineedit.h"
#include "view/elements/regler.h"
#include "view/elements/repaintregler.h"

#include <QWidget>

#include <cstring>

namespace {

// Packs the format into one number: the letter in the low byte, the decimals from bit 8 up, so two
// decimals add 512 to the letter's code. The quint8 cast stops a negative char from spreading sign
// bits over the decimals.
Regler::Descriptor descriptor(char letter, int length, int decimals)
{
    Regler::Descriptor d;
    d.length = length;
    d.format = quint8(letter) | (decimals << 8);
    return d;
}

} // namespace

class TstGRegler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rangeEndsRoundToTheNearestStep_data();
    void rangeEndsRoundToTheNearestStep();
    void untypedSliderAnnouncesDecimalComma();
    void typedSliderConvertsThroughTheFieldType_data();
    void typedSliderConvertsThroughTheFieldType();
    void limitLabelsMakeTwoLines();
    void zoomPreviewRepaintsItsLabel();
    void sliderFieldSendsOnRelease();

private:
    // Keeps the fixture alive for the whole run, since m_context is a plain pointer obtained from
    // it and is not deleted here.
    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstGRegler::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the type must be registered before the
    // field test can record and unpack sendEvent.
    qRegisterMetaType<bcallTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    m_context->loadModels();
}

void TstGRegler::rangeEndsRoundToTheNearestStep_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // 0.29 * 100 is 28.999...: truncating would lose the end the server asked for.
    QTest::newRow("0.29 with 2 decimals") << 2 << 0.29 << 0.57 << 29 << 57;
    QTest::newRow("scale 0.5 to 2.0") << 1 << 0.5 << 2.0 << 5 << 20;
    QTest::newRow("negative ends") << 1 << -0.7 << 1.3 << -7 << 13;
    QTest::newRow("whole numbers") << 0 << 1.0 << 10.0 << 1 << 10;
}

void TstGRegler::rangeEndsRoundToTheNearestStep()
{
    QFETCH(int, decimals);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, low);
    QFETCH(int, high);
    Regler slider(decimals);
    slider.setRealRange(minimum, maximum);
    // The ends are scaled, then rounded: 0.57 * 100 is 56.999... in binary and must still give 57,
    // while -0.7 with one decimal gives -7.
    QCOMPARE(slider.minimum(), low);
    QCOMPARE(slider.maximum(), high);
    QCOMPARE(slider.singleStep(), 1);
    QCOMPARE(slider.pageStep(), int(slider.scale() * 10));
}

void TstGRegler::untypedSliderAnnouncesDecimalComma()
{
    Regler slider(1);
    slider.setRealRange(0.0, 10.0);
    QSignalSpy values(&slider, &Regler::notifyValueChanged);
    QSignalSpy texts(&slider, &Regler::notifyValueString);
    slider.setValue(15);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0).at(0).toDouble(), 1.5);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("1,5"));
    QCOMPARE(slider.realValue(), 1.5);
}

void TstGRegler::typedSliderConvertsThroughTheFieldType_data()
{
    QTest::addColumn<QByteArray>("letter");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("number with 2 decimals") << QByteArray("G") << 10 << 2 << 350 << "3,50";
    QTest::newRow("whole number") << QByteArray("G") << 6 << 0 << 42 << "42";
}

void TstGRegler::typedSliderConvertsThroughTheFieldType()
{
    QFETCH(QByteArray, letter);
    QFETCH(int, length);
    QFETCH(int, decimals);
    QFETCH(int, position);
    QFETCH(QString, text);
    Regler slider(descriptor(letter.at(0), length, decimals), descriptor('B', 8, decimals));
    // A slider clamps setValue() to its range, so the range has to contain the positions of the
    // data rows; 350 could not be reached otherwise.
    slider.setRange(-100000, 100000);
    QSignalSpy texts(&slider, &Regler::notifyValueString);
    QSignalSpy values(&slider, &Regler::notifyValueChanged);
    slider.setValue(position);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.at(0).at(0).toString().trimmed(), text);
    // With descriptors the slider announces only the text; the signal carrying a double stays
    // silent, unlike in the untyped case.
    QCOMPARE(values.size(), 0);
    // Going back to 0 makes the last check meaningful: setValueText() has to turn 3,50 into 350
    // itself instead of finding the slider already there.
    slider.setValue(0);
    slider.setValueText(text);
    QCOMPARE(slider.value(), position);
}

void TstGRegler::limitLabelsMakeTwoLines()
{
    GRegler regler(m_context, 0);
    regler.setValue<quint8>(GRegler::FlagsByte, GRegler::LimitLabels);
    regler.setValue<quint8>(GRegler::DecimalsByte, 1);
    regler.setValue<double>(GRegler::MinimumValue, 0.5);
    regler.setValue<double>(GRegler::CurrentValue, 1.0);
    regler.setValue<double>(GRegler::MaximumValue, 2.0);
    regler.gpos()->width = 40.0;
    regler.applyRecord();
    regler.applyPosition();
    QCOMPARE(regler.minimumText(), QStringLiteral("0.5"));
    QCOMPARE(regler.maximumText(), QStringLiteral("2.0"));
    const int line = m_context->fontMetrics(-1, -1)->cellHeight();
    // One line for the slider and one for the labels below it. The sum goes to millimetres and
    // back to pixels so that the expected height includes the rounding of both conversions.
    QCOMPARE(regler.pixelRect().height(), m_context->mmToPixelY(2 * m_context->pixelToMmY(line)));
    QCOMPARE(regler.slider()->height(), line);
    QCOMPARE(regler.minimumLabelRect().top(), regler.slider()->geometry().bottom() + 1);
    QCOMPARE(regler.maximumLabelRect().right(), regler.slider()->geometry().right());
    QCOMPARE(regler.value(), 1.0);
}

void TstGRegler::zoomPreviewRepaintsItsLabel()
{
    GRegler regler(m_context, 0);
    regler.setValue<quint8>(GRegler::FlagsByte, GRegler::ValueLabel);
    regler.setValue<quint8>(GRegler::DecimalsByte, 1);
    regler.setValue<double>(GRegler::MinimumValue, 0.0);
    regler.setValue<double>(GRegler::CurrentValue, 1.0);
    regler.setValue<double>(GRegler::MaximumValue, 2.0);
    regler.setLabel(QStringLiteral("Zoom"));
    regler.gpos()->width = 60.0;
    regler.createRepaintRegler();
    regler.applyRecord();
    regler.applyPosition();
    QVERIFY(regler.hasRepainter());
    auto *repainter = qobject_cast<RepaintRegler *>(regler.repainter());
    QVERIFY(repainter);
    QSignalSpy repaints(repainter, &RepaintRegler::update);
    // Font size at the starting value 1.0. The preview font grows with the value, so position 20,
    // which is 2.0, must give a larger one.
    const int small = regler.valueLabelFont().pixelSize();
    regler.slider()->setValue(20);
    QCOMPARE(repaints.size(), 1);
    QCOMPARE(repaints.at(0).at(0).toRect(), regler.valueLabelRect());
    QVERIFY(regler.valueLabelFont().pixelSize() > small);
    // Down at 0 the label is still drawn in a font of at least one pixel.
    regler.slider()->setValue(0);
    QCOMPARE(regler.valueLabelFont().pixelSize(), 1);
}

void TstGRegler::sliderFieldSendsOnRelease()
{
    // The record is built by hand at fixed byte offsets; whatever is not set below stays zero.
    QByteArray bytes(832, '\0');
    const quint32 lenc = 832;
    std::memcpy(bytes.data(), &lenc, 4);
    bytes[4] = 'g';
    bytes[5] = 11;
    bytes[9] = char(GFeld::SliderKind);
    bytes[11] = 0x01;
    const qint32 count = 1;
    const qint32 length = 10;
    const qint32 valueFormat = 'G' | (2 << 8);
    const qint32 displayLength = 8;
    const qint32 displayFormat = 'B' | (2 << 8);
    // Two blocks of three integers lie next to each other, each with count, length and format:
    // display at 184, value at 196.
    std::memcpy(bytes.data() + 184, &count, 4);
    std::memcpy(bytes.data() + 188, &displayLength, 4);
    std::memcpy(bytes.data() + 192, &displayFormat, 4);
    std::memcpy(bytes.data() + 196, &count, 4);
    std::memcpy(bytes.data() + 200, &length, 4);
    std::memcpy(bytes.data() + 204, &valueFormat, 4);
    bytes[208 + 7] = 1;
    const qint32 evsub = 4;
    std::memcpy(bytes.data() + 208 + 8, &evsub, 4);
    const double minimum = 0.0;
    const double maximum = 10.0;
    std::memcpy(bytes.data() + 264, &minimum, 8);
    std::memcpy(bytes.data() + 272, &maximum, 8);

    QWidget window;
    window.resize(600, 200);
    window.show();
    GFeld field(bytes.constData(), m_context, 0);
    field.applyRecord();
    field.applyPosition();
    field.setParentWidget(&window);
    FeldManager manager;
    manager.addFeld(&field);
    QVERIFY(field.slider());
    QCOMPARE(field.slider()->minimum(), 0);
    QCOMPARE(field.slider()->maximum(), 1000);
    QVERIFY(field.slider()->isVisible());
    QSignalSpy events(&manager, qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent));
    field.slider()->setValue(250);
    QCOMPARE(field.inputText().trimmed(), QStringLiteral("2,50"));
    // A click delivers press and release. The check after it runs the event loop until an event
    // arrives, so a delayed send passes too.
    QTest::mouseClick(field.slider(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(field.slider()->width() / 2, field.slider()->height() / 2));
    QTRY_VERIFY(!events.isEmpty());
    const bcallTyp record = events.last().at(0).value<bcallTyp>();
    QCOMPARE(int(record.bytes[18]), 2);
    // The text starts at byte 112 and ends at the first zero byte. It is compared with the field's
    // current text, not with 2,50, because the click itself may move the slider.
    QCOMPARE(QString::fromLatin1(record.bytes + 112), field.inputText());
    // A value typed into the field moves the slider.
    ZWQbcgfeldtx text;
    text.setText(1, 0, QStringLiteral("7,25"));
    bool focusIt = false;
    // The reverse direction: 7,25 with two decimals is position 725.
    field.applyFeldtx(text, &focusIt);
    QCOMPARE(field.slider()->value(), 725);
}

KRS_TEST_MAIN(TstGRegler)
#include "tst_gregler.moc"
