/*
 * Turns PNG bytes into tightly packed 8-bit RGBA rows for the window icon. The signature, the
 * closing chunk and the colour type are checked by hand before GdkPixbuf decodes the image. An
 * alpha channel is then added and any row padding is dropped.
 */
#include "shell/gtk/window_icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>

namespace velto::shell {

namespace {

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

constexpr std::uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t PNG_END[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
// The offset counts 8 signature bytes, then the first chunk's 4-byte length, 4-byte type, 4-byte
// width, 4-byte height and 1-byte bit depth: 25 in all.
constexpr std::size_t COLOUR_TYPE_OFFSET = 25;  // in the IHDR chunk that must come first

}  // namespace

Expected<WindowIcon, std::string> decode_window_icon(std::span<const std::uint8_t> png) {
    // The file needs more than 25 bytes, which also covers the 8-byte signature compared here.
    if (png.size() <= COLOUR_TYPE_OFFSET ||
        !std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), png.begin())) {
        return std::string("the icon is not a PNG image");
    }
    // The PNG loader hands back a cut image as if it were whole.
    if (png.size() < sizeof PNG_SIGNATURE + sizeof PNG_END ||
        !std::equal(std::begin(PNG_END), std::end(PNG_END), png.end() - sizeof PNG_END)) {
        return std::string("the icon image is incomplete");
    }
    // Colour types 0 and 4 are grey levels: no colour bitmap to show.
    const auto colour_type = png[COLOUR_TYPE_OFFSET];
    if (colour_type == 0 || colour_type == 4) {
        return std::string("monochrome icons are not supported");
    }

    std::unique_ptr<GdkPixbufLoader, ObjectUnref> loader(
        gdk_pixbuf_loader_new_with_type("png", nullptr));
    GError* raw_error = nullptr;
    const bool written =
        loader && gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &raw_error);
    const bool closed =
        loader && gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    if (!written || !closed) {
        // Without a loader both steps are false and no error is set, hence the fallback text.
        return std::string("the icon cannot be read: ") +
               (error ? error->message : "no PNG loader");
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) {
        return std::string("the icon cannot be read");
    }
    // The loader keeps the decoded pixbuf; add_alpha makes a new four-channel copy that this
    // function owns.
    std::unique_ptr<GdkPixbuf, ObjectUnref> rgba(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) {
        return std::string("the icon cannot be read as 8-bit RGBA");
    }
    WindowIcon icon;
    icon.width = gdk_pixbuf_get_width(rgba.get());
    icon.height = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
    icon.rgba.reserve(static_cast<std::size_t>(icon.width) * icon.height * 4);
    for (int y = 0; y < icon.height; ++y) {
        // Rows may be padded past width*4 bytes, so each row is copied only up to that length: a
        // 5-pixel row copies 20 bytes even when the stride is larger.
        const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
        icon.rgba.insert(icon.rgba.end(), row, row + static_cast<std::size_t>(icon.width) * 4);
    }
    return icon;
}

}  // namespace velto::shell
