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
