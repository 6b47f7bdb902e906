// The main program. A run, top to bottom: KORVANTE_MAIN reads the data points
// and the abscissae; INTERPOLAZIONE evaluates every abscissa (KORVANTE, made
// fast by evaluate_all) and appends the run record to the run log; then
// KORVANTE_MAIN writes the results file.
//
// The routines and arrays of the program this one reproduces keep their
// upper-case names (KORVANTE_MAIN, INTERPOLAZIONE, KORVANTE, X, Y, N, XI, YI,
// NI), so that each can be set beside the routine or variable it stands for;
// the layers below the program use names of their own.
#pragma once

void KORVANTE_MAIN();

namespace program {

// KORVANTE_MAIN from the program's state at its start (every array element
// zero, both counts 0), for a run that is not the image's first: a run made
// in-process on the in-memory platform, which an earlier run's values must
// not reach (an element a read leaves unchanged keeps its zero).
void korvante_main_afresh();

}  // namespace program
