#include "Zelvane/Platform/WindowPixels.h"

#include <QGuiApplication>
#include <QSysInfo>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace zelvane {

namespace {

// What a put to one window needs: its depth, asked of the server once, and a drawing context.
struct Target {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    uint8_t depth = 0;
    xcb_gcontext_t context = 0;
};

// Whether the server takes pixels of `depth` as 32-bit words padded to 32 bits, as a QImage
// of 32 bits a pixel holds them.
bool takesWords(const xcb_setup_t* setup, uint8_t depth) {
    const xcb_format_t* format = xcb_setup_pixmap_formats(setup);
    const int count = xcb_setup_pixmap_formats_length(setup);
    for (int i = 0; i < count; ++i) {
        if (format[i].depth == depth) return format[i].bits_per_pixel == 32 && format[i].scanline_pad == 32;
    }
    return false;
}

// The target for `window`, kept for the next put to the same window: every frame goes to the
// one window, and only the first asks the server anything.
const Target* targetFor(xcb_connection_t* connection, xcb_window_t window) {
    static Target kept;
    if (kept.connection == connection && kept.window == window) return kept.depth ? &kept : nullptr;
    if (kept.connection == connection && kept.context) xcb_free_gc(connection, kept.context);
    kept = Target{connection, window, 0, 0};
    const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(connection, window);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection, cookie, nullptr), &std::free);
    if (!reply || (reply->depth != 24 && reply->depth != 32) || !takesWords(xcb_get_setup(connection), reply->depth))
        return nullptr;
    kept.depth = reply->depth;
    kept.context = xcb_generate_id(connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(connection, kept.context, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return &kept;
}

} // namespace

bool WindowPixels::put(QWindow* window, const QImage& image, QPoint at) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window || !window->handle() || image.isNull()) return false;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) return false;
    xcb_connection_t* connection = x11->connection();
    // A QImage holds its words in the host's order; the server must read them in that order.
    const auto serverOrder = xcb_get_setup(connection)->image_byte_order;
    if ((serverOrder == XCB_IMAGE_ORDER_LSB_FIRST) != (QSysInfo::ByteOrder == QSysInfo::LittleEndian)) return false;
    const Target* target = targetFor(connection, xcb_window_t(window->winId()));
    if (!target) return false;
    // One request: the header is 24 bytes, the longest request a count of 4-byte units.
    const auto bytes = uint64_t(image.sizeInBytes());
    if (bytes + 24 > uint64_t(xcb_get_maximum_request_length(connection)) * 4) return false;
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, target->window, target->context, uint16_t(image.width()),
                  uint16_t(image.height()), int16_t(at.x()), int16_t(at.y()), 0, target->depth, uint32_t(bytes),
                  image.constBits());
    xcb_flush(connection);
    return true;
}

} // namespace zelvane
