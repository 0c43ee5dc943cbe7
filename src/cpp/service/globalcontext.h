#pragma once

#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/fontmodel.h"
#include "model/keymodel.h"
#include "model/krscon.h"
#include "model/specialappmodelcontainer.h"
#include "records/bcalltyp.h"
#include "records/zwqrecords.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QReadWriteLock>
#include <QSize>
#include <QStringList>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class Communicator;
class DataTransferService;
class DynamicZWStyle;
class ErrorNotifier;
class IconContainer;
class IconReceiveWorker;
class Logger;
class NetworkApp;
class PickedPaths;
class QColor;
class QFont;
class QImage;
class QKeyEvent;
class QSettings;
class SpecialAppModel;
class StartArguments;
class User;
class ZWFontMetrics;
class ZWRenderer;

// The one object every part of the client receives: settings, start arguments, logger and
// text tables, the widget style and renderer, the design models, the user, the names and
// instances of the running applications and the client's hardware-info record. It answers
// texts, folders and unit conversions. One per process, living in the GUI thread; print
// and PDF output take private copies that convert for their own device.
class GlobalContext : public QObject
{
    Q_OBJECT

public:
    // Model numbers; also the type field of the design files. 5 and 9 are not used.
    enum ContextModelType : int {
        HardwareInfo = 1,
        ClientConfiguration = 2,
        ElementDesign = 3,
        Colors = 4,
        Fonts = 6,
        Buttons = 7,
        IconSet = 8,
        KeyDefinitions = 10,
    };
    Q_ENUM(ContextModelType)

    enum ContextChangeType : int {
        ModelInstalled = 0,
    };
    Q_ENUM(ContextChangeType)

    enum PathType : int {
        BaseFolder = 0,
        LogFolder = 1,
        CacheFolder = 2,
        IconFolder = 3,
        FileFolder = 4,
        ModelFolder = 5,
    };
    Q_ENUM(PathType)

    // Results of path(): 0 or a client text number.
    enum PathResult {
        PathOk = 0,
        FolderNotCreated = 170,
        BaseFolderNotUsable = 195,
    };

    // Takes the settings and the logger as children. The start arguments stay with the
    // program entry, which owns them for the whole run.
    GlobalContext(const StartArguments *arguments, QSettings *settings, Logger *logger);
    // A private copy for print and PDF output ("GlobalContextCopy"): it shares the settings,
    // logger, renderer and services of the source and copies the models and the record.
    GlobalContext(const GlobalContext &other);
    GlobalContext &operator=(const GlobalContext &) = delete;
    ~GlobalContext() override;

    // The context of the running program: the first one made (not a copy) while none lives.
    // For widgets that are built before anyone can hand them a context.
    static GlobalContext *programContext();

    QSettings *getSettings() const { return m_settings; }
    Logger *getLogger() const { return m_logger; }
    DynamicZWStyle *getStyle() const;
    // Null until a hardware-info record is installed.
    ZWRenderer *getRenderer() const { return m_renderer.get(); }
    User *getUser() const { return m_user; }
    void setUser(User *user) { m_user = user; }
    bool hasArgument(const QString &key, bool nonEmpty = false) const;
    QVariant getArgument(const QString &key) const;
    QString passOnArguments() const;
    // Null in contexts made without start arguments (tests, tools).
    const StartArguments *startArguments() const { return m_startArguments; }
    // What the person chose in the client's file picker in this run; shared with the copies.
    PickedPaths &pickedPaths() const { return *m_pickedPaths; }
    // Short and long texts of a text table (group 0: client texts).
    QString tr(int id, int group = 0) const;
    QString trl(int id, int group = 0) const;

    // Fonts, character widths and key functions of the installed design models. A program
    // with a design of its own (appId) gets its own fonts.
    QFont font(int index, int appId = -1);
    ZWFontMetrics *fontMetrics(int index, int appId = -1);
    // The running program's own font model; null when the program has none.
    SpecialAppModel *programFontModel(int appId) const;
    // kind 0 narrow, 1 average, 2 wide, 3 digit.
    int charWidth(int index, int kind, int appId = -1);
    // The key function code of a key press, 0 when no definition matches.
    int keyCode(const QKeyEvent *event) const;
    // Whether the key press is the one of key definition number code.
    bool isKeyFunction(int code, const QKeyEvent *event) const;
    // The r/5 reply to a font-size request; the outcome is logged.
    bcallTyp answerFontSizeRequest(const ZWQobject &request, int appId);

