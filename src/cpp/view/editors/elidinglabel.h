#pragma once

#include <QLabel>

/// A one-line label that, squeezed narrower than its text, draws the text cut at a whole
/// character and ended with an ellipsis, so that a number it shows is never read cut short
/// ("Abs= 1" for 134). Its text stays the whole text.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);

    /// The text as it is drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
