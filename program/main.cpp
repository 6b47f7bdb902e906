/*
 * Passes the command line on first, then runs KORVANTE_MAIN through process_entry.
 */
#include "frame/process.h"
#include "program/command_line.h"
#include "program/korvante_main.h"

int main(int argc, char** argv) {
    program::obey_command_line(argc, argv);
    frame::process_entry(KORVANTE_MAIN);
}