    void setWindowOffset(const QPoint &offset) { m_windowOffset = offset; }
    QPoint getWindowOffset() const { return m_windowOffset; }
    // The size of a dragged image: 300 x 169 mm times the client configuration's font factor.
    QSize getScreenPixelSize() const { return m_screenPixelSize; }
    // The installed hardware-info record; its length field is 0 until one was installed.
    const ZWQbcrbhwinfo &getHardwareInfo() const { return m_hardwareInfo; }

    // Installs a model: the context copies it, the caller keeps the object. fromFile is true
    // only when the model was read from a design file.
    void setModel(ContextModelType type, ZWQobject *model, bool fromFile);
    // After a new hardware-info record: the fonts and the renderer's design values are built
    // again in the new units (a print run's private context measures in printer pixels).
    void refreshUnitModels();
    // Design files ("*.krsmod" in the model folder): one model written, one file read and
    // installed, and the start-up scan that fills the models still missing from the
    // built-in design files.
    void saveModel(ContextModelType type, const char *record);
    void readModelFile(const QString &file);
    void loadModels();
    // Start-up work that the main window's first paint does not need (the rarely used text
    // tables, the menu's pictures) waits for it once the controller asks for that; otherwise, and
    // once the window was painted, work handed over runs at once.
    void setStartWorkDeferred(bool deferred);
    void deferUntilShown(std::function<void()> work);
    // Whether a model of the type has been installed (its record's length field is not 0).
    bool hasModel(ContextModelType type);
    bool allModelsReady();
    // The design a program brings along; the context takes ownership and releases an earlier
    // model of the same program.
    void processProfab(int appId, SpecialAppModel *model);
    void removeProgramModel(int appId);
    // Whether the fonts of a program follow the user's font factor.
    void setApplyFontFactor(int appId, bool apply);

    // Folders below the base folder, created when missing; missing settings keys are written
    // with their defaults. Answers a PathResult; on failure detail names the problem.
    int path(QString &path, PathType type, QString &detail);
    // Whether transferred files may be kept (CACHE/CacheAllowed, false when missing).
    bool cacheAllowed() const;
    // A missing file counts as older.
    bool isOlderThanStart(const QString &file) const;
    quint32 startTime() const { return m_startTime; }

    // Display names and log prefixes of the running applications; unknown numbers give an
    // empty name.
    void setAppName(int appId, const QString &name);
    QString getAppName(int appId) const;
    void removeAppName(int appId);
    QString logPrefix(int appId, int n = 0) const;
    void registerNetworkApp(uint appId, NetworkApp *app);
    void unregisterNetworkApp(uint appId);
    NetworkApp *networkApp(uint appId) const;
    QString appStateText(krsGlobals::NetworkAppState state) const;

    // Messages about packages a window cannot handle; n is the window's event number.
    QString msgUnexpectedPackage(const QString &window, uint n, const QString &a,
                                 const QString &b) const;
    QString msgFunctionNotImplemented(const QString &window, uint n,
                                      const QString &function) const;
    QString msgGroupNotProcessed(const QString &window, uint n) const;
    QString msgNoMainWindow(const QString &name, uint n, const QString &detail) const;
    QString msgNoLayout(const QString &window, uint n, int parlayevnr, const QString &subelement,
                        int evsub) const;
    QString msgUnknownElement(const QString &window, uint n, const QString &a, int evsub,
                              const QString &b) const;
    QString msgMainWindowCannotHandle(uint n, const QString &detail) const;

