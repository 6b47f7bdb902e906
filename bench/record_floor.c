/* The record floor: only what a run's file work cannot avoid. It reads
   DATA.DAT and NODI.DAT to their end, appends the run's own records to
   KORVANTE.LOG and replaces RESULTS.DAT with its own records, passing each
   CR LF record to write() on its own as an unbuffered unit must. The bytes
   come from a real run of the program on the same case (record_floor_bytes.h,
   made at build time); nothing is parsed, computed, formatted, locked,
   positioned or looked up. */
#include <fcntl.h>
#include <unistd.h>

#include "record_floor_bytes.h"

static char block[8192];

static int read_whole(const char* name) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) {
    }
    close(fd);
    return n < 0;
}

static int write_records(int fd, const char* bytes, const unsigned* ends, int records) {
    unsigned start = 0;
    for (int r = 0; r < records; ++r) {
        size_t length = ends[r] - start;
        if (write(fd, bytes + start, length) != (ssize_t)length) return 1;
        start = ends[r];
    }
    return close(fd) != 0;
}

int main(void) {
    if (read_whole("DATA.DAT") || read_whole("NODI.DAT")) return 2;
    int log = open("KORVANTE.LOG", O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (log < 0 || write_records(log, log_bytes, log_record_ends, log_records)) return 3;
    int results = open("RESULTS.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (results < 0 || write_records(results, results_bytes, results_record_ends, results_records))
        return 4;
    return 0;
}
