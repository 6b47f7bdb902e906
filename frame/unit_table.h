// What the ends of the process and the failure reports need of the unit
// table, beyond the connection operations of unit.h.
#pragma once

#include "frame/unit.h"

namespace frame {

// The console-event handler's hold on the unit table: where the handler runs
// beside the main thread, gives up after a while rather than wait for ever on
// a main thread stuck in a write; false then. Never released: the process
// ends under it.
bool try_lock_units_for_event();

// Clears the exit-handler-armed flag (every connection sets it); true when it
// was set, so that the disconnection of every unit runs once per armed period.
bool disarm_exit_handler();

// The exit handler's disconnection of every unit; `skip_held` leaves a unit
// that a statement holds to the process end (its collected output is passed on).
void disconnect_all_units(bool skip_held);

// report_io_error's release of a unit whose connection failed: it returns to
// the unconnected state, its name, buffers and handle dropped.
void release_failed_connection(Unit& unit);

}  // namespace frame
