/*
 * Hands the arguments after the program's name to RunCli and returns its exit status.
 */
#include "cli/Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    vantrel::platform::TSystemEventPump Pump;
    return vantrel::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                std::cerr, Pump);
}
