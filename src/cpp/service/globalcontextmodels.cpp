// The design files and the installation of the design models: the members of GlobalContext that
// read, save and install models and keep the program models.

#include "service/globalcontext.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/designfile.h"
#include "model/specialappmodel.h"
#include "service/errornotifier.h"
#include "service/logger.h"
#include "service/translateservice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QReadLocker>
#include <QToolTip>
#include <QWriteLocker>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Copies a model into the context's member: the same class is copied whole, a plain record
// object of the type is built into the model class from its bytes. False for an object of
// another type.
template <typename Model, typename Build>
bool copyModel(Model &target, ZWQobject *given, Build build)
{
    if (auto *same = dynamic_cast<Model *>(given)) {
        target = *same;
        return true;
    }
    if (given->recordSize() != Model::RecordSize)
        return false;
    target = build(given->getPackage());
    return true;
}

} // namespace

void GlobalContext::saveModel(ContextModelType type, const char *record)
{
    QString folder;
    QString detail;
    const int result = path(folder, ModelFolder, detail);
    if (result != PathOk) {
        if (m_logger)
            m_logger->log(InteractionModel(tr(result), detail, krsGlobals::Error, QString(), QString(), -1, 0));
        return;
    }
    const QString name = DesignFile::fileName(type);
    if (name.isEmpty())
        return;
    // The count is the record's length field; the file holds no more than the record size.
    qint32 lenc = 0;
    std::memcpy(&lenc, record, sizeof lenc);
    DesignFile::write(folder + QLatin1Char('/') + name, type, record, lenc);
}

void GlobalContext::readModelFile(const QString &file)
{
    const DesignFile::Content content = DesignFile::read(file);
    if (content.status == DesignFile::OpenFailed) {
        log(QStringLiteral("Konnte Model '") + file + QStringLiteral("' nicht laden"), krsGlobals::Error);
        return;
    }
    log(QStringLiteral("Lade model(") + file + QStringLiteral(")."), krsGlobals::Information);
    // A type without a model is passed over in silence: it may be one a later client knows.
    if (content.status == DesignFile::UnknownType)
        return;
    if (!content.usable()) {
        log(QStringLiteral("Design file '") + file + QStringLiteral("' not used: ")
                + DesignFile::statusText(content),
            krsGlobals::Error);
        return;
    }
    if (content.status != DesignFile::Ok) {
        log(QStringLiteral("Design file '") + file + QStringLiteral("': ") + DesignFile::statusText(content),
            krsGlobals::Warning);
    }

    const char *record = content.record.constData();
    std::unique_ptr<ZWQobject> model;
    switch (content.type) {
    case HardwareInfo:
        model = std::make_unique<ZWQbcrbhwinfo>(record);
        break;
    case ClientConfiguration:
        model = std::make_unique<KrsCon>(record);
        break;
    case ElementDesign:
        model = std::make_unique<DesignModel>(record, this);
        break;
    case Colors:
        model = std::make_unique<ColorModel>(record, m_errorNotifier);
        break;
    case Fonts:
        model = std::make_unique<FontModel>(record, this);
        break;
    case Buttons:
        model = std::make_unique<ButtonModel>(record, this);
        break;
    case IconSet:
        model = std::make_unique<ZWQbcsmodico>(record);
        break;
    case KeyDefinitions:
        model = std::make_unique<KeyModel>(record, m_errorNotifier);
        break;
    default:
        return;
    }
    setModel(ContextModelType(content.type), model.get(), true);
}

void GlobalContext::loadModels()
{
    QString folder;
    QString detail;
    const int result = path(folder, ModelFolder, detail);
    QVector<int> builtIns;
    if (result != PathOk) {
        emit showIssue(InteractionModel(tr(result), detail, krsGlobals::Warning, QString(), QString(), -1, 0));
        builtIns = DesignFile::builtInTypes();
    } else {
        const QFileInfoList entries =
            QDir(folder).entryInfoList({QStringLiteral("*.krsmod")},
                                       QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            // "a.b.krsmod" matches the pattern, but its complete suffix is "b.krsmod".
            if (entry.isReadable() && entry.isFile() && !entry.isDir()
                && entry.completeSuffix() == QLatin1String("krsmod"))
                readModelFile(entry.absoluteFilePath());
        }
        for (int type : DesignFile::builtInTypes()) {
            if (!hasModel(ContextModelType(type)))
                builtIns.append(type);
        }
    }
    for (int type : builtIns)
        readModelFile(DesignFile::builtInPath(type));
    createIconContainer();
    log(QStringLiteral("Modelle geladen."), krsGlobals::Information);
    // The client texts are read with the context; the other tables are read when first asked
    // for, and at the latest here, so that a damaged table is still reported at start.
    deferUntilShown([this] {
        for (TranslateService *table : findChildren<TranslateService *>(QString(), Qt::FindDirectChildrenOnly))
            table->loadIfNeeded();
    });
}

