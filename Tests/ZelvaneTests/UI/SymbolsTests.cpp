/*
 * Ties the symbol names to the icon font: each listed name must map to a single character that the
 * font really contains, an unknown name must map to nothing, and a rendered icon must show its
 * glyph in the requested colour. The font checks go through QRawFont, which asks the font file
 * itself and so isn't misled by glyphs borrowed from a fallback font.
 */
#include "Zelvane/UI/Symbols.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

using namespace zelvane;

class SymbolsTests : public QObject {
    Q_OBJECT
private slots:
    void everySymbolTheViewsNameHasAGlyphInTheIconFont() {
        // The names the views use, as they write them.
        const QStringList used = {
            "app.dashed", "arrow.3.trianglepath", "arrow.clockwise", "arrow.down.right", "arrow.up",
            "arrow.up.circle.fill", "arrow.up.right", "bubble.left.and.text.bubble.right", "camera", "chart.pie",
            "checkmark.circle", "checkmark.circle.fill", "checkmark.seal.fill", "chevron.down", "chevron.left",
            "chevron.right", "clock.arrow.circlepath", "clock.badge.checkmark", "clock.badge.xmark", "cube",
            "doc.fill", "doc.on.doc", "exclamationmark.circle", "exclamationmark.shield.fill",
            "exclamationmark.triangle.fill", "eye.slash", "eye.slash.fill", "folder.badge.plus", "folder.fill",
            "gearshape", "info.circle", "internaldrive", "key", "lock", "lock.fill", "lock.open.fill", "lock.shield",
            "magnifyingglass", "plus.circle", "scope", "sparkles", "square.stack.3d.up.fill", "star.fill",
            "stop.circle.fill", "trash", "tray", "tray.and.arrow.down", "tray.full.fill", "wand.and.stars", "xmark",
            "xmark.circle.fill"};
        // The comparison is exact, order included, so a symbol added to or dropped from the table
        // needs the same change at the same place in this list.
        QCOMPARE(Symbols::names(), used);
        const QRawFont raw = QRawFont::fromFont(Symbols::font(13));
        // Qt quietly substitutes another family when the wanted one isn't available, so the family
        // name is checked before its glyphs are.
        QVERIFY2(raw.isValid() && raw.familyName() == "Material Icons", qPrintable(raw.familyName()));
        for (const QString& name : used) {
            const QString glyph = Symbols::glyph(name);
            // One UTF-16 unit means that glyph[0] below is the whole character and not half of a
            // surrogate pair.
            QVERIFY2(glyph.size() == 1, qPrintable(name));
            QVERIFY2(raw.supportsCharacter(glyph[0]), qPrintable(name));
        }
    }

    void anUnknownNameHasNoGlyph() { QVERIFY(Symbols::glyph("no.such.symbol").isEmpty()); }

    void anIconPaintsTheGlyphInItsColour() {
        const QIcon icon = Symbols::icon("folder.fill", Qt::red, 12);
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        int red = 0;
        // The bounds come from the image because on a high-density display the pixmap can have
        // more pixels than the 16 by 16 asked for.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only nearly opaque, clearly red pixels count; the faint antialiased edges are
                // left out.
                if (pixel.alpha() > 200 && pixel.red() > 200 && pixel.green() < 50) ++red;
            }
        QVERIFY2(red > 40, qPrintable(QString::number(red)));
    }
};

QTEST_MAIN(SymbolsTests)
#include "SymbolsTests.moc"
