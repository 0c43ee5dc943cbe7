#pragma once

#include <QToolButton>
#include <QVariant>

/// A tool button that repeats its clicks, presses, releases and toggles with an answer value.
class AnswerToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit AnswerToolButton(QWidget *parent = nullptr);

    QVariant answer() const { return m_answer; }

signals:
    void sendAnswerOnClick(QVariant answer, bool checked);
    void sendAnswerOnPress(QVariant answer);
    void sendAnswerOnRelease(QVariant answer);
    void sendAnswerOnToggle(QVariant answer, bool checked);

protected slots:
    void buttonClicked(bool checked);
    void buttonPressed();
    void buttonReleased();
    void buttonToggeled(bool checked);

private:
    QVariant m_answer;
    QString m_text;
};
