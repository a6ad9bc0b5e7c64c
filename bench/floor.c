/* The physical floor of one translation: what any program must do to turn a
 * source into an object file the safe way, and nothing else.
 *
 *     floor OUT SIZE SOURCE...
 *
 * Reads every SOURCE whole, writes SIZE bytes (taken from the sources' bytes)
 * to a temporary file beside OUT in one write, exchanges it with OUT (or
 * renames it to OUT when there is none) and removes the old file. bench/run
 * builds it statically and times it beside zirivez, which does the same
 * around its translation; this file stays as it is, so that the floor's
 * figures stay comparable from run to run. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char bytes[1 << 20];

int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const char* out = argv[1];
    size_t size = (size_t)strtoul(argv[2], NULL, 10);
    if (size > sizeof bytes)
        return 2;
    size_t have = 0;
    for (int i = 3; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        ssize_t n;
        while (have < sizeof bytes && (n = read(fd, bytes + have, sizeof bytes - have)) > 0)
            have += (size_t)n;
        close(fd);
    }
    for (size_t i = have; i < size; ++i) /* fewer source bytes than the object's size */
        bytes[i] = have ? bytes[i % have] : 0;

    char temp[4096];
    const char* slash = strrchr(out, '/');
    int dir = slash ? (int)(slash - out + 1) : 0;
    if (snprintf(temp, sizeof temp, "%.*s.floor.%d", dir, out, (int)getpid()) >= (int)sizeof temp)
        return 2;
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return 1;
    if (write(fd, bytes, size) != (ssize_t)size || close(fd) != 0) {
        unlink(temp);
        return 1;
    }
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, out, RENAME_EXCHANGE) == 0)
        return unlink(temp) == 0 ? 0 : 1;
    if (errno == ENOENT && rename(temp, out) == 0)
        return 0;
    unlink(temp);
    return 1;
}
