#pragma once

#include <QWidget>

class GlobalContext;

/// A transparent child laid over a window area. Its grey veil marks the area below as
/// blocked while another window of the same scope is on top; mouse events pass through it.
class OverlayWidget : public QWidget
{
    Q_OBJECT

public:
    OverlayWidget(GlobalContext *context, QWidget *parent);

    GlobalContext *context() const { return m_context; }
    bool isVeilShown() const { return m_veil; }
    /// Covers the parent with the veil and shows the overlay.
    void showVeil();
    /// Removes the veil and hides the overlay.
    void hideVeil();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GlobalContext *m_context = nullptr;
    bool m_veil = false;
};
