// The X11 window's XShm/XPutImage back end: the visual and converter chosen once per open, an
// image in shared memory or sent through the connection, and the put of the dirty span.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>

#include "gfx/drivers/converters.h"
#include "gfx/drivers/x11/x11_window.h"

namespace zn::x11 {

extern const Backend shm_backend;

// What the back end built for the open window (read under the display lock).
struct ShmSurface {
    bool pseudo_colour;   // 8-bit PseudoColor: pixels copied as they are, palette in colormap
    Converter converter;  // writes dirty lines into the image; null: the image is the page
    XImage* image;
    std::uint8_t* buffer;  // the converter's destination when not in shared memory (owned)
    XShmSegmentInfo shm;
    bool shm_attached;
    bool shm_busy;                // a put from shared memory may still be read by the server
    std::int32_t shm_completion;  // event type of ShmCompletion, or -1
    std::uint32_t palette[256];   // the entries last applied, 0x00BBGGRR
    // Layered windows: shapes the window to the pixels that are not the colour key.
    void (*shape)(const X11Window& w, const ScreenMode* mode);
};
const ShmSurface& shm_surface();

// Tests and benchmarks: refuse shared memory at the next opens (as on a remote display).
void x11_force_put_image(bool force);
bool x11_shared_memory_in_use();

}  // namespace zn::x11
