#pragma once

#include <QScrollBar>

/// The file viewer's vertical scroll bar: it spans the lines of the whole file, not of the text
/// held, and keeps its range against anyone who would change it.
class FileViewScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit FileViewScrollBar(QWidget *parent = nullptr);

    void setFixedRange(int maximum);
    void setFixedPageStep(int step);

public slots:
    void rangeDidChange(int minimum, int maximum);

private:
    int m_maximum = 0;
};
