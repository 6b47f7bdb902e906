#include "frame/process.h"
#include "program/korvante.h"

int main() { frame::process_entry(KORVANTE_MAIN); }
