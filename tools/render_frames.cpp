// Renders real demo frames to BMP files for the README: the demo's own frame code on the
// null driver, driven at 60 frames per second by a simulated clock.
//   render_frames OUT_DIR SECONDS...   writes OUT_DIR/frame-<SECONDS>.bmp for each time
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "zn/zngfx.h"

namespace {

double g_now = 0.0;
double simulated_clock() {
    return g_now;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR SECONDS...\n", argv[0]);
        return 2;
    }
    zn::runtime_start(argc, argv);
    zn::screen_set_driver_name("null");
    zn::DemoState state{};
    zn::demo_start(state, simulated_clock);
    if (zn::screen_mode() == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    constexpr double FRAME = 1.0 / 60;
    long frame = 0;
    for (int i = 2; i < argc; ++i) {
        const double target = std::atof(argv[i]);
        // Frames every 1/60 s up to the requested moment, then that moment itself.
        while ((frame + 1) * FRAME < target) {
            g_now = static_cast<double>(++frame) * FRAME;
            zn::demo_render(state);
        }
        g_now = target;
        zn::demo_render(state);
        const std::string path = std::string(argv[1]) + "/frame-" + argv[i] + ".bmp";
        if (zn::screen_save_bmp(path.c_str()) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