void GlobalContext::setStartWorkDeferred(bool deferred)
{
    m_startWorkDeferred = deferred;
    if (!deferred)
        processMainWindowShown();
}

void GlobalContext::deferUntilShown(std::function<void()> work)
{
    if (m_startWorkDeferred)
        m_startWork.push_back(std::move(work));
    else
        work();
}

void GlobalContext::processMainWindowShown()
{
    m_startWorkDeferred = false;
    // Work may hand over further work, which then runs at once.
    const std::vector<std::function<void()>> waiting = std::exchange(m_startWork, {});
    for (const std::function<void()> &work : waiting)
        work();
}

bool GlobalContext::hasModel(ContextModelType type)
{
    QReadLocker locker(&m_modelLock);
    const ZWQobject *record = modelRecord(type);
    return record && record->lenc() != 0;
}

bool GlobalContext::allModelsReady()
{
    if (!m_logger || !m_iconContainer)
        return false;
    QReadLocker locker(&m_modelLock);
    for (ContextModelType type : {HardwareInfo, ClientConfiguration, ElementDesign, Colors, Fonts, Buttons,
                                  IconSet, KeyDefinitions}) {
        if (modelRecord(type)->lenc() == 0)
            return false;
    }
    return true;
}

const ZWQobject *GlobalContext::modelRecord(ContextModelType type) const
{
    switch (type) {
    case HardwareInfo:
        return &m_hardwareInfo;
    case ClientConfiguration:
        return &m_krsCon;
    case ElementDesign:
        return &m_designModel;
    case Colors:
        return &m_colorModel;
    case Fonts:
        return &m_fontModel;
    case Buttons:
        return &m_buttonModel;
    case IconSet:
        return &m_iconModel;
    case KeyDefinitions:
        return &m_keyModel;
    }
    return nullptr;
}

void GlobalContext::processProfab(int appId, SpecialAppModel *model)
{
    if (!model)
        return;
    QWriteLocker locker(&m_modelLock);
    log(QStringLiteral("Profab erhalten: id=") + QString::number(appId) + QLatin1Char(' ') + getAppName(appId)
            + QStringLiteral(". bcsprofab.name = ") + model->text(0),
        krsGlobals::Information);
    m_programModels.insert(uint(appId), model);
}

void GlobalContext::removeProgramModel(int appId)
{
    QWriteLocker locker(&m_modelLock);
    m_programModels.remove(uint(appId));
}

void GlobalContext::setApplyFontFactor(int appId, bool apply)
{
    QWriteLocker locker(&m_modelLock);
    m_fontModel.setApplyFactor(appId, apply);
}

// The font factor of the client configuration on this screen, handed to the font model and the
// style, with the sizes the style takes from design font 7.
void GlobalContext::updateFontFactor()
{
    const double factor = effectiveFontFactor(m_krsCon.fontScaleFactor());
    m_fontModel.setFontFactor(factor);
    if (DynamicZWStyle *style = getStyle())
        style->setFactors(factor, m_krsCon.symbolScaleFactor());
    updateFontDependents();
}

void GlobalContext::refreshUnitModels()
{
    if (m_fontModel.lenc() == 0)
        return;
    {
        QWriteLocker locker(&m_modelLock);
        m_fontModel.updateFonts();
        if (m_renderer && m_designModel.lenc() != 0)
            m_renderer->setDesignValues(m_designModel);
    }
    updateFontFactor();
}

void GlobalContext::updateFontDependents()
{
    // The tool tips belong to the screen: a copy measures in a print run's pixels.
    if (!m_isCopy)
        QToolTip::setFont(m_fontModel.font(-13, -1));
    if (DynamicZWStyle *style = getStyle()) {
        style->setWideCharWidth(m_fontModel.charWidth(-7, 2, -1));
        style->setNarrowCharWidth(m_fontModel.charWidth(-7, 0, -1));
    }
}

// The application's palette in the design colours: windows and bases, their text and the tool
// tips.
void GlobalContext::updateApplicationPalette()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QPalette palette = QApplication::palette();
    const struct {
        QPalette::ColorRole role;
        int color;
    } roles[] = {{QPalette::Window, -1},       {QPalette::Base, -1},         {QPalette::WindowText, -7},
                 {QPalette::Text, -7},         {QPalette::ToolTipBase, -73}, {QPalette::ToolTipText, -75}};
    for (const auto &entry : roles)
        palette.setBrush(QPalette::All, entry.role, m_colorModel.brush(entry.color, -1));
    QToolTip::setPalette(palette);
    QApplication::setPalette(palette, "QWidget");
}

