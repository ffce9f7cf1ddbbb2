// zibvox: packs an 8-bit mono sound for Tessivane modules.
#include "zibvox_run.h"

#include <cstdio>

int main(int argc, char** argv) {
    return run_zibvox(argc, argv, stdin);
}