    // Units. Millimetres become pixels by the installed record's millimetres per pixel of
    // the axis, rounded half away from zero. Called by every widget, and by the record
    // factory in connection threads: kept inline and lock-free.
    int mmToPixelX(double mm) const { return roundToInt(mm / mmPerPixelX()); }
    int mmToPixelY(double mm) const { return roundToInt(mm / mmPerPixelY()); }
    int mmToPixel(double mm, bool horizontal) const
    {
        return horizontal ? mmToPixelX(mm) : mmToPixelY(mm);
    }
    float mmToPixelXF(double mm) const { return float(mm / mmPerPixelX()); }
    float mmToPixelYF(double mm) const { return float(mm / mmPerPixelY()); }
    QPoint mmToPixelPoint(double x, double y) const { return QPoint(mmToPixelX(x), mmToPixelY(y)); }
    QSize mmToPixelSize(double width, double height) const
    {
        return QSize(mmToPixelX(width), mmToPixelY(height));
    }
    QSize mmToPixelSizeF(const QSizeF &size) const
    {
        return mmToPixelSize(size.width(), size.height());
    }
    double pixelToMmX(double pixels) const { return pixels * mmPerPixelX(); }
    double pixelToMmY(double pixels) const { return pixels * mmPerPixelY(); }
    double pixelToMm(double pixels, bool horizontal) const
    {
        return horizontal ? pixelToMmX(pixels) : pixelToMmY(pixels);
    }
    std::pair<double, double> pixelToMmPoint(int x, int y) const
    {
        return {pixelToMmX(x), pixelToMmY(y)};
    }
    QSizeF pixelToMmSize(const QSize &size) const
    {
        return QSizeF(pixelToMmX(size.width()), pixelToMmY(size.height()));
    }
    // Lengths snapped to whole pixels: never below one pixel for a positive length.
    double snapToPixelX(double mm) const { return snap(mm, mmPerPixelX()); }
    double snapToPixelY(double mm) const { return snap(mm, mmPerPixelY()); }
    double snapToPixel(double mm) const { return snap(mm, std::max(mmPerPixelX(), mmPerPixelY())); }
    int windowMarginPixels() const { return roundToInt(m_windowMargin / mmPerPixelX()); }
    // Design lengths of window headers in millimetres: the horizontal and vertical gap between
    // header elements, and the margin (added to 1 mm) that a window screenshot crops.
    QSizeF headerElementGap() const { return m_headerElementGap; }
    double screenshotMargin() const { return m_screenshotMargin; }
    double scrollBarExtentMm() const;
    int scrollBarExtent(bool horizontal) const { return mmToPixel(scrollBarExtentMm(), horizontal); }
    // 5 mm in horizontal pixels; 30 until a hardware-info record is installed.
    int fiveMillimetrePixels() const { return m_fiveMillimetrePixels.load(std::memory_order_relaxed); }
    // A font factor enlarged on single screens wider than 800 mm.
    double effectiveFontFactor(double factor) const;
    // The client configuration's font factor, enlarged on very wide screens.
    double getFontFactor() const;

    // A design symbol as a square picture. The size comes from the record's width and height
    // in millimetres, else from the design's symbol size (and is then written to the record).
    // result, when not null, receives the renderer's result code.
    QImage renderSymbolImage(ZWQobject &symbol, int *result = nullptr);
    // A symbol of pixelSize pixels in the design colours; angle in degrees.
    QImage symbolImage(uchar symbol, float angle, int pixelSize);
    // A symbol of the design's symbol size; an invalid colour takes the design colour.
    QImage symbolImageColored(uchar symbol, float angle, float scale, const QColor &foreground,
                              const QColor &background);

    // Millimetres per pixel of the installed record. Without a usable record they are those
    // of a 96-dpi screen, and the first use says so in the log.
    double mmPerPixelX() const
    {
        if (Q_UNLIKELY(!m_unitsKnown.load(std::memory_order_relaxed)))
            reportMissingUnits();
        return m_mmPerPixelX.load(std::memory_order_relaxed);
    }
    double mmPerPixelY() const
    {
        if (Q_UNLIKELY(!m_unitsKnown.load(std::memory_order_relaxed)))
            reportMissingUnits();
        return m_mmPerPixelY.load(std::memory_order_relaxed);
    }

    // The pixel range a length from a record is held within: the toolkit's largest widget
    // side. A record's position plus its size, or two of them side by side, then still fit
    // into an int where rectangles add them up.
    static constexpr int MaxPixels = 16777215;

    // Nearest integer, halves away from zero; held within +-MaxPixels (NaN gives 0).
    static int roundToInt(double value)
    {
        if (!(value == value))
            return 0;
        if (value >= double(MaxPixels))
            return MaxPixels;
        if (value <= -double(MaxPixels))
            return -MaxPixels;
        return int(std::round(value));
    }

public:
    // The icon service. createIconContainer runs at the end of the design-file load: it makes
    // the icon cache, the icon receiver and the data-transfer service that runs the receiver
    // in the thread "DataTransfer"; a later call only gives the cache the icon model again.
    void createIconContainer();
    IconContainer *getIconContainer();
    // The global colour table, for widgets that fill their palettes from it.
    const ColorModel &getColorModel() const { return m_colorModel; }
    // The design models the form elements read (GUI thread).
    ColorModel &colorModel() { return m_colorModel; }
    const ButtonModel &buttonModel() const { return m_buttonModel; }
    const DesignModel &designModel() const { return m_designModel; }
    const KrsCon &krsCon() const { return m_krsCon; }
    const KeyModel &keyModel() const { return m_keyModel; }
    IconReceiveWorker *getIconReceiver() const { return m_iconReceiver; }
    DataTransferService *getDataTransferService() const { return m_dataTransferService; }

signals:
    // Relayed to the icon cache: renew every icon.
    void checkIcons();
    // Icon requests for the server; connected to the service connection's sendPackages.
    void sendServiceRequest(NetworkPackageGroupe group);
    // An icon arrived or was updated.
    void notifyIconReceived(QString iconName);
    void notifyModelReceived(GlobalContext::ContextModelType type,
                             GlobalContext::ContextChangeType change, const QString &name);
    void showIssue(const InteractionModel &issue);

public slots:
    // Icon requests (c/3, up to 32 names a record) wait until the first connection is ready.
    void requestIcon(QString name, QSize size);
    void requestIcons(QStringList iconNames, QSize size);
    void processFirstConnectionReady();
    // The main window was painted for the first time: the work that waited for it runs.
    void processMainWindowShown();
    // The connection for service requests: its sendPackages(NetworkPackageGroupe) takes them.
    void setServiceCommunicator(QObject *com);
    void processServiceCommunicatorDeleted();
    void processModelError(int errorCode, const QString &msg, krsGlobals::MessageType type,
                           uint appId = 0);
    void processModelError(int errorCode, const QString &isValue, const QString &maxValue,
                           krsGlobals::MessageType type, uint appId = 0);
    void processFontIssue(int ptx, const QString &message, krsGlobals::MessageType type);

private:
    static double snap(double mm, double pixel)
    {
        if (!(mm > 0.0))
            return 0.0;
        const double pixels = mm / pixel;
        if (pixels < 1.5)
            return pixel;
        return std::round(pixels) * pixel;
    }