// The steps of setModel for the design models; false when the object is not a model of the type.
bool GlobalContext::installModel(ContextModelType type, ZWQobject *model, bool fromFile)
{
    const auto save = [this, type, fromFile](const ZWQobject &installed) {
        if (!fromFile)
            saveModel(type, installed.getPackage());
    };
    // Null only once the application has deleted the style at its end.
    DynamicZWStyle *const style = getStyle();
    QString name;
    switch (type) {
    case ClientConfiguration: {
        {
            QWriteLocker locker(&m_modelLock);
            if (!copyModel(m_krsCon, model, [](const char *bytes) { return KrsCon(bytes); }))
                return false;
            save(m_krsCon);
        }
        const double factor = m_krsCon.fontScaleFactor();
        m_screenPixelSize = mmToPixelSize(300.0 * factor, 169.0 * factor);
        if (m_fontModel.lenc() != 0)
            updateFontFactor();
        if (style)
            style->setAllElementsFocusable(m_krsCon.allElementsFocusable());
        break;
    }
    case ElementDesign: {
        QWriteLocker locker(&m_modelLock);
        if (!copyModel(m_designModel, model, [this](const char *bytes) { return DesignModel(bytes, this); }))
            return false;
        save(m_designModel);
        m_designModel.setNotifier(m_errorNotifier);
        m_designModel.setContainer(&m_programModels);
        if (m_renderer)
            m_renderer->setDesignValues(m_designModel);
        if (style)
            style->setDesignModel(&m_designModel);
        name = m_designModel.text(0);
        break;
    }
    case Colors: {
        {
            QWriteLocker locker(&m_modelLock);
            if (!copyModel(m_colorModel, model,
                           [this](const char *bytes) { return ColorModel(bytes, m_errorNotifier); }))
                return false;
            save(m_colorModel);
            m_colorModel.setNotifier(m_errorNotifier);
            m_colorModel.setContainer(&m_programModels);
            m_colorModel.rebuildColors();
            updateApplicationPalette();
        }
        if (style)
            style->setColorModel(&m_colorModel);
        name = m_krsCon.colorModelName();
        break;
    }
    case Fonts: {
        {
            QWriteLocker locker(&m_modelLock);
            if (!copyModel(m_fontModel, model, [this](const char *bytes) { return FontModel(bytes, this); }))
                return false;
            m_fontModel.updateFonts();
            save(m_fontModel);
            m_fontModel.setNotifier(m_errorNotifier);
            m_fontModel.setContainer(&m_programModels);
        }
        updateFontFactor();
        emit notifyModelReceived(type, ModelInstalled, m_krsCon.fontModelName());
        m_fontModel.setButtonFontHeight(m_buttonModel.fontHeight());
        updateFontDependents();
        return true;
    }
    case Buttons: {
        {
            QWriteLocker locker(&m_modelLock);
            if (!copyModel(m_buttonModel, model, [this](const char *bytes) { return ButtonModel(bytes, this); }))
                return false;
            save(m_buttonModel);
        }
        if (m_fontModel.lenc() != 0)
            m_fontModel.setButtonFontHeight(m_buttonModel.fontHeight());
        if (style)
            style->setButtonModel(&m_buttonModel);
        name = m_buttonModel.text(0);
        break;
    }
    case IconSet: {
        {
            QWriteLocker locker(&m_modelLock);
            if (!copyModel(m_iconModel, model, [](const char *bytes) { return ZWQbcsmodico(bytes); }))
                return false;
            save(m_iconModel);
        }
        // Nobody else is told. The cache keeps the set's name for its requests and folder, and
        // renews its icons when the name changes; that asks the context, so not under the lock.
        if (m_iconContainer)
            m_iconContainer->setIconModel(&m_iconModel);
        return true;
    }
    case KeyDefinitions: {
        QWriteLocker locker(&m_modelLock);
        if (!copyModel(m_keyModel, model, [this](const char *bytes) { return KeyModel(bytes, m_errorNotifier); }))
            return false;
        save(m_keyModel);
        m_keyModel.setNotifier(m_errorNotifier);
        if (style)
            style->setKeyModel(&m_keyModel);
        // Announced with the configuration's text at 128, which also names the icon set.
        name = m_krsCon.iconModelName();
        break;
    }
    case HardwareInfo:
        return false;
    }
    emit notifyModelReceived(type, ModelInstalled, name);
    return true;
}
