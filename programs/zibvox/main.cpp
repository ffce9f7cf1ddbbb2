// zibvox: packs an 8-bit mono sound for Tessivane modules.
#include "output_file.h"
#include "zibvox_run.h"

#include <cstdio>

int main(int argc, char** argv) {
    zib::use_utf8_console();
    zib::ExpandedArguments arguments;
    zib::expand_wildcards(argc, argv, zib::OptionArguments::leading_dash_or_slash, arguments);
    zib::remove_output_on_interrupt(zib::InterruptEnd::status_1);
    return zib::run_zibvox(argc, argv, stdin);
}
