// The zndemo executable: the process entry hands its arguments to the demo's main routine,
// which ends the process itself.
#include "demo/demo.h"

int main(int argc, char** argv) {
    zn::demo_main(argc, argv);
}