    void createTextTables();
    void installHardwareInfo(const ZWQobject &model);
    bool installModel(ContextModelType type, ZWQobject *model, bool fromFile);
    const ZWQobject *modelRecord(ContextModelType type) const;
    void updateFontFactor();
    void updateFontDependents();
    void updateApplicationPalette();
    void reportMissingUnits() const;
    void log(const QString &text, krsGlobals::MessageType type) const;
    // One c/3 record with the names (at most 32), each cut before its first ".".
    QByteArray iconRequest(const QStringList &names, QSize size) const;

    DataTransferService *m_dataTransferService = nullptr;
    IconReceiveWorker *m_iconReceiver = nullptr;
    QSettings *m_settings = nullptr;
    bool m_startWorkDeferred = false;
    std::vector<std::function<void()>> m_startWork;
    // Guards the design models, the program models and the icon cache pointer. Not
    // recursive: nothing that holds it calls anything that takes it.
    QReadWriteLock m_modelLock;
    IconContainer *m_iconContainer = nullptr;
    // Shared with copies, so that neither outlives the renderer the other still uses.
    std::shared_ptr<ZWRenderer> m_renderer;
    // Deleted with the context unless the application took it as its style (and parent).
    QPointer<DynamicZWStyle> m_style;
    NetworkPackageGroupe m_serviceRequests;
    QObject *m_serviceCommunicator = nullptr;
    User *m_user = nullptr;
    ErrorNotifier *m_errorNotifier = nullptr;
    QMap<int, QString> m_appNames;
    quint32 m_startTime = 0;
    QSize m_screenPixelSize;
    double m_windowMargin = 5.0;
    QSizeF m_headerElementGap {1.0, 0.5};
    double m_screenshotMargin = 0.0;
    QPoint m_windowOffset;
    bool m_isCopy = false;
    SpecialAppModelContainer m_programModels;
    ZWQbcrbhwinfo m_hardwareInfo;
    KrsCon m_krsCon;
    DesignModel m_designModel;
    ColorModel m_colorModel;
    FontModel m_fontModel;
    KeyModel m_keyModel;
    ButtonModel m_buttonModel;
    ZWQbcsmodico m_iconModel;
    const StartArguments *m_startArguments = nullptr;
    Logger *m_logger = nullptr;
    std::shared_ptr<PickedPaths> m_pickedPaths;
    QMap<uint, NetworkApp *> m_networkApps;

    // Taken from the installed hardware-info record; written in the GUI thread, read by
    // every thread that converts units.
    std::atomic<double> m_mmPerPixelX;
    std::atomic<double> m_mmPerPixelY;
    std::atomic<int> m_fiveMillimetrePixels {30};
    std::atomic<bool> m_unitsKnown {false};
    mutable std::atomic<bool> m_missingUnitsReported {false};
};

Q_DECLARE_METATYPE(GlobalContext *)

// The modification time of a readable plain file as a minute count of the library clock;
// 0 for anything else.
quint32 fileModifiedMinutes(const QString &file);

// The sixteen custom colour slots of the colour dialogs, in the settings group
// "customColors". loadCustomColor answers whether the slot was stored.
bool loadCustomColor(int index, QSettings *settings, QColor *color);
void saveCustomColor(int index, const QColor &color, QSettings *settings);
