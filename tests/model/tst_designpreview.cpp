#include "krstest.h"
#include "designpreview.h"
#include "contextfixture.h"

#include "model/colormodel.h"
#include "model/designfile.h"
#include "model/fontmodel.h"

#include <QDir>

// The built-in design drawn into a PNG beside the test executable, for people to look at; the
// pixels probed here tie the picture to the models.
class TstDesignPreview : public QObject
{
    Q_OBJECT

private slots:
    void builtInDesign();
};

void TstDesignPreview::builtInDesign()
{
    ContextFixture fixture;
    ContextFixture::installHardwareInfo(fixture.context(), 0.25, 0.25);
    const QByteArray colourRecord = DesignFile::read(DesignFile::builtInPath(DesignFile::Colours)).record;
    const QByteArray fontRecord = DesignFile::read(DesignFile::builtInPath(DesignFile::Fonts)).record;
    ColorModel colours(colourRecord.constData(), nullptr);
    FontModel fonts(fontRecord.constData(), fixture.context());
    fonts.updateFonts();

    const QImage image = DesignPreview::render(colours, fonts);
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("design_preview.png"));
    QVERIFY(image.save(path));
    qInfo("design preview: %s", qPrintable(path));

    // The swatch centres carry the built-in colours: entry 0 light blue, 6 dark blue, 120 the
    // pale yellow of focus frames.
    const struct {
        int entry;
        QColor colour;
    } probes[] = {{0, QColor::fromRgbF(0.655, 0.878, 0.973)},
                  {6, QColor::fromRgbF(0.022, 0.202, 0.278)},
                  {52, QColor::fromRgbF(0.627, 0.945, 0.796)},
                  {120, QColor::fromRgbF(0.961, 0.961, 0.816)}};
    const QImage saved(path);
    for (const auto &probe : probes) {
        const QColor pixel = saved.pixelColor(DesignPreview::swatchRect(probe.entry).center());
        QCOMPARE(pixel.rgb(), probe.colour.rgb());
    }
    // The font samples below the swatches are drawn in the text colour.
    const int top = DesignPreview::swatchRect(126).bottom() + DesignPreview::Margin;
    bool textFound = false;
    for (int y = top; y < saved.height() && !textFound; ++y) {
        for (int x = 0; x < saved.width() && !textFound; ++x)
            textFound = saved.pixelColor(x, y).rgb() == colours.color(6, -1).rgb();
    }
    QVERIFY(textFound);
}

KRS_TEST_MAIN(TstDesignPreview)
#include "tst_designpreview.moc"
