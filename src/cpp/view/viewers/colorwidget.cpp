#include "view/viewers/colorwidget.h"

#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "view/elements/styledbutton.h"
#include "view/viewers/colorbtn.h"
#include "view/viewers/paintsettings.h"

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ChooserTexts = 3;
constexpr int EmptyFillColor = -63;
constexpr int CheckedFrameColor = -67;
constexpr int UncheckedFrameColor = -68;
const QLatin1String DialogButtonIcon("colorpicker");
const QLatin1String PickerButtonIcon("colorpicker_bereich");

} // namespace

ColorWidget::ColorWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent)
    : QTabWidget(parent), m_context(context), m_settings(settings)
{
    setObjectName(QStringLiteral("ColorWidget"));
    setWindowTitle(QStringLiteral("TabWidget"));
    resize(401, 305);
    setTabPosition(QTabWidget::West);

    auto *standardPage = new QWidget;
    standardPage->setObjectName(QStringLiteral("stdColors"));
    auto *gridWidget = new QWidget(standardPage);
    gridWidget->setObjectName(QStringLiteral("gridLayoutWidget"));
    gridWidget->setGeometry(10, 10, 351, 281);
    m_colorLayout = new QGridLayout(gridWidget);
    m_colorLayout->setObjectName(QStringLiteral("colorLayout"));
    m_colorLayout->setContentsMargins(0, 0, 0, 0);
    addTab(standardPage, QString());

    auto *customPage = new QWidget;
    customPage->setObjectName(QStringLiteral("customColors"));
    auto *verticalWidget = new QWidget(customPage);
    verticalWidget->setObjectName(QStringLiteral("verticalLayoutWidget"));
    verticalWidget->setGeometry(10, 10, 181, 281);
    m_verticalLayout = new QVBoxLayout(verticalWidget);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_customLayout = new QGridLayout;
    m_customLayout->setObjectName(QStringLiteral("customLayout"));
    m_verticalLayout->addLayout(m_customLayout);
    m_alphaLabel = new QLabel(verticalWidget);
    m_alphaLabel->setObjectName(QStringLiteral("lAlpha"));
    m_verticalLayout->addWidget(m_alphaLabel);
    m_alphaSlider = new QSlider(Qt::Horizontal, verticalWidget);
    m_alphaSlider->setObjectName(QStringLiteral("alphaSlider"));
    m_verticalLayout->addWidget(m_alphaSlider);
    m_verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    addTab(customPage, QString());

    setCurrentIndex(m_settings && m_settings->stdColors() ? 0 : 1);
    connect(this, &QTabWidget::currentChanged, this, &ColorWidget::tabChanged);
    if (m_context) {
        connect(m_context, &GlobalContext::notifyModelReceived, this,
                qOverload<GlobalContext::ContextModelType, GlobalContext::ContextChangeType, const QString &>(
                    &ColorWidget::processModelUpdate));
        connect(m_context, &GlobalContext::notifyIconReceived, this, &ColorWidget::processIconUpdate);
    }

    const QColor empty = designColor(EmptyFillColor);
    const QColor checked = designColor(CheckedFrameColor);
    const QColor unchecked = designColor(UncheckedFrameColor);
    m_standardSwatch = new ColorBtn(empty, checked, unchecked, gridWidget);
    m_standardSwatch->setCheckable(false);
    m_colorLayout->addWidget(m_standardSwatch, 0, 4, 1, 2);
    QList<QColor> standard = {Qt::white, Qt::black};
    for (int k = 0; k < 15; ++k)
        standard.append(QColor::fromHsvF(float(k) / 15.0f, 1, 1, 1));
    standard.append(Qt::transparent);
    for (int i = 0; i < standard.size(); ++i) {
        auto *button = new ColorBtn(standard.at(i), empty, checked, unchecked, gridWidget);
        const int place = i + 6; // row 1 onwards, six to a row
        m_colorLayout->addWidget(button, place / 6, place % 6);
        connect(button, &ColorBtn::sendColor, this, &ColorWidget::colorClicked);
        m_standardButtons.append(button);
    }
    m_colorLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    m_customSwatch = new ColorBtn(empty, checked, unchecked, verticalWidget);
    m_customSwatch->setCheckable(false);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    m_dialogButton = new StyledButton(m_context, -1, verticalWidget);
    m_dialogButton->setObjectName(QStringLiteral("colorDialogButton"));
    m_dialogButton->setCaption(QStringLiteral(" "));
    m_pickerButton = new StyledButton(m_context, -1, verticalWidget);
    m_pickerButton->setObjectName(QStringLiteral("colorPickerButton"));
    if (icons) {
        m_dialogButton->setIcon(icons->icon(DialogButtonIcon));
        m_pickerButton->setIcon(icons->icon(PickerButtonIcon));
    }
    m_customLayout->addWidget(m_dialogButton, 0, 0, Qt::AlignTop);
    m_customLayout->addWidget(m_pickerButton, 0, 1, Qt::AlignTop);
    m_customLayout->addWidget(m_customSwatch, 0, 4, 1, 2);
    QSettings *file = m_context ? m_context->getSettings() : nullptr;
    for (int slot = 0; slot < CustomSlots; ++slot) {
        auto *button = new ColorBtn(empty, checked, unchecked, verticalWidget);
        button->setIndex(slot);
        button->setObjectName(QStringLiteral("customColor%1").arg(slot));
        QColor stored;
        if (file && loadCustomColor(slot, file, &stored))
            button->setColor(stored);
        m_customLayout->addWidget(button, 1 + slot / 6, slot % 6);
        connect(button, &ColorBtn::sendColor, this, &ColorWidget::colorClicked);
        connect(button, &ColorBtn::selected, this, &ColorWidget::customColorBtnClicked);
        m_customButtons.insert(slot, button);
    }
    connect(m_dialogButton, &QAbstractButton::released, this, &ColorWidget::openColorPicker);
    connect(m_pickerButton, &QAbstractButton::released, this, &ColorWidget::startDesktopPicker);
    m_alphaSlider->setRange(0, 255);
    connect(m_alphaSlider, &QSlider::valueChanged, this, &ColorWidget::sliderChanged);
    m_customLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_verticalLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    colorClicked(QColor::fromRgba(m_settings ? m_settings->color() : 0xFFFFFFFF));
    retranslate();
}

