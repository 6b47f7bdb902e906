/* The record floor: only what a run's file work cannot avoid. It reads
   DATA.DAT and NODI.DAT to their end, appends the run's own records to
   KORVANTE.LOG and replaces RESULTS.DAT with its own records, passing each
   CR LF record to write() on its own as an unbuffered unit must. The bytes
   come from a real run of the program on the same case (record_floor_bytes.h,
   made at build time); nothing is parsed, computed, formatted, locked,
   positioned or looked up.

   Built with RECORD_FLOOR_PROGRAM_CALLS it is the system-call floor: the same
   records, with every other system call a run of the program makes, in its
   order (the fault and console-event handlers, the directory, the sharing
   locks, the size queries, the log's positioning, the results' cut), and
   still nothing parsed, computed or formatted. What separates the program
   from it is then the program's own work in the processor. */
#ifdef RECORD_FLOOR_PROGRAM_CALLS
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include "record_floor_bytes.h"

static char block[8192];

static int write_records(int fd, const char* bytes, const unsigned* ends, int records) {
    unsigned start = 0;
    for (int r = 0; r < records; ++r) {
        size_t length = ends[r] - start;
        if (write(fd, bytes + start, length) != (ssize_t)length) return 1;
        start = ends[r];
    }
    return close(fd) != 0;
}

#ifndef RECORD_FLOOR_PROGRAM_CALLS

static int read_whole(const char* name) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) return 1;
    ssize_t n;
    while ((n = read(fd, block, sizeof block)) > 0) {}
    close(fd);
    return n < 0;
}

int main(void) {
    if (read_whole("DATA.DAT") || read_whole("NODI.DAT")) return 2;
    int log = open("KORVANTE.LOG", O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (log < 0 || write_records(log, log_bytes, log_record_ends, log_records)) return 3;
    int results = open("RESULTS.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (results < 0 || write_records(results, results_bytes, results_record_ends, results_records)) return 4;
    return 0;
}

#else

static char directory[4096];
static char alternate_stack[65536];

static void on_event(int signal_number) { (void)signal_number; }
static void on_fault(int signal_number, siginfo_t* info, void* context) {
    (void)signal_number, (void)info, (void)context;
}

static void install_handlers(void) {
    struct sigaction ignore = {0};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, 0);
    sigaction(SIGPIPE, &ignore, 0);
    struct sigaction event = {0};
    event.sa_handler = on_event;
    sigaction(SIGINT, &event, 0);
    sigaction(SIGQUIT, &event, 0);
    sigaction(SIGHUP, &event, 0);
    sigset_t events;
    sigemptyset(&events);
    sigaddset(&events, SIGHUP);
    sigaddset(&events, SIGINT);
    sigaddset(&events, SIGQUIT);
    sigaddset(&events, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &events, 0);
    stack_t stack = {0};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, 0);
    struct sigaction fault = {0};
    fault.sa_sigaction = on_fault;
    fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
    const int faults[] = {SIGSEGV, SIGBUS, SIGTRAP, SIGFPE, SIGILL};
    for (unsigned i = 0; i < sizeof faults / sizeof faults[0]; ++i) sigaction(faults[i], &fault, 0);
}

/* The program opens every file by its full name, read and write where it
   may, and takes the sharing lock before it looks at the file. */
static int open_locked(const char* name, int flags, struct stat* info) {
    char path[sizeof directory + 16];
    snprintf(path, sizeof path, "%s/%s", directory, name);
    int fd = open(path, O_RDWR | O_CLOEXEC | flags, 0666);
    if (fd < 0 || fstat(fd, info) != 0) return -1;
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? fd : -1;
}

/* Its end-of-file test asks for the size before the first read and again
   once the read-ahead is used up; a short read has met the end. */
static int read_whole(const char* name) {
    struct stat info;
    int fd = open_locked(name, 0, &info);
    if (fd < 0 || fstat(fd, &info) != 0) return 1;
    ssize_t n;
    do {
        n = read(fd, block, sizeof block);
        if (n < 0 || fstat(fd, &info) != 0) return 1;
    } while (n == (ssize_t)sizeof block);
    return close(fd) != 0;
}

int main(void) {
    install_handlers();
    if (getcwd(directory, sizeof directory) == 0) return 1;
    if (read_whole("DATA.DAT") || read_whole("NODI.DAT")) return 2;
    struct stat info;
    int log = open_locked("KORVANTE.LOG", O_CREAT, &info);
    if (log < 0 || lseek(log, 0, SEEK_END) < 0 || write_records(log, log_bytes, log_record_ends, log_records))
        return 3;
    int results = open_locked("RESULTS.DAT", O_CREAT, &info);
    if (results < 0 || ftruncate(results, 0) != 0 ||
        write_records(results, results_bytes, results_record_ends, results_records))
        return 4;
    return 0;
}

#endif
