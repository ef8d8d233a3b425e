/*
 * Turns symbol names into glyphs of the icon font, and glyphs into ready-made icons. One static
 * table feeds both the lookup and the list of names. icon() combines the lookup with font() and
 * draws the result into transparent pixmaps, one for each pairing of enabled or disabled ink with
 * single or double pixel density. A name without an entry raises no error: its glyph is an empty
 * string and its icon is blank.
 */
#include "Zelvane/UI/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace zelvane::Symbols {

namespace {

// Each name with the Material icon that shows the same thing, named in the comment.
const QHash<QString, char16_t>& table() {
    // Built on the first call and shared from then on. Each code lies in Unicode's private use
    // area below 0x10000, so a single char16_t holds it; a code above that would need a surrogate
    // pair and a change to glyph(). Two names may share a glyph, as `eye.slash` and
    // `eye.slash.fill` do, so a glyph cannot be mapped back to one name.
    static const QHash<QString, char16_t> symbols = {
        {"app.dashed", 0xe3c2},                        // crop_free
        {"arrow.3.trianglepath", 0xe760},              // recycling
        {"arrow.clockwise", 0xe5d5},                   // refresh
        {"arrow.down.right", 0xf1e4},                  // south_east
        {"arrow.up", 0xe5d8},                          // arrow_upward
        {"arrow.up.circle.fill", 0xf182},              // arrow_circle_up
        {"arrow.up.right", 0xf1e1},                    // north_east
        {"bubble.left.and.text.bubble.right", 0xe0bf}, // forum
        {"camera", 0xe412},                            // photo_camera
        {"chart.pie", 0xf044},                         // pie_chart_outline
        {"checkmark.circle", 0xe92d},                  // check_circle_outline
        {"checkmark.circle.fill", 0xe86c},             // check_circle
        {"checkmark.seal.fill", 0xef76},               // verified
        {"chevron.down", 0xe5cf},                      // expand_more
        {"chevron.left", 0xe5cb},                      // chevron_left
        {"chevron.right", 0xe5cc},                     // chevron_right
        {"clock.arrow.circlepath", 0xe889},            // history
        {"clock.badge.checkmark", 0xe858},             // alarm_on
        {"clock.badge.xmark", 0xe857},                 // alarm_off
        {"cube", 0xe9fe},                              // view_in_ar
        {"doc.fill", 0xe24d},                          // insert_drive_file
        {"doc.on.doc", 0xe14d},                        // content_copy
        {"exclamationmark.circle", 0xe001},            // error_outline
        {"exclamationmark.shield.fill", 0xf014},       // gpp_maybe
        {"exclamationmark.triangle.fill", 0xe002},     // warning
        {"eye.slash", 0xe8f5},                         // visibility_off
        {"eye.slash.fill", 0xe8f5},                    // visibility_off
        {"folder.badge.plus", 0xe2cc},                 // create_new_folder
        {"folder.fill", 0xe2c7},                       // folder
        {"gearshape", 0xe8b8},                         // settings
        {"info.circle", 0xe88f},                       // info_outline
        {"internaldrive", 0xe1db},                     // storage
        {"key", 0xe73c},                               // key
        {"lock", 0xe899},                              // lock_outline
        {"lock.fill", 0xe897},                         // lock
        {"lock.open.fill", 0xe898},                    // lock_open
        {"lock.shield", 0xe32a},                       // security
        {"magnifyingglass", 0xe8b6},                   // search
        {"plus.circle", 0xe148},                       // add_circle_outline
        {"scope", 0xe1b3},                             // gps_fixed
        {"sparkles", 0xe65f},                          // auto_awesome
        {"square.stack.3d.up.fill", 0xe53b},           // layers
        {"star.fill", 0xe838},                         // star
        {"stop.circle.fill", 0xef71},                  // stop_circle
        {"trash", 0xe92e},                             // delete_outline
        {"tray", 0xe156},                              // inbox
        {"tray.and.arrow.down", 0xe168},               // move_to_inbox
        {"tray.full.fill", 0xe97f},                    // all_inbox
        {"wand.and.stars", 0xe663},                    // auto_fix_high
        {"xmark", 0xe5cd},                             // close
        {"xmark.circle.fill", 0xe5c9},                 // cancel
    };
    return symbols;
}

} // namespace

QString glyph(const QString& name) {
    const auto found = table().constFind(name);
    return found == table().constEnd() ? QString() : QString(QChar(*found));
}

QStringList names() {
    // QHash keeps its keys in no particular order, and that order may differ from run to run;
    // sorting gives callers a stable list.
    QStringList all = table().keys();
    all.sort();
    return all;
}

QFont font(double points, bool bold) {
    QFont font("Material Icons");
    // Uses the same formula as the pixmap side in icon() and the size hint of SymbolView, so the
    // glyph fills its square: 13 points give 17.33, rounded to 17 pixels. Change them together.
    font.setPixelSize(int(std::lround(points * 4.0 / 3.0)));
    font.setBold(bold);
    // Without this, Qt would look for a missing glyph in other fonts and could show an unrelated
    // character from one of them.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// Draws four pixmaps: at 13 points, one of 17 and one of 34 pixels a side for each of the two
// modes. The glyph is always drawn in the regular weight, since font() is called without `bold`.
QIcon icon(const QString& name, const QColor& colour, double points) {
    QIcon icon;
    const int side = int(std::lround(points * 4.0 / 3.0));
    // The style's own disabled look barely dims a light symbol: a disabled one fades as
    // disabled text does.
    QColor faded = colour;
    // Multiplies the alpha instead of replacing it, so a translucent colour stays in proportion:
    // 0.85 becomes about 0.3.
    faded.setAlphaF(colour.alphaF() * disabledOpacity);
    for (const auto& [ink, mode] : {std::pair{colour, QIcon::Normal}, std::pair{faded, QIcon::Disabled}}) {
        for (const int ratio : {1, 2}) {
            QPixmap pixmap(side * ratio, side * ratio);
            // Set before the painter opens, so that drawing uses logical units: the same 17 by 17
            // rectangle covers the whole pixmap at either density, and the font needs no scaling
            // of its own.
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font(points));
            painter.setPen(ink);
            painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyph(name));
            // Painting has to be finished before the pixmap is handed to the icon.
            painter.end();
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

} // namespace zelvane::Symbols
