/*
 * Obeys the command line, then hands KORVANTE_MAIN to the process entry.
 */
#include "command_line/command_line.h"
#include "frame/process.h"
#include "program/korvante_main.h"

int main(int argc, char** argv) {
    program::obey_command_line(argc, argv);
    frame::process_entry(KORVANTE_MAIN);
}