ColorWidget::~ColorWidget()
{
    if (m_picking) {
        releaseMouse();
        QApplication::restoreOverrideCursor();
    }
}

QColor ColorWidget::designColor(int index) const
{
    if (m_context && m_context->hasModel(GlobalContext::Colors))
        return m_context->colorModel().color(index);
    switch (index) {
    case EmptyFillColor:
        return Qt::lightGray;
    case CheckedFrameColor:
        return Qt::black;
    default:
        return Qt::gray;
    }
}

void ColorWidget::processIconUpdate(const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons)
        return;
    if (iconName == DialogButtonIcon)
        m_dialogButton->setIcon(icons->icon(iconName));
    else if (iconName == PickerButtonIcon)
        m_pickerButton->setIcon(icons->icon(iconName));
}

void ColorWidget::colorClicked(QColor color)
{
    emit colorChanged(color);
    m_standardSwatch->setColor(color);
    m_customSwatch->setColor(color);
    const int alpha = m_settings ? qAlpha(m_settings->color()) : color.alpha();
    m_alphaSlider->setValue(alpha);
    showAlpha(alpha);
}

void ColorWidget::customColorBtnClicked(int index)
{
    if (m_customButtons.contains(index))
        m_selectedSlot = index;
}

void ColorWidget::setCustomColor(QRgb rgb, int alpha)
{
    const QColor color(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha);
    if (ColorBtn *button = m_customButtons.value(m_selectedSlot))
        button->setColor(color);
    if (m_context && m_context->getSettings())
        saveCustomColor(m_selectedSlot, color, m_context->getSettings());
    colorClicked(color);
    update();
    setCurrentIndex(1);
}

void ColorWidget::setCustomColor(QRgb rgb)
{
    setCustomColor(rgb, 255);
}

void ColorWidget::tabChanged(int index)
{
    if (m_settings)
        m_settings->setStdColors(index == 0);
}

void ColorWidget::showAlpha(int alpha)
{
    m_alphaLabel->setText(m_transparencyCaption + QStringLiteral(" (") + QString::number(100 - alpha * 100 / 255)
                          + QStringLiteral("%)"));
}

void ColorWidget::sliderChanged(int newAlpha)
{
    showAlpha(newAlpha);
    QColor color = QColor::fromRgba(m_settings ? m_settings->color() : m_standardSwatch->color().rgba());
    if (color.alpha() == newAlpha)
        return;
    color.setAlpha(newAlpha);
    emit colorChanged(color);
    m_standardSwatch->setColor(color);
    m_customSwatch->setColor(color);
}

void ColorWidget::openColorPicker()
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    int next = 0;
    for (int slot = 0; slot < CustomSlots && slot < QColorDialog::customCount(); ++slot) {
        ColorBtn *button = m_customButtons.value(slot);
        if (button && button->hasColor())
            QColorDialog::setCustomColor(next++, button->color());
    }
    // The dialog's custom colours outlive it, within the run and in the toolkit's own settings
    // across runs: the places after the stored slots get the toolkit's empty white again.
    while (next < QColorDialog::customCount())
        QColorDialog::setCustomColor(next++, Qt::white);
    const QRgb current = m_settings ? m_settings->color() : 0xFFFFFFFF;
    dialog.setCurrentColor(QColor(qRed(current), qGreen(current), qBlue(current)));
    dialog.exec();
    setCustomColor(dialog.currentColor().rgb(), 255);
}

