#pragma once

#include <QSlider>

class QMouseEvent;

// A horizontal slider whose integer positions stand for real values with a fixed number of
// decimals. Untyped it announces the real value; typed (the slider of an input field) it turns
// its position into the field's text through the field conversion, and a text back into a
// position.
class Regler : public QSlider
{
    Q_OBJECT

public:
    // A 12-byte field descriptor: count, length, format word (type letter, decimals).
    struct Descriptor
    {
        qint32 count = 1;
        qint32 length = 0;
        qint32 format = 0;
    };

    explicit Regler(int decimals, QWidget *parent = nullptr);
    Regler(const Descriptor &field, const Descriptor &second, QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    bool isTyped() const { return m_typed; }
    double realValue() const { return value() / m_scale; }
    // The range in positions, each end rounded to the nearest step.
    void setRealRange(double minimum, double maximum);
    void setRealValue(double value);
    // Typed mode: the position of a field text; a text the conversion refuses leaves it.
    void setValueText(const QString &text);

signals:
    void notifyValueChanged(double value);
    void notifyValueString(const QString &text);
    void mousePressed();
    void mouseReleased();

public slots:
    void calculateSteps();
    void processConvertToRealValue(int position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void init();
    char typeLetter() const { return char(m_field.format & 0xff); }
    int fieldDecimals() const { return (m_field.format >> 8) & 0xff; }

    double m_scale = 1.0;
    bool m_typed = false;
    Descriptor m_field;
    Descriptor m_second;
};
