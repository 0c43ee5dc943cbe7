#pragma once

#include <QFont>
#include <QHash>
#include <QSet>
#include <QStaticText>
#include <QWidget>

class GlobalContext;
class TextEditor;

/// The gutter in the left margin of a text editor: line numbers, or the icon of a line's
/// server mark. Painting and hit-testing are the editor's own operations, so that the script
/// editors can add their marks.
class LineNumberArea : public QWidget
{
    Q_OBJECT

public:
    LineNumberArea(GlobalContext *context, TextEditor *editor);

    void applyPalette();
    QColor textColor() const;
    void setMouseIgnored(bool ignored) { m_mouseIgnored = ignored; }
    bool isMouseIgnored() const { return m_mouseIgnored; }
    bool isHandCursorShown() const { return m_handCursorShown; }

    QSize sizeHint() const override;

    /// Draws a line's number right-aligned and centred in the area as QPainter::drawText does;
    /// a number painted more than once from a laid-out text kept for it: laying it out again on
    /// every paint cost more than the rest of the gutter.
    void drawNumber(QPainter *painter, const QRect &area, const QString &number);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void resetCursor();

    bool m_handCursorShown = false;
    bool m_mouseIgnored = false;
    TextEditor *m_editor;
    GlobalContext *m_context;
    QHash<QString, QStaticText> m_numbers;
    QSet<QString> m_numbersSeenOnce;
    QFont m_numbersFont;
    qreal m_numbersHeight = 0;
};
