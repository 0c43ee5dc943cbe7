#pragma once

#include <QDate>
#include <QDialog>
#include <QPixmap>
#include <QPointer>

// A frameless, transparent window-modal popup that hosts a picker (the calendar of a date field)
// over its window; a press anywhere outside the picker closes it.
class PopupWidget : public QDialog
{
    Q_OBJECT

public:
    explicit PopupWidget(QWidget *window);

    // The hosted picker; not owned (a child of the popup).
    void setContent(QWidget *content) { m_content = content; }
    QWidget *content() const { return m_content; }
    // Shows the popup at its geometry, which must be set before.
    void showPopup();

public slots:
    void dateChosen(QDate date);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_content;
    // What the popup covers, as it was shown when the popup opened.
    QPixmap m_beneath;
};