void ColorWidget::startDesktopPicker()
{
    m_pickerButton->setButtonState(2);
    m_picking = true;
    setMouseTracking(true);
    grabMouse();
    const QPixmap picture(QStringLiteral(":/icons/iccolorpicbereich"));
    QApplication::setOverrideCursor(picture.isNull() ? QCursor(Qt::CrossCursor)
                                                     : QCursor(picture, 2, picture.height() - 2));
}

QColor ColorWidget::screenPixel(const QPoint &global) const
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QColor();
    const QImage pixel = screens.first()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : QColor(pixel.pixel(0, 0));
}

void ColorWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_picking) {
        QTabWidget::mouseMoveEvent(event);
        return;
    }
    const QColor pixel = screenPixel(event->globalPos());
    if (pixel.isValid())
        m_customSwatch->setColor(QColor(pixel.rgb()));
}

void ColorWidget::mousePressEvent(QMouseEvent *event)
{
    if (!m_picking || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        QTabWidget::mousePressEvent(event);
        return;
    }
    m_picking = false;
    setMouseTracking(false);
    releaseMouse();
    QApplication::restoreOverrideCursor();
    m_pickerButton->setButtonState(1);
    if (event->button() == Qt::LeftButton) {
        const QColor pixel = screenPixel(event->globalPos());
        if (pixel.isValid())
            setCustomColor(pixel.rgb(), 255);
    } else {
        m_customSwatch->setColor(m_standardSwatch->color());
    }
}

void ColorWidget::processModelUpdate(GlobalContext::ContextModelType modelType,
                                     GlobalContext::ContextChangeType changeType, const QString &)
{
    processModelUpdate(modelType, changeType);
}

void ColorWidget::processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType)
{
    if (modelType != GlobalContext::Colors)
        return;
    const QColor empty = designColor(EmptyFillColor);
    const QColor checked = designColor(CheckedFrameColor);
    const QColor unchecked = designColor(UncheckedFrameColor);
    for (ColorBtn *button : qAsConst(m_standardButtons))
        button->setDesignColors(empty, checked, unchecked);
    for (ColorBtn *button : qAsConst(m_customButtons))
        button->setDesignColors(empty, checked, unchecked);
    m_standardSwatch->setDesignColors(empty, checked, unchecked);
    m_customSwatch->setDesignColors(empty, checked, unchecked);
}

void ColorWidget::retranslate()
{
    if (!m_context)
        return;
    setTabText(0, m_context->tr(201, ChooserTexts));
    setTabToolTip(0, m_context->trl(201, ChooserTexts));
    setTabText(1, m_context->tr(202, ChooserTexts));
    setTabToolTip(1, m_context->trl(202, ChooserTexts));
    m_standardSwatch->setToolTip(m_context->trl(203, ChooserTexts));
    m_customSwatch->setToolTip(m_context->trl(203, ChooserTexts));
    m_dialogButton->setToolTipText(m_context->trl(204, ChooserTexts));
    m_pickerButton->setToolTipText(m_context->trl(205, ChooserTexts));
    m_transparencyCaption = m_context->tr(206, ChooserTexts);
    showAlpha(m_settings ? qAlpha(m_settings->color()) : 255);
    m_alphaLabel->setToolTip(m_context->trl(206, ChooserTexts));
    m_alphaSlider->setToolTip(m_context->trl(206, ChooserTexts));
}

int ColorWidget::neededWidth() const
{
    // The pages place their contents 10 pixels in; a frame on either side.
    const int columns = 6;
    return tabBar()->sizeHint().width() + 10 + columns * m_swatchSide
        + (columns - 1) * std::max(0, m_customLayout->spacing()) + 10;
}

void ColorWidget::updateFonts(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int s = 2 * metrics.horizontalAdvance(QLatin1Char('i')) + metrics.height();
    m_swatchSide = s;
    m_dialogButton->setButtonSize(s, s);
    m_pickerButton->setButtonSize(s, s);
    for (ColorBtn *button : qAsConst(m_standardButtons))
        button->setFixedSize(s, s);
    for (ColorBtn *button : qAsConst(m_customButtons))
        button->setFixedSize(s, s);
    const int swatch = 2 * s + m_colorLayout->spacing();
    m_standardSwatch->setFixedSize(swatch, swatch);
    m_customSwatch->setFixedSize(swatch, swatch);
    m_alphaLabel->setFont(font);
    m_alphaSlider->setMaximumWidth(m_colorLayout->columnCount() * s);
    const int height = m_standardSwatch->height() + m_colorLayout->rowCount() * (s + m_colorLayout->spacing())
        + m_alphaSlider->sizeHint().height() + m_alphaLabel->sizeHint().height();
    setFixedHeight(height);
}
