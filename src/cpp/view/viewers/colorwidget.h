#pragma once

#include "service/globalcontext.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRgb>
#include <QTabWidget>

class ColorBtn;
class PaintSettings;
class QGridLayout;
class QLabel;
class QSlider;
class QVBoxLayout;
class StyledButton;

/// The icon editor's colour chooser: eighteen standard colours on one page; on the other the
/// sixteen custom colours of the settings file, a transparency slider, the colour dialog and a
/// picker that takes a colour from anywhere on the screen. Every choice is colorChanged.
class ColorWidget : public QTabWidget
{
    Q_OBJECT

public:
    static constexpr int CustomSlots = 16;

    ColorWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent = nullptr);
    ~ColorWidget() override;

    void updateFonts(const QFont &font);
    void retranslate();
    /// The width that shows six swatches a row beside the tabs, after updateFonts.
    int neededWidth() const;

    QList<ColorBtn *> standardButtons() const { return m_standardButtons; }
    ColorBtn *customButton(int slot) const { return m_customButtons.value(slot); }
    ColorBtn *standardSwatch() const { return m_standardSwatch; }
    ColorBtn *customSwatch() const { return m_customSwatch; }
    StyledButton *dialogButton() const { return m_dialogButton; }
    StyledButton *pickerButton() const { return m_pickerButton; }
    int selectedSlot() const { return m_selectedSlot; }
    bool isPicking() const { return m_picking; }

signals:
    void colorChanged(QColor color);

public slots:
    void setCustomColor(QRgb rgb, int alpha);
    void setCustomColor(QRgb rgb);
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType,
                            const QString &dataName);
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private slots:
    // An icon that arrives after the chooser was built replaces the stand-in its button shows.
    void processIconUpdate(const QString &iconName);
    void colorClicked(QColor color);
    void customColorBtnClicked(int index);
    void tabChanged(int index);
    void openColorPicker();
    void startDesktopPicker();
    void sliderChanged(int newAlpha);

private:
    QColor designColor(int index) const;
    QColor screenPixel(const QPoint &global) const;
    void showAlpha(int alpha);

    GlobalContext *m_context;
    PaintSettings *m_settings; // the window's
    ColorBtn *m_standardSwatch = nullptr;
    QList<ColorBtn *> m_standardButtons;
    ColorBtn *m_customSwatch = nullptr;
    StyledButton *m_dialogButton = nullptr;
    StyledButton *m_pickerButton = nullptr;
    bool m_picking = false;
    QMap<int, ColorBtn *> m_customButtons;
    int m_selectedSlot = 0;
    QString m_transparencyCaption;
    QGridLayout *m_colorLayout = nullptr;
    QGridLayout *m_customLayout = nullptr;
    QVBoxLayout *m_verticalLayout = nullptr;
    QLabel *m_alphaLabel = nullptr;
    QSlider *m_alphaSlider = nullptr;
    int m_swatchSide = 0;
};
