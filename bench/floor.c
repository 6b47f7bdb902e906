/* The floor: a minimal static C program doing a worked-example run's file
   input and output with no arithmetic and no number conversion. It resolves
   the current directory once, reads both input files to their end, appends
   the run record to the log (positioned at the end, looking at its last three
   bytes for an end-of-file mark, cut after the first write) and replaces the
   results file, one write per record as unbuffered units do. The records are
   the worked example's, as constants. */
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

static char block[8192];

static int read_whole(const char* name) {
    int fd = open(name, O_RDWR);
    if (fd < 0) return 2;
    while (read(fd, block, sizeof block) > 0) {}
    close(fd);
    return 0;
}

static void write_record(int fd, const char* text, size_t length) {
    memcpy(block, text, length);
    block[length] = '\r';
    block[length + 1] = '\n';
    if (write(fd, block, length + 2) < 0) _exit(3);
}

#define RECORD(fd, literal) write_record(fd, literal, sizeof literal - 1)

int main(void) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    if (read_whole("DATA.DAT") || read_whole("NODI.DAT")) return 2;

    int log = open("KORVANTE.LOG", O_RDWR | O_CREAT, 0666);
    if (log < 0) return 3;
    off_t end = lseek(log, 0, SEEK_END);
    if (end >= 3) {
        char tail[3];
        if (pread(log, tail, 3, end - 3) == 3 && tail[0] == 0x1A) lseek(log, end - 3, SEEK_SET);
    }
    char header[266];
    memset(header, ' ', sizeof header);
    memcpy(header, " DATA SET:DATA.DAT", 18);
    write_record(log, header, sizeof header);
    if (ftruncate(log, lseek(log, 0, SEEK_CUR)) < 0) return 3;
    RECORD(log, " NUMBER OF DATA=           3");
    RECORD(log, " 000  0.0000000E+00  0.1000000E+01");
    RECORD(log, " 001  0.1000000E+01  0.3000000E+01");
    RECORD(log, " 002  0.2000000E+01  0.9000000E+01");
    RECORD(log, " NUMBER OF INTERPOLATED DATA=           1");
    RECORD(log, " 000  0.1500000E+01  0.5500000E+01");
    RECORD(log, " ");
    close(log);

    int results = open("RESULTS.DAT", O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (results < 0) return 4;
    RECORD(results, "   1.500000       5.500000    ");
    close(results);
    return 0;
}
